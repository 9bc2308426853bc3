/* The calls that scripts/windows/test.sh compares between the Windows build under Wine and the
   Linux build: every format the Windows build writes and reads, the request words of tiloReSize
   and of its writers, and the answers of calls that fail. Writes the targets into the current
   directory and prints each target's name with the call's answer (and, for the header queries,
   the source's answer).
   Arguments: the directory of the sources (tests/resize/make_sources.sh with the additions of
   scripts/windows/test.sh) and the extensions of the formats to write. */
parse arg src writes
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say 'version' tiloVersion('r') tiloVersion('g')

/* Every writer, from sources of each depth; the palette and gray ones into every format too. */
images = 'plasma.png rgba32.png gray8.png pal8.bmp rgb48.png bw.bmp'
do w = 1 to words(writes)
  ext = word(writes, w)
  do i = 1 to words(images)
    call resize word(images, i), 'to.'ext, 48, , '', ''
  end
end

/* Every reader: the header and a resize of each source into uncompressed PNG. */
reads = 'photo.bmp photo.png photo.jpg gray8.pgm pal4.bmp transparent.gif turned.avif photo.jxl',
        'phone.heic plasma.tif cmyk.jpg cmyk.tif plasma.webp animated.gif animated.webp',
        'oriented.jpg plasma.tga plasma.ppm bw.pbm'
do r = 1 to words(reads)
  image = word(reads, r)
  say 'header' image tiloReSize(src'/'image)
  call resize image, 'read.png', 40, , '', 'compression=0'
end

/* The request words of tiloReSize and of the writers. */
call resize 'plasma.png', 'aspect.png', 100, 30, 'lanczos aspect', 'compression=0'
call resize 'object.png', 'cover-centre.png', 80, 80, 'mitchell cover', 'compression=0'
call resize 'object.png', 'cover-attention.png', 80, 80, 'mitchell cover crop=attention', 'compression=0'
call resize 'object.png', 'cover-entropy.png', 80, 80, 'bilinear cover crop=entropy', 'compression=0'
call resize 'plasma320.png', 'noenlarge.png', 900, , 'lanczos noenlarge', 'compression=0'
call resize 'fading.png', 'linear.png', 64, , 'lanczos linear', 'compression=0'
call resize 'fading.png', 'background.jpg', 64, , 'bell', 'background=336699 quality=90'
call resize 'photo.jpg', 'fulldecode.png', 100, , 'catmullrom fulldecode', 'compression=0'
call resize 'animated.gif', 'animated.gif', 20, , 'animated', ''
call resize 'animated.webp', 'animated.webp', 20, , 'lanczos animated', 'lossless'
call resize 'animated.gif', 'index.png', 20, , 'index=2', 'compression=0'
call resize 'oriented.jpg', 'keeporientation.png', 30, , 'keeporientation', 'compression=0'
call resize 'photo.jpg', 'quality.jpg', 120, , 'gaussian', 'quality=55 progressive'
call resize 'plasma.png', 'quality.webp', 120, , 'kaiser', 'quality=70'
call resize 'plasma.png', 'lossless.webp', 120, , 'blackman', 'lossless'
call resize 'plasma.png', 'lossless.jxl', 60, , 'quadratic', 'lossless'
call resize 'plasma.png', 'compression.tif', 120, , 'bspline', 'compression=9'
call resize 'oriented.jpg', 'keepexif.jpg', 40, , '', 'keepexif nogps'
call resize 'oriented.jpg', 'keepmeta.png', 40, , '', 'keepmeta compression=0'
call resize 'oriented.jpg', 'keepxmp.webp', 40, , '', 'keepxmp lossless'
call resize 'oriented.jpg', 'strip.jpg', 40, , '', 'strip'
call resize 'cmyk.jpg', 'srgb.png', 40, , '', 'srgb compression=0'
call resize 'rgb48.png', 'depth8.jpg', 40, , 'mitchell', 'depth=8 quality=80'
call resize 'transparent.gif', 'background.png', 40, , '', 'background=ff8000 compression=0'

/* Calls that fail, with their answers. */
call resize 'missing.png', 'missing.png', 40, , '', ''
call resize 'notes.txt', 'notes.png', 40, , '', ''
call resize 'truncated.jpg', 'truncated.png', 40, , '', ''
call resize 'plasma.png', 'badquality.jpg', 40, , '', 'quality=200'
call resize 'plasma.png', 'badquality-why.jpg', 40, , 'why', 'quality=200'
call resize 'rgba32.png', 'alpha-why.jpg', 40, , 'why', ''
call resize 'rgba32.png', 'alpha.jpg', 40, , '', ''
call resize 'plasma.png', 'unknown.xyz', 40, , '', ''
say 'folder-as-source' tiloReSize(src)
say 'version-call' tiloVersion('x')
call tiloDropFuncs
exit 0

resize: procedure expose src
  parse arg image, kind, width, height, opt, out
  target = translate(image, '-', '.')'-'kind
  say target tiloReSize(src'/'image, target, width, height, opt, , out)
  return
