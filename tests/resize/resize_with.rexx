/* Resizes one file with options and prints the result:
   regina resize_with.rexx source target width opt [| opt_out] */
parse arg source target width opt '|' optOut
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(source, target, width, , strip(opt), , strip(optOut))
exit 0
