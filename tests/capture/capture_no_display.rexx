/* tiloCapture with no X display to reach: every selector answers its not-found result. */
if \loadPackage() then exit 1
failures = 0
failures = failures + expect('desktop', tiloCapture('Desktop', 'nothing.bmp'), 'DESKTOP not found.')
failures = failures + expect('focus', tiloCapture('f', 'interior', 'nothing.bmp'), 'F not found.')
failures = failures + expect('title', tiloCapture('My Editor', 0, 0, 9, 9, 'nothing.bmp'), 'MY EDITOR not found.')
failures = failures + expect('no file written', stream('nothing.bmp', 'c', 'query exists'), '')
exit summary(failures)
