/* Prints the information answer of one file: regina resize_info.rexx source */
parse arg source
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(source)
exit 0
