/* tiloVersion in every form. Argument 1: the library version as the package must show it. */
parse arg shown
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
if RxFuncQuery('tiloVersion') \= 0 then do
  say 'FAILED: the package did not load'
  exit 1
end
failures = 0
call check 'no arguments', tiloVersion(), 'Vesmarin: version 1.02, GBM: version' shown
call check 'R word', tiloVersion('rexx'), '1.02'
call check 'R word upper case', tiloVersion('Release'), '1.02'
call check 'second word begins with R', tiloVersion('x R'), '1.02'
call check 'R wins over G', tiloVersion('g r'), '1.02'
call check 'blanks around the word', tiloVersion('  r  '), '1.02'
call check 'G word', tiloVersion('Gamma'), shown
call check 'g word', tiloVersion('gbm'), shown
call check 'G after other words', tiloVersion('a b G'), shown
call check 'empty argument', tiloVersion(''), ''
call check 'omitted first argument', tiloVersion(, 'r'), ''
call check 'other words', tiloVersion('version please'), ''
call check 'letter inside a word only', tiloVersion('xr xg'), ''
call check 'further arguments are not read', tiloVersion('x', 'r'), ''
call tiloDropFuncs
if failures > 0 then do
  say failures 'check(s) failed'
  exit 1
end
say 'all checks passed'
exit 0

check: procedure expose failures
  parse arg what, got, expected
  if got == expected then return
  say 'FAILED:' what': got "'got'", expected "'expected'"'
  failures = failures + 1
  return
