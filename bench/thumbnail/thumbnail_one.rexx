/* One Lanczos thumbnail that fits into size x size, for the benchmark:
   regina thumbnail_one.rexx source target size */
parse arg source target size
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
rc = tiloReSize(source, target, size, size, 'lanczos aspect')
if rc \= 0 then say 'tiloReSize answered' rc 'for' source
exit rc \= 0
