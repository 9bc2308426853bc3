/* Loads the package and returns: what every procedure pays before its first call. */
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
