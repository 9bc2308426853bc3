/* Dropping the package's functions before ever loading them registers nothing. */
call RxFuncAdd 'tiloDropFuncs', 'vesmarin', 'tiloDropFuncs'
failures = expect('a drop before any load answers the empty string', tiloDropFuncs(), '')
names = 'tiloLoadFuncs tiloDropFuncs tiloVersion tiloReSize tiloCapture'
do i = 1 to words(names)
  failures = failures + expect(word(names, i) 'is not registered after a drop before any load', RxFuncQuery(word(names, i)), 1)
end
exit summary(failures)
