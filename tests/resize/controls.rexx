/* The thumbnailer's controls of tiloReSize (cover, crop=, noenlarge, linear, background=, depth=8) through
   the real interpreter, against ImageMagick and vipsthumbnail.
   Arguments: the directory that make_sources.sh filled, and a photo of about 18 megapixels.
   Works in the current directory. */
parse arg src photo
if \loadPackage() then exit 1
failures = 0

/* Without the new words a file is the one the package wrote before they existed: the MD5 of each
   target as the package wrote it then, from the same sources; of a PNG target, whose deflated
   bytes depend on the number of processors, the MD5 of its pels as ImageMagick decodes them with
   16 bits a sample. (Paths whose rounding is not settled for good, the 8-bit passes, are covered
   by the same-bytes checks below instead.) */
call unchanged 'nearest neighbour', src'/photo.bmp', 'j.png', 100, 100, '', '', 'f1145fb38674c2065f751002ef20ac4d'
call unchanged 'palette', src'/pal8.bmp', 'e.bmp', 100, '', '', '', '281b1e2241214c7bcfc42cff5daf0db0'
call unchanged 'alpha', src'/rgba32.png', 'c.png', 32, '', 'bell', '', '6367f9776b7538e3b92597b6b900ee14'
call unchanged 'alpha to WebP', src'/rgba32.png', 'k.webp', 50, '', 'lanczos', 'lossless', ,
  'b58c01b963019215a4c50e6cef7f0b9b'
call unchanged '16-bit', src'/rgb48.png', 'd.png', 40, 30, 'lanczos', '', 'fa78274ec1d42e1f076eff541c579189'
call unchanged '16-bit alpha', src'/rgba64.png', 'h.png', 100, 100, 'kaiser', '', '6ce974839fb206afb46ecbeb4325d69f'

/* Words that do not apply change no byte. */
call sameBytes 'noenlarge on a reduction', src'/plasma.png', 'jpg', 100, '', 'lanczos', 'lanczos NoEnlarge', '', ''
call sameBytes 'crop= without cover', src'/plasma.png', 'png', 100, 50, 'mitchell', 'mitchell crop=attention', '', ''
call sameBytes 'cover with one dimension', src'/plasma.png', 'png', 100, '', 'bell', 'bell cover', '', ''
call sameBytes 'background without alpha', src'/photo.jpg', 'jpg', 200, '', 'lanczos', 'lanczos', ,
  'quality=80', 'quality=80 background=ffffff'
call sameBytes 'linear under nearest neighbour', src'/gray8.png', 'png', 20, '', '', 'linear', '', ''

/* noenlarge: a 320 x 200 source is never made larger; one already small enough is re-encoded. */
failures = failures + expect('noenlarge, 1000 wide', ,
  tiloReSize(src'/plasma320.png', 'n1.png', 1000, , 'lanczos noenlarge') tiloReSize('n1.png'), '0 320 200 24')
failures = failures + expect('... the source''s pels', differing('n1.png', src'/plasma320.png', 0), 0)
failures = failures + expect('noenlarge, cover 1000 x 1000', ,
  tiloReSize(src'/plasma320.png', 'n2.png', 1000, 1000, 'lanczos cover noenlarge') tiloReSize('n2.png'), ,
  '0 200 200 24')
failures = failures + expect('noenlarge, stretched 1000 x 100', ,
  tiloReSize(src'/plasma320.png', 'n3.png', 1000, 100, 'noenlarge') tiloReSize('n3.png'), '0 320 32 24')

/* cover fills the box exactly, where aspect fits into it; the centre crop is vipsthumbnail's. */
failures = failures + expect('cover 256 x 256 of the photo', ,
  tiloReSize(photo, 'cover.png', 256, 256, 'lanczos cover') tiloReSize('cover.png'), '0 256 256 24')
failures = failures + expect('aspect 256 x 256 of the photo', ,
  tiloReSize(photo, 'fitted.png', 256, 256, 'lanczos aspect') word(tiloReSize('fitted.png'), 1), '0 256')
call vipsThumbnail photo, 'vips.png', '256x256 --smartcrop centre'
decibels = psnr('cover.png', 'vips.png')
failures = failures + expect('cover within 30 dB of vipsthumbnail --smartcrop centre ('decibels')', ,
  datatype(decibels, 'N') & decibels >= 30, 1)

/* crop=attention and crop=entropy keep the whole detailed, saturated object that sits at 440 to
   560 of a flat 600 x 200 picture; the centre cuts it. Its pels are counted as those that
   differ from the flat background. */
address system peer('convert -size 200x200 xc:gray50 flat.png') '&&' peer('convert -size 600x200 xc:gray50 flat600.png')
objectPels = differing(src'/object.png', 'flat600.png', 1)
failures = failures + expect('the object has its pels', objectPels > 10000, 1)
do a = 1 to 3
  anchor = word('attention entropy centre', a)
  rc = tiloReSize(src'/object.png', anchor'.png', 200, 200, 'lanczos cover crop='anchor)
  kept = differing(anchor'.png', 'flat.png', 1)
  failures = failures + expect('crop='anchor 'keeps the object whole', rc (kept = objectPels), ,
    '0' (anchor \= 'centre'))
end

/* background: an RGBA PNG is composited onto the colour as ImageMagick's -alpha remove does; into
   PNG as 24 bpp, within 1 level; into JPEG at quality 100 (chroma sampled 2 x 2, as the
   package's JPEG writer does) within 3 levels. Without the word JPEG cannot store the alpha. */
fading = src'/fading.png'
failures = failures + expect('alpha into JPEG without background', tiloReSize(fading, 'bg.jpg'), '120')
failures = failures + expect('background into PNG', ,
  tiloReSize(fading, 'bg.png', , , , , 'background=ffffff') tiloReSize('bg.png'), '0 256 192 24')
address system peer('convert' fading '-background white -alpha remove PNG24:im.png')
failures = failures + expect('... within 1 level of ImageMagick', peakLevels('bg.png', 'im.png') <= 1, 1)
failures = failures + expect('background into JPEG', ,
  tiloReSize(fading, 'bg.jpg', , , , , 'background=white quality=100'), '0')
address system peer('convert' fading '-background white -alpha remove -quality 100 -sampling-factor 2x2 im.jpg')
failures = failures + expect('... within 3 levels of ImageMagick', peakLevels('bg.jpg', 'im.jpg') <= 3, 1)
/* background= flattens a GIF's transparent index as well: the rectangle that the GIF shows as
   transparent is white, exactly as ImageMagick flattens it, also where the JPEG target takes no
   palette of the GIF's depth. */
gif = src'/transparent.gif'
address system peer('convert' gif '-background white -flatten PNG24:imt.png')
failures = failures + expect('transparent index onto white', ,
  tiloReSize(gif, 'flat.png', , , , , 'background=white') peakLevels('flat.png', 'imt.png'), '0 0')
failures = failures + expect('transparent index into JPEG', ,
  tiloReSize(gif, 'flat.jpg') tiloReSize(gif, 'flat.jpg', , , , , 'background=white') ,
  tiloReSize('flat.jpg'), '120 0 64 48 24')
parse value pelAt('flat.jpg', 20, 20) pelAt('flat.jpg', 50, 5) with r g b red green blue
failures = failures + expect('... white where it was transparent, red around (JPEG''s levels)', ,
  (min(r, g, b) >= 240) (red >= 240 & max(green, blue) <= 15), '1 1')
failures = failures + expect('background that is no colour', ,
  tiloReSize(fading, 'bad.jpg', , , , , 'background=#ffffff'), '87')
failures = failures + expect('crop= that is no anchor', ,
  tiloReSize(fading, 'bad.png', 10, 10, 'cover crop=top'), '11')

/* depth=8: 16-bit samples into the formats of 8-bit samples, rounded as ImageMagick's -depth 8
   rounds them (within 1 level); without the word they answer "120" as ever. */
rgb48 = src'/rgb48.png'
failures = failures + expect('16 bits into JPEG and WebP without depth=8', ,
  tiloReSize(rgb48, 'd8.jpg') tiloReSize(rgb48, 'd8.webp'), '120 120')
address system peer('convert' rgb48 '-depth 8 PNG24:im8.png')
failures = failures + expect('depth=8 into lossless WebP', ,
  tiloReSize(rgb48, 'd8.webp', , , , , 'depth=8 lossless') tiloReSize('d8.webp'), '0 64 48 24')
failures = failures + expect('... within 1 level of the 8-bit pels', peakLevels('d8.webp', 'im8.png') <= 1, 1)
/* The JPEG holds the pels of the WebP: the same file as the WebP's pels make. */
call tiloReSize 'd8.webp', 'w8.jpg', , , , , 'quality=100'
failures = failures + expect('depth=8 into JPEG: the same pels', ,
  tiloReSize(rgb48, 'd8.jpg', , , , , 'depth=8 quality=100') (fileText('d8.jpg') == fileText('w8.jpg')), '0 1')
failures = failures + expect('depth=8 keeps alpha, background= flattens it', ,
  tiloReSize(src'/rgba64.png', 'a8.webp', 32, , 'lanczos', , 'depth=8') tiloReSize('a8.webp'),
  tiloReSize(src'/rgba64.png', 'a8.jpg', 32, , 'lanczos', , 'depth=8 background=white') ,
  tiloReSize('a8.jpg'), '0 32 24 32 0 32 24 24')
gray16 = src'/gray16.png'
failures = failures + expect('16-bit gray stays gray: JPEG, GIF', ,
  tiloReSize(gray16, 'g8.jpg', , , , , 'depth=8') tiloReSize('g8.jpg') ,
  tiloReSize(gray16, 'g8.gif', , , , , 'depth=8') tiloReSize('g8.gif'), '0 64 48 8 0 64 48 8')
address system peer('convert' gray16 '-depth 8 im8g.png')
failures = failures + expect('... within 1 level of the 8-bit pels', peakLevels('g8.gif', 'im8g.png') <= 1, 1)
failures = failures + expect('colour into GIF is still refused', ,
  tiloReSize(rgb48, 'c8.gif', , , , , 'depth=8'), '120')

/* linear: columns alternately black and white halved keep their brightness (level 188, half the
   light of white); the plain filter averages the encoding (128). */
failures = failures + expect('lines halved, plain', ,
  tiloReSize(src'/lines.png', 'plain.png', 32, 32, 'lanczos') meanLevel('plain.png'), '0 128')
rc = tiloReSize(src'/lines.png', 'linear.png', 32, 32, 'lanczos linear')
level = meanLevel('linear.png')
failures = failures + expect('lines halved, linear: 186 to 190 ('level')', ,
  rc (datatype(level, 'W') & level >= 186 & level <= 190), '0 1')

exit summary(failures)

/* A command line of another program, run without the sanitizer runtime that a sanitizer build
   preloads for the interpreter (a multi-threaded peer such as vipsthumbnail can hang under it). */
peer: procedure
  return 'env -u LD_PRELOAD' arg(1)

/* The MD5 of a file, as md5sum writes it. */
md5: procedure
  parse value firstLine('md5sum' arg(1)) with sum .
  return sum

/* The MD5 of a PNG file's pels, or of any other file. */
targetMd5: procedure
  if translate(right(arg(1), 4)) \= '.PNG' then return md5(arg(1))
  parse value firstLine(peer('convert' arg(1) '-depth 16 rgba:- | md5sum')) with sum .
  return sum

unchanged: procedure expose failures
  parse arg what, source, target, w, h, opt, optOut, expected
  rc = tiloReSize(source, target, w, h, opt, , optOut)
  failures = failures + expect('unchanged:' what, rc targetMd5(target), '0' expected)
  return

sameBytes: procedure expose failures
  parse arg what, source, ext, w, h, opt, optWith, optOut, optOutWith
  a = tiloReSize(source, 'without.'ext, w, h, opt, , optOut)
  b = tiloReSize(source, 'with.'ext, w, h, optWith, , optOutWith)
  failures = failures + expect(what, a b (fileText('with.'ext) == fileText('without.'ext)), '0 0 1')
  return

vipsThumbnail: procedure
  parse arg source, target, options
  address system peer('vipsthumbnail' source '-s' options '-o "$PWD/'target'"')
  return

/* The pels of two images that differ, by more than `percent` of the range when given. */
differing: procedure
  parse arg a, b, percent
  return firstLine(peer('compare -metric AE -fuzz' percent'%' a b 'null: 2>&1') '; echo')

psnr: procedure
  parse value firstLine(peer('compare -metric PSNR' arg(1) arg(2) 'null: 2>&1') '; echo') with value .
  return value

/* The largest difference of one sample between two images, in 8-bit levels. */
peakLevels: procedure
  parse value firstLine(peer('compare -metric PAE' arg(1) arg(2) 'null: 2>&1') '; echo') with value .
  return value / 257

/* The 8-bit red, green and blue of the pel at x, y (from the top left) of an image. */
pelAt: procedure
  parse arg file, x, y
  crop = '1x1+' || x || '+' || y
  return space(firstLine(peer('convert' file '-crop' crop '+repage -depth 8 rgb:- | od -An -tu1')))

meanLevel: procedure
  return firstLine(peer('convert' arg(1) '-format "%[fx:round(mean*255)]" info:'))
