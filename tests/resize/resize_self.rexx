/* Resizes a file in place and prints the result: regina resize_self.rexx file width */
parse arg file width
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(file, , width)
exit 0
