/* loadPackage(): registers tiloLoadFuncs from the module vesmarin and loads the package's functions.
   Answers 1 when they are there; otherwise reports what failed and answers 0, so that a procedure
   begins with  if \loadPackage() then exit 1 */
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  say 'FAILED: RxFuncAdd does not find the package'
  return 0
end
call tiloLoadFuncs
if RxFuncQuery('tiloReSize') \= 0 then do
  say 'FAILED: the package did not load'
  return 0
end
return 1
