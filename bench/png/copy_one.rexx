/* Copies one image file into another at its own size, for the benchmark:
   regina copy_one.rexx source target */
parse arg source target
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
rc = tiloReSize(source, target)
if rc \= 0 then say 'tiloReSize answered' rc 'for' source
exit rc \= 0
