/* tiloVersion in every form. Argument 1: the library version as the package must show it. */
parse arg shown
if \loadPackage() then exit 1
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
failures = failures + expect('other words', tiloVersion('version please'), '')
failures = failures + expect('letter inside a word only', tiloVersion('xr xg'), '')
failures = failures + expect('further arguments are not read', tiloVersion('x', 'r'), '')
call tiloDropFuncs
exit summary(failures)

