/* Resizes one file with options and prints the result:
   regina resize_with.rexx source target width[xheight] opt [| opt_out] */
parse arg source target size opt '|' optOut
parse var size width 'x' height
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(source, target, width, height, strip(opt), , strip(optOut))
exit 0
