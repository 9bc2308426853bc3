/* Calls tiloReSize without arguments and prints its result. */
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize()
exit 0
