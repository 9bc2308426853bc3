/* The word `why` in opt: a failing call answers its code, a blank and the reasons in one line,
   whatever VESMARIN_TRACE says; a success and a call without the word answer as ever.
   Argument: the directory that make_sources.sh filled. Works in the current directory. */
parse arg src
if \loadPackage() then exit 1
failures = 0
cut = src'/truncated.jpg'
failures = failures + expect('without the word', tiloReSize(cut, 'w.png', 10), '30')
answer = tiloReSize(cut, 'w.png', 10, , 'lanczos why')
failures = failures + expect('the decoder''s message first', ,
  left(answer, 35), '30 JPEG: Premature end of JPEG file')
failures = failures + expect('one line', verify(answer, '0a0d'x, 'M'), 0)
failures = failures + expect('a missing source', tiloReSize(src'/none.png', 'w.png', 10, , 'WHY'), ,
  '2 the source does not exist, is no file, or cannot be read')
/* A control character of a name in the reason is escaped. */
failures = failures + expect('a name with a tab', ,
  tiloReSize(src'/photo.png', 'out'd2c(9)'.xyz', 10, , 'why'), ,
  '11 out\t.xyz: no image format has this extension')
failures = failures + expect('a success', tiloReSize(src'/photo.png', 'w.png', 10, , 'why'), '0')
failures = failures + expect('the words of the writer', ,
  tiloReSize(src'/rgb48.png', 'w.jpg', 10, , 'why'), ,
  '120 the target''s format stores no images of 48 bpp')
/* libpng's notes about the chunks it skips (ImageMagick writes tIME and tEXt) are no reason. */
call writeFile 'cut.png', left(fileText(src'/photo.png'), 300)
answer = tiloReSize('cut.png', 'w.jpg', 10, , 'why')
failures = failures + expect('the PNG reader''s reason alone', ,
  left(answer, 7) (pos('chunk', answer) > 0), '30 PNG: 0')
call tiloDropFuncs
exit summary(failures)
