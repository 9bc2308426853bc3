/* Resizes one file to a width, keeping the proportions, for the benchmark:
   regina width_one.rexx source target width filter [writer options]
   (filter: a filter name for tiloReSize, or "nearest" for nearest neighbour) */
parse arg source target width filter options
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
if filter = 'nearest' then filter = ''
rc = tiloReSize(source, target, width, , filter, , options)
if rc \= 0 then say 'tiloReSize answered' rc 'for' source
exit rc \= 0
