/* The thumbnailer's controls against the plain resize, in one interpreter, in one run:
   regina controls.rexx photo baseline work-dir runs
   (the photo as it comes, a progressive JPEG, and a baseline copy of it). Each case is timed as
   the best of `runs` calls of tiloReSize, the writing of a BMP included (the cheapest writer, so
   that the figures are the reading and the scaling); the ratio is to the plain call it is
   measured against. */
parse arg progressive baseline work runs
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
parse value tiloReSize(progressive) with w0 h0 .
/* The size that covers 256 x 256: the shorter side becomes 256. */
if w0 >= h0 then do; cw = w0 * 256 % h0; ch = 256; end
else do; cw = 256; ch = h0 * 256 % w0; end

say left('case', 50) right('ms', 9) right('ratio', 7)
do p = 1 to 2
  photo = word(progressive baseline, p)
  kind = word('progressive baseline', p)
  plain = best(kind': plain lanczos to the covered' cw 'x' ch, cw, ch, 'lanczos', '')
  call best kind': cover 256 x 256 (centre)', 256, 256, 'lanczos cover', plain
  call best kind': cover 256 x 256 crop=attention', 256, 256, 'lanczos cover crop=attention', plain
  call best kind': cover 256 x 256 crop=entropy', 256, 256, 'lanczos cover crop=entropy', plain
end
photo = progressive
do s = 1 to 3
  size = word('160 1410 2820', s)
  plain = best('plain lanczos into' size 'x' size, size, size, 'lanczos aspect', '')
  call best 'linear lanczos into' size 'x' size, size, size, 'lanczos aspect linear', plain
end
plain = best('plain lanczos 1410, full decode', 1410, , 'lanczos fulldecode', '')
call best 'linear lanczos 1410, full decode', 1410, , 'lanczos fulldecode linear', plain
plain = best('plain lanczos 1410, 8-bit gray', 1410, , 'lanczos', '', 'gray')
call best 'linear lanczos 1410, 8-bit gray', 1410, , 'lanczos linear', plain, 'gray'
exit

/* Times one case; answers its best time in seconds. */
best: procedure expose photo work runs
  parse arg what, w, h, opt, against, source
  if source = 'gray' then source = work'/gray.png'
  else source = photo
  fastest = ''
  do r = 1 to runs
    call time 'R'
    rc = tiloReSize(source, work'/out.bmp', w, h, opt)
    t = time('E')
    if rc \= 0 then do; say what': tiloReSize answered' rc; exit 1; end
    if fastest = '' | t < fastest then fastest = t
  end
  ratio = ''
  if against \= '' then ratio = format(fastest / against, , 2)
  say left(what, 50) right(format(fastest * 1000, , 1), 9) right(ratio, 7)
  return fastest
