/* tiloReSize through the real interpreter, on image files written by ImageMagick.
   Argument: the directory that make_sources.sh filled. Works in the current directory. */
parse arg src
if \loadPackage() then exit 1
failures = 0

/* The information answer and the existence check. */
failures = failures + expect('information answer', tiloReSize(src'/photo.bmp'), '640 480 24')
failures = failures + expect('information answer of a PNG', tiloReSize(src'/photo.png'), '640 480 24')
failures = failures + expect('missing source', tiloReSize('no-such-file.bmp', 'out.bmp', 10), '2')
failures = failures + expect('missing source, information', tiloReSize('no-such-file.bmp'), '2')
failures = failures + expect('pixel data cut short', tiloReSize(src'/truncated.jpg', 'out.bmp', 10), '30')
failures = failures + expect('directory as source', tiloReSize(src, 'out.bmp', 10), '2')
failures = failures + expect('omitted source', tiloReSize(, 'out.bmp', 10), '2')

/* The final-size rules on a 640 x 480 source. */
call sized 'width only', '100', '', '', '100 75'
call sized 'height only', '', '75', '', '100 75'
call sized 'both, no aspect', '100', '100', '', '100 100'
call sized 'both, aspect', '100', '100', 'aspect', '100 75'
call sized 'both, aspect, tall box', '200', '100', 'xASPECTx', '133 100'
call sized 'neither', '', '', '', '640 480'
call sized 'width 0 is not given', '0', '75', '', '100 75'
call sized 'negative width is not given', '-5', '75', '', '100 75'
call sized 'text width is not given', 'abc', '75', '', '100 75'
call sized 'blanks before digits', '  100px', '', '', '100 75'
failures = failures + expect('aspect without dimensions', tiloReSize(src'/photo.bmp', 'out.bmp', , , 'aspect'), '384')
failures = failures + expect('both 10001', tiloReSize(src'/photo.bmp', 'out.bmp', 10001, 10001), '384')
failures = failures + expect('width 10001, height 100', tiloReSize(src'/tiny.bmp', 'big.bmp', 10001, 100), '0')
failures = failures + expect('... is written as asked', tiloReSize('big.bmp'), '10001 100 24')
failures = failures + expect('both 10000', tiloReSize(src'/bw.bmp', 'huge.bmp', 10000, 10000), '0')
failures = failures + expect('... is written as asked', tiloReSize('huge.bmp'), '10000 10000 1')
failures = failures + expect('derived height 0', tiloReSize(src'/wide.bmp', 'zero.bmp', 1), '13')
failures = failures + expect('... writes nothing', stream('zero.bmp', 'c', 'query exists'), '')

/* Filter names: a palette image stays a palette image without a filter and becomes 24 bpp with
   one, so the depth of the target shows whether a filter was chosen. */
call filtered 'b', 24
call filtered 'be', 24
call filtered 'bilinear', 24
call filtered 'Bilinear', 8
call filtered 'lanczos aspect', 24
call filtered 'LANCZOS ASPECT', 8
call filtered 'aspect lanczos', 8
call filtered 'nearestneighbor', 8
call filtered 'n', 8
call filtered '', 8
failures = failures + expect('LANCZOS ASPECT keeps the aspect', sizeOf(src'/photo.bmp', 100, 100, 'LANCZOS ASPECT'), '100 75')

/* Depths through both paths: source, options, expected depth of the target. */
call depth 'bw.bmp', '', 1, 'bmp'
call depth 'bw.bmp', 'bell', 8, 'bmp'
call depth 'pal4.bmp', '', 4, 'bmp'
call depth 'pal4.bmp', 'catmullrom', 24, 'bmp'
call depth 'pal8.bmp', 'mitchell', 24, 'png'
call depth 'gray8.png', '', 8, 'png'
call depth 'gray8.png', 'gaussian', 8, 'png'
call depth 'gray8.pgm', 'kaiser', 8, 'pgm'
call depth 'photo.jpg', 'bspline', 24, 'jpg'
call depth 'rgba32.png', '', 32, 'png'
call depth 'rgba32.png', 'blackman', 32, 'png'
call depth 'rgb48.png', '', 48, 'png'
call depth 'rgb48.png', 'quadratic', 48, 'png'
call depth 'rgba64.png', '', 64, 'png'
call depth 'rgba64.png', 'lanczos', 64, 'png'

/* Format conversion both ways. */
failures = failures + expect('BMP to PNG', tiloReSize(src'/photo.bmp', 'conv.png', 320), '0')
failures = failures + expect('... PNG read back', tiloReSize('conv.png'), '320 240 24')
failures = failures + expect('PNG to BMP', tiloReSize('conv.png', 'conv.bmp', 160), '0')
failures = failures + expect('... BMP read back', tiloReSize('conv.bmp'), '160 120 24')
failures = failures + expect('JPEG to TIFF', tiloReSize(src'/photo.jpg', 'conv.tif', 64, , 'lanczos'), '0')
failures = failures + expect('... TIFF read back', tiloReSize('conv.tif'), '64 48 24')

/* Photos in the newer formats: sizes are those of the displayed image. */
failures = failures + expect('information answer of a turned AVIF', tiloReSize(src'/turned.avif'), '48 64 24')
failures = failures + expect('width of a turned AVIF', tiloReSize(src'/turned.avif', 'upright.jpg', 24), '0')
failures = failures + expect('... height follows the upright image', tiloReSize('upright.jpg'), '24 32 24')
failures = failures + expect('JPEG XL to AVIF', tiloReSize(src'/photo.jxl', 'conv.avif', 32, , 'lanczos'), '0')
failures = failures + expect('... AVIF read back', tiloReSize('conv.avif'), '32 24 24')
failures = failures + expect('AVIF to JPEG XL', tiloReSize('conv.avif', 'conv.jxl'), '0')
failures = failures + expect('... JPEG XL read back', tiloReSize('conv.jxl'), '32 24 24')
failures = failures + expect('anything into HEIC', tiloReSize(src'/phone.png', 'out.heic', 10), '120')

/* Names and capability. */
failures = failures + expect('empty target name', tiloReSize(src'/photo.bmp', '', 10), '11')
failures = failures + expect('unknown target type', tiloReSize(src'/photo.bmp', 'out.xyz', 10), '11')
failures = failures + expect('unknown source type', tiloReSize(src'/notes.txt', 'out.bmp', 10), '11')
/* The fifth argument carries the reader's index=N too: a single-image file has only image 0. */
do f = 1 to 3
  single = word('photo.png photo.jpg photo.bmp', f)
  failures = failures + expect('index=0 of' single, tiloReSize(src'/'single, 'idx.bmp', 10, , 'index=0'), '0')
  failures = failures + expect('index=1 of' single, tiloReSize(src'/'single, 'idx.bmp', 10, , 'bilinear index=1'), '11')
end
call writeFile 'keep.gif', 'old content'
failures = failures + expect('true colour into GIF', tiloReSize(src'/photo.bmp', 'keep.gif', 10), '120')
failures = failures + expect('... keeps the old file', charin('keep.gif', 1, 100), 'old content')
call stream 'keep.gif', 'c', 'close'
failures = failures + expect('unwritable directory', tiloReSize(src'/photo.bmp', 'no-such-dir/out.bmp', 10), '29')
failures = failures + expect('extra arguments change nothing', tiloReSize(src'/photo.bmp', 'extra.bmp', 10, , , 'x', 'y', 'z', 'w'), '0')
failures = failures + expect('... the size', tiloReSize('extra.bmp'), '10 7 24')

/* An omitted target replaces the source. */
'cp' src'/photo.bmp self.bmp'
failures = failures + expect('omitted target', tiloReSize('self.bmp', , 64), '0')
failures = failures + expect('... replaces the source', tiloReSize('self.bmp'), '64 48 24')

call tiloDropFuncs
exit summary(failures)

sizeOf: procedure
  parse arg source, w, h, opt
  rc = tiloReSize(source, 'sized.bmp', w, h, opt)
  if rc \= 0 then return 'rc' rc
  return subword(tiloReSize('sized.bmp'), 1, 2)

sized: procedure expose failures src
  parse arg what, w, h, opt, expected
  /* An empty w or h stands for an omitted argument. */
  select
    when w == '' & h == '' then rc = tiloReSize(src'/photo.bmp', 'sized.bmp', , , opt)
    when w == '' then rc = tiloReSize(src'/photo.bmp', 'sized.bmp', , h, opt)
    when h == '' then rc = tiloReSize(src'/photo.bmp', 'sized.bmp', w, , opt)
    otherwise rc = tiloReSize(src'/photo.bmp', 'sized.bmp', w, h, opt)
  end
  if rc \= 0 then failures = failures + expect(what, 'rc' rc, expected)
  else failures = failures + expect(what, subword(tiloReSize('sized.bmp'), 1, 2), expected)
  return

filtered: procedure expose failures src
  parse arg opt, expected
  failures = failures + expect('filter option "'opt'"', tiloReSize(src'/pal8.bmp', 'filtered.bmp', 32, 24, opt), '0')
  failures = failures + expect('... depth for "'opt'"', word(tiloReSize('filtered.bmp'), 3), expected)
  return

depth: procedure expose failures src
  parse arg file, opt, expected, ext
  target = 'depth.'ext
  failures = failures + expect(file 'with "'opt'"', tiloReSize(src'/'file, target, 32, 24, opt), '0')
  failures = failures + expect('...' file 'with "'opt'" written as', tiloReSize(target), '32 24' expected)
  return

