/* Resizes one file and prints the result: regina resize_one.rexx source target width [options] */
parse arg source target width opt
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(source, target, width, , opt)
exit 0
