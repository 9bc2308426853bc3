/* Resizes one file with Lanczos for the benchmark: regina resize_one.rexx source target width height */
parse arg source target width height
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
rc = tiloReSize(source, target, width, height, 'lanczos')
if rc \= 0 then say 'tiloReSize answered' rc
exit rc \= 0
