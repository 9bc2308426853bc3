/* One Lanczos thumbnail that fits into size x size, for the benchmarks:
   regina thumbnail_one.rexx source target size [writer options] */
parse arg source target size options
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
rc = tiloReSize(source, target, size, size, 'lanczos aspect', , options)
if rc \= 0 then say 'tiloReSize answered' rc 'for' source
exit rc \= 0
