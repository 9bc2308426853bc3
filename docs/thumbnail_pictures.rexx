#!/usr/bin/env regina
/* thumbnail_pictures.rexx: draws the test image of the reference's thumbnail pictures and makes
   from it the thumbnails that show `aspect`, `cover`, `crop=attention` and `linear`.
   Usage: thumbnail_pictures.rexx directory
   The directory receives test-image.ppm and lines.ppm (the drawn sources), and source.png
   (240 x 120), fitted.png (100 x 50), cover.png and attention.png (100 x 100), plain.png and
   linear.png (48 x 48). */
parse arg dir
if dir = '' then do
  call lineout 'stderr', 'Usage: thumbnail_pictures.rexx directory'
  exit 2
end
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'thumbnail_pictures.rexx: cannot load the vesmarin package'
  exit 3
end
call tiloLoadFuncs

source = dir'/test-image.ppm'
call writePpm source, 240, 120, 'scenePel'
lines = dir'/lines.ppm'
call writePpm lines, 96, 96, 'linesPel'
failed = 0
failed = failed + made(source, 'source.png', , , '')
failed = failed + made(source, 'fitted.png', 100, 100, 'lanczos aspect')
failed = failed + made(source, 'cover.png', 100, 100, 'lanczos cover')
failed = failed + made(source, 'attention.png', 100, 100, 'lanczos cover crop=attention')
failed = failed + made(lines, 'plain.png', 48, 48, 'lanczos')
failed = failed + made(lines, 'linear.png', 48, 48, 'lanczos linear')
call tiloDropFuncs
exit failed > 0

made: procedure expose dir
  parse arg source, target, w, h, opt
  rc = tiloReSize(source, dir'/'target, w, h, opt)
  if rc = 0 then return 0
  say target': tiloReSize answered' rc
  return 1

/* The scene: a calm sky over a meadow, and off-centre on the right a small, busy, colourful
   object (a red and yellow checkerboard in a green frame), 60 x 60 pels, at 170 to 229. */
scenePel: procedure
  parse arg x, y
  if x >= 170 & x < 230 & y >= 30 & y < 90 then do
    if x < 174 | x >= 226 | y < 34 | y >= 86 then return '20a040'x
    if ((x - 174) % 4 + (y - 34) % 4) // 2 = 0 then return 'e02020'x
    return 'f0d020'x
  end
  if y < 70 then return d2c(150 + y % 2) || d2c(170 + y % 3) || d2c(200)
  return d2c(120) || d2c(150 - (y - 70) % 5) || d2c(110)

/* Columns of one pel, alternately black and white. */
linesPel: procedure
  parse arg x, y
  if x // 2 = 0 then return '000000'x
  return 'ffffff'x

/* A binary PPM of w x h pels, top row first, each pel the answer of the named routine. */
writePpm: procedure
  parse arg file, w, h, routine
  pels = ''
  do y = 0 to h - 1
    row = ''
    do x = 0 to w - 1
      interpret 'row = row || 'routine'(x, y)'
    end
    pels = pels || row
  end
  call stream file, 'c', 'open write replace'
  call charout file, 'P6' || '0a'x || w h || '0a'x || '255' || '0a'x || pels
  call stream file, 'c', 'close'
  return
