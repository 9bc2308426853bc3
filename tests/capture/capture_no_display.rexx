/* tiloCapture with no X display to reach: every selector answers its not-found result. */
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
failures = 0
call check 'desktop', tiloCapture('Desktop', 'nothing.bmp'), 'DESKTOP not found.'
call check 'focus', tiloCapture('f', 'interior', 'nothing.bmp'), 'F not found.'
call check 'title', tiloCapture('My Editor', 0, 0, 9, 9, 'nothing.bmp'), 'MY EDITOR not found.'
call check 'no file written', stream('nothing.bmp', 'c', 'query exists'), ''
exit failures \= 0

check: procedure expose failures
  parse arg label, got, want
  if got == want then return
  say 'FAIL:' label '- got "'got'", want "'want'"'
  failures = failures + 1
  return
