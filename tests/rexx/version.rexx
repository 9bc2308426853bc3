/* tiloVersion in every form. Arguments: the library version as the package must show it, then the
   package's own version as the build states it. */
parse arg shown package
if \loadPackage() then exit 1
failures = 0
failures = failures + expect('no arguments', tiloVersion(), 'Vesmarin: version' package', GBM: version' shown)
failures = failures + expect('R word', tiloVersion('rexx'), package)
failures = failures + expect('R word upper case', tiloVersion('Release'), package)
failures = failures + expect('second word begins with R', tiloVersion('x R'), package)
failures = failures + expect('R wins over G', tiloVersion('g r'), package)
failures = failures + expect('blanks around the word', tiloVersion('  r  '), package)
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
exit summary(failures)

