/* Resizes one file and prints the result: regina resize_one.rexx source target width */
parse arg source target width
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(source, target, width)
exit 0
