#!/usr/bin/env regina
/* kernel_pictures.rexx: draws the test image of the reference's filter pictures and enlarges it
   five times with every filter of tiloReSize, one PNG file per filter.
   Usage: kernel_pictures.rexx directory
   The directory receives test-image.ppm (24 x 24 pels) and <filter>.png (120 x 120 pels) for
   nearestneighbor and the ten filters. */
parse arg dir
if dir = '' then do
  call lineout 'stderr', 'Usage: kernel_pictures.rexx directory'
  exit 2
end
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'kernel_pictures.rexx: cannot load the vesmarin package'
  exit 3
end
call tiloLoadFuncs

source = dir'/test-image.ppm'
call writeTestImage source
filters = 'nearestneighbor bilinear bell bspline mitchell lanczos blackman catmullrom quadratic',
          'gaussian kaiser'
failed = 0
do i = 1 to words(filters)
  filter = word(filters, i)
  rc = tiloReSize(source, dir'/'filter'.png', 120, 120, filter)
  if rc \= 0 then do
    say filter': tiloReSize answered' rc
    failed = 1
  end
end
call tiloDropFuncs
exit failed

/* The test image, 24 x 24 pels, top row first:
     upper left   a single white pel on black: the kernel's own shape, its negative lobes as
                  dark rings
     upper right  a black line one pel wide, diagonal, on white: smoothness of slanted edges
     lower left   a checkerboard of single pels: how much fine detail is kept or blurred
     lower right  red beside blue with a white line one pel high across both: colour edges and
                  ringing beside a sharp edge */
writeTestImage: procedure
  parse arg file
  black = '000000'x; white = 'ffffff'x; red = 'd02020'x; blue = '2040d0'x
  pels = ''
  do y = 0 to 23
    do x = 0 to 23
      select
        when y < 12 & x < 12 then if x = 5 & y = 5 then pel = white; else pel = black
        when y < 12 then if x - 12 = y then pel = black; else pel = white
        when x < 12 then if (x + y) // 2 = 0 then pel = black; else pel = white
        when y = 18 then pel = white
        when x < 18 then pel = red
        otherwise pel = blue
      end
      pels = pels || pel
    end
  end
  call stream file, 'c', 'open write replace'
  call charout file, 'P6' || '0a'x || '24 24' || '0a'x || '255' || '0a'x || pels
  call stream file, 'c', 'close'
  return
