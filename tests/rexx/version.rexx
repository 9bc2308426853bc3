/* tiloVersion in every form. Argument 1: the library version as the package must show it. */
parse arg shown
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
if RxFuncQuery('tiloVersion') \= 0 then do
  say 'FAILED: the package did not load'
  exit 1
end
failures = 0
failures = failures + expect('no arguments', tiloVersion(), 'Vesmarin: version 1.02, GBM: version' shown)
failures = failures + expect('R word', tiloVersion('rexx'), '1.02')
failures = failures + expect('R word upper case', tiloVersion('Release'), '1.02')
failures = failures + expect('second word begins with R', tiloVersion('x R'), '1.02')
failures = failures + expect('R wins over G', tiloVersion('g r'), '1.02')
failures = failures + expect('blanks around the word', tiloVersion('  r  '), '1.02')
failures = failures + expect('G word', tiloVersion('Gamma'), shown)
failures = failures + expect('g word', tiloVersion('gbm'), shown)
failures = failures + expect('G after other words', tiloVersion('a b G'), shown)
failures = failures + expect('empty argument', tiloVersion(''), '')
failures = failures + expect('omitted first argument', tiloVersion(, 'r'), '')
/* Regina passes no argument at all for '(,)' (only omitted ones at the end): the call without one. */
failures = failures + expect('only omitted arguments', tiloVersion(,), tiloVersion())
failures = failures + expect('other words', tiloVersion('version please'), '')
failures = failures + expect('letter inside a word only', tiloVersion('xr xg'), '')
failures = failures + expect('further arguments are not read', tiloVersion('x', 'r'), '')
call tiloDropFuncs
if failures > 0 then do
  say failures 'check(s) failed'
  exit 1
end
say 'all checks passed'
exit 0

