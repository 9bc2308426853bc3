/* samePels(what, answer, file, reference, xtool): answers how many of two checks fail, so that a
   capture procedure counts with failures = failures + samePels(...): the capture's result is "0",
   and the file it wrote shows the pels of the reference image (compared by xtool.sh's differ). */
parse arg what, answer, file, reference, xtool
failed = expect(what '(result)', answer, '0')
if answer \= '0' then return failed
return failed + expect(what '(pels)', firstLine(xtool 'differ' file reference), '0')
