/* The resizes that scripts/test-arm64.sh compares between architectures: every filter and nearest
   neighbour, a reduction and an enlargement, on sources of 8 (gray and palette), 24, 32, 48 and 64
   bits per pel, and JPEG photos reduced with and without the reduced decode. Writes the targets
   into the current directory as uncompressed PNG (so that only the pels are compared, not the
   compressor's choices) and prints each target's name with the call's answer.
   Argument: the directory that tests/resize/make_sources.sh filled, with examples/sample.jpg. */
parse arg src
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
filters = 'nearest bilinear bell bspline mitchell lanczos blackman catmullrom quadratic gaussian kaiser'
images = 'gray8.png pal8.bmp plasma.png rgba32.png rgb48.png rgba64.png'
jpegs = 'photo.jpg sample.jpg'
do f = 1 to words(filters)
  filter = word(filters, f)
  opt = filter
  if filter = 'nearest' then opt = ''
  do i = 1 to words(images)
    image = word(images, i)
    width = word(tiloReSize(src'/'image), 1)
    call resize image, filter'-reduced', width * 11 % 20, opt
    call resize image, filter'-enlarged', width * 23 % 10, opt
  end
  do i = 1 to words(jpegs)
    call resize word(jpegs, i), filter'-thumbnail', 100, opt
    call resize word(jpegs, i), filter'-full-decode', 100, opt 'fulldecode'
  end
end
call tiloDropFuncs
exit 0

resize: procedure expose src
  parse arg image, kind, width, opt
  target = translate(image, '-', '.')'-'kind'.png'
  say target tiloReSize(src'/'image, target, width, , opt, , 'compression=0')
  return
