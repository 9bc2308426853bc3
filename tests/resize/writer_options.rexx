/* The writer's options, the seventh argument of tiloReSize, through the real interpreter.
   Argument: the directory that make_sources.sh filled. Works in the current directory. */
parse arg src
if \loadPackage() then exit 1
failures = 0
photo = src'/plasma.png'  /* noisy enough that lower quality shows in every codec's size */

/* Without options, with an empty text or with words no writer knows, every format writes the
   same bytes. */
do e = 1 to 10
  ext = word('jpg png tif webp bmp gif tga ppm avif jxl', e)
  source = photo
  if ext = 'gif' then source = src'/pal8.bmp'
  call resize source, 'plain.'ext, 160
  call resize source, 'empty.'ext, 160, ''
  call resize source, 'unknown.'ext, 160, 'fast colour=7'
  failures = failures + expect(ext 'with an empty opt_out', fileText('empty.'ext), fileText('plain.'ext))
  failures = failures + expect(ext 'with unknown words', fileText('unknown.'ext), fileText('plain.'ext))
end

/* quality=N: lower quality, smaller file (the defaults: 90, AVIF 75); names in any case. */
do e = 1 to 4
  ext = word('jpg webp avif jxl', e)
  call resize photo, 'low.'ext, 320, 'QUALITY=20'
  call resize photo, 'normal.'ext, 320
  call resize photo, 'high.'ext, 320, 'quality=99'
  failures = failures + expect(ext 'quality 20 < default < 99', ,
    (size('low.'ext) < size('normal.'ext)) (size('normal.'ext) < size('high.'ext)), '1 1')
end

/* progressive: the frame header is SOF2 instead of SOF0. */
call resize photo, 'progressive.jpg', 320, 'progressive quality=80'
failures = failures + expect('progressive JPEG has SOF2', pos('FFC2'x, fileText('progressive.jpg')) > 0, 1)
failures = failures + expect('baseline JPEG has SOF0 only', ,
  (pos('FFC0'x, fileText('normal.jpg')) > 0) (pos('FFC2'x, fileText('normal.jpg')) > 0), '1 0')

/* lossless: WebP and JPEG XL files hold the source's pels exactly. */
do e = 1 to 2
  ext = word('webp jxl', e)
  call resize photo, 'lossless.'ext, , 'lossless'
  failures = failures + expect('lossless' ext 'keeps every pel', pels('lossless.'ext), pels(photo))
  failures = failures + expect('lossy' ext 'does not', pels('normal.'ext) == pels(photo), 0)
end

/* compression=N: PNG and TIFF files change size and keep their pels. */
do e = 1 to 2
  ext = word('png tif', e)
  call resize photo, 'stored.'ext, , 'compression=0'
  call resize photo, 'best.'ext, , 'compression=9'
  failures = failures + expect(ext 'compression 0 is larger than 9', size('stored.'ext) > size('best.'ext), 1)
  failures = failures + expect(ext 'compression 0 keeps the pels', pels('stored.'ext), pels(photo))
  failures = failures + expect(ext 'compression 9 keeps the pels', pels('best.'ext), pels(photo))
end

/* A value a writer cannot use answers "87" and leaves an existing target as it was; a word that
   the target's writer does not read is ignored, whatever its value. */
bad = 'quality=101 quality=101 quality=high quality=-1 quality=101 compression=10 compression=-1'
targets = 'keep.jpg keep.webp keep.jpg keep.avif keep.jxl keep.png keep.tif'
do b = 1 to words(bad)
  target = word(targets, b)
  call writeFile target, 'old content'
  failures = failures + expect(word(bad, b) 'into' target, tiloReSize(photo, target, 10, , , , word(bad, b)), '87')
  failures = failures + expect('... keeps' target, fileText(target), 'old content')
end
failures = failures + expect('quality=high into PNG', tiloReSize(photo, 'other.png', 10, , , , 'quality=high'), '0')
/* Writing over the source itself: the source survives a refused option. */
'cp' photo 'self.png'
failures = failures + expect('refused option over the source', tiloReSize('self.png', , 10, , , , 'compression=x'), '87')
failures = failures + expect('... keeps the source', fileText('self.png'), fileText(photo))

call tiloDropFuncs
exit summary(failures)

/* resize(source, target, width, writer options): one call that must succeed; the options
   argument is omitted when not given. */
resize: procedure expose failures
  parse arg source, target, w
  if arg(4, 'e') then rc = tiloReSize(source, target, w, , , , arg(4))
  else rc = tiloReSize(source, target, w)
  failures = failures + expect('writing' target, rc, '0')
  return

size: procedure
  parse arg name
  return stream(name, 'c', 'query size')

/* The pels as ImageMagick decodes them, 8-bit RGB; JPEG XL files through libjxl's djxl first. */
pels: procedure
  parse arg name
  if right(name, 4) = '.jxl' then do
    'djxl --quiet' name 'decoded.ppm'
    name = 'decoded.ppm'
  end
  'convert' name '-depth 8 rgb:pels.rgb'
  return fileText('pels.rgb')
