/* The resizes that scripts/test-arm64.sh compares between architectures: every filter and nearest
   neighbour, a reduction and an enlargement, on sources of 8 (gray and palette), 24, 32, 48 and 64
   bits per pel, and JPEG photos reduced with and without the reduced decode. Writes the targets
   into the current directory as uncompressed PNG (so that only the pels are compared, not the
   compressor's choices) and prints each target's name with the call's answer. Every answer must
   be "0": one that is not is reported on standard error, and the procedure exits 1, so that a
   resize failing alike on both architectures does not pass with no picture compared.
   Argument: the directory that tests/resize/make_sources.sh filled, with examples/sample.jpg. */
parse arg src
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
failures = 0
filters = 'nearest bilinear bell bspline mitchell lanczos blackman catmullrom quadratic gaussian kaiser'
images = 'gray8.png pal8.bmp plasma.png rgba32.png rgb48.png rgba64.png'
jpegs = 'photo.jpg sample.jpg'
do f = 1 to words(filters)
  filter = word(filters, f)
  opt = filter
  if filter = 'nearest' then opt = ''
  do i = 1 to words(images)
    image = word(images, i)
    info = tiloReSize(src'/'image)
    if words(info) \= 3 then do
      call failed image, 'gave the information answer' info
      iterate
    end
    width = word(info, 1)
    call resize image, filter'-reduced', width * 11 % 20, opt
    call resize image, filter'-enlarged', width * 23 % 10, opt
  end
  do i = 1 to words(jpegs)
    call resize word(jpegs, i), filter'-thumbnail', 100, opt
    call resize word(jpegs, i), filter'-full-decode', 100, opt 'fulldecode'
  end
end
call tiloDropFuncs
exit failures > 0

resize: procedure expose src failures
  parse arg image, kind, width, opt
  target = translate(image, '-', '.')'-'kind'.png'
  rc = tiloReSize(src'/'image, target, width, , opt, , 'compression=0')
  say target rc
  if rc \= 0 then call failed target, 'answered' rc
  return

failed: procedure expose failures
  parse arg name, what
  call lineout 'stderr', 'FAILED:' name what
  failures = failures + 1
  return
