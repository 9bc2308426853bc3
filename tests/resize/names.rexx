/* Files whose names name another format than they hold are read by their first bytes, with
   their own pels; the target is written in the format its name names; a name that names no
   format still answers 11. Argument: the image library's fixtures folder. Works in the current
   directory. */
parse arg fixtures
if \loadPackage() then exit 1
failures = 0
files = 'png-rgb-8.png webp-lossless.webp gif-colours-16.gif tiff-rgb-8.tif jpeg-ycc-420.jpg'
do f = 1 to words(files)
  file = fixtures'/'word(files, f)
  lying = 'lying'f'.jpg'
  if f = words(files) then lying = 'lying'f'.png'
  call copyFile file, lying
  failures = failures + expect(word(files, f) 'as' lying, tiloReSize(lying), tiloReSize(file))
  failures = failures + expect('... its pels', ,
    tiloReSize(lying, 'from-lying.png') tiloReSize(file, 'from-own.png') ,
    (fileText('from-lying.png') == fileText('from-own.png')), '0 0 1')
end
failures = failures + expect('the target in the format of its name', ,
  tiloReSize('lying1.jpg', 'out.bmp', 10) left(fileText('out.bmp'), 2), '0 BM')
failures = failures + expect('a name of no format', tiloReSize('lying1.jpg', 'out.xyz', 10), '11')
call copyFile fixtures'/png-rgb-8.png', 'lying.xyz'
failures = failures + expect('a source of no format', tiloReSize('lying.xyz', 'out.png', 10), '11')
call tiloDropFuncs
exit summary(failures)

copyFile: procedure
  parse arg from, to
  call writeFile to, fileText(from)
  return
