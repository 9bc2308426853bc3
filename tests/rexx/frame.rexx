/* Registration, deregistration and the calling convention, through the real interpreter.
   Argument 1: the module name to load the package by. */
parse arg module
if module = '' then module = 'vesmarin'
names = 'tiloLoadFuncs tiloDropFuncs tiloVersion tiloReSize tiloCapture'
failures = 0

call RxFuncAdd 'tiloLoadFuncs', module, 'tiloLoadFuncs'
failures = failures + expect('first load answers the empty string', tiloLoadFuncs(), '')
failures = failures + expect('second load answers the empty string', tiloLoadFuncs(), '')
do i = 1 to words(names)
  failures = failures + expect(word(names, i) 'is registered', RxFuncQuery(word(names, i)), 0)
end
failures = failures + expect('functions stay callable after a second load', tiloVersion('r'), '1.02')

/* An omitted argument and an empty one are told apart by the argument count. */
failures = failures + expect('no arguments', left(tiloVersion(), 18), 'Vesmarin: version ')
failures = failures + expect('one empty argument', tiloVersion(''), '')
failures = failures + expect('an omitted argument before another', tiloVersion(, 'x'), '')
failures = failures + expect('unexpected arguments still give a result', tiloVersion('x', 'y', 'z', 4, 5, 6, 7, 8), '')

/* A result far longer than the interpreter's own block arrives whole. */
title = copies('ab', 3000)
failures = failures + expect('a result of several kilobytes', tiloCapture(title, 'never.bmp'), translate(title) 'not found.')

failures = failures + expect('drop answers the empty string', tiloDropFuncs(), '')
do i = 1 to words(names)
  failures = failures + expect(word(names, i) 'is gone after the drop', RxFuncQuery(word(names, i)) \= 0, 1)
end
failures = failures + expect('dropping again answers the empty string', dropAgain(module), '')
do i = 1 to words(names)
  failures = failures + expect(word(names, i) 'is still gone', RxFuncQuery(word(names, i)) \= 0, 1)
end

exit summary(failures)

dropAgain: procedure
  parse arg module
  call RxFuncAdd 'tiloDropFuncs', module, 'tiloDropFuncs'
  return tiloDropFuncs()

