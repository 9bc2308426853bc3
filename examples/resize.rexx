#!/usr/bin/env regina
/* resize.rexx: resizes one image file with the vesmarin package.
   Usage: resize.rexx source target [width [height [options]]]
     source, target  image files; the target's extension chooses its format (bmp png jpg tif gif
                     pbm pgm ppm tga webp ...), so the resize may convert the format too
     width, height   the new size in pels; give only one (the other as '-' or left out) to keep
                     the proportions; neither keeps the size and only converts
     options         any of, blank-separated:
                       a filter name first: bilinear bell bspline mitchell lanczos blackman
                       catmullrom quadratic gaussian kaiser (or nearestneighbor, the default)
                       'aspect': fit into width x height, keeping the proportions
                       'index=N': the frame or page N (0 first) of a GIF or TIFF source
   Examples: resize.rexx photo.jpg thumb.png 160 - lanczos
             resize.rexx photo.jpg box.jpg 200 200 mitchell aspect
             resize.rexx anim.gif frame2.png - - index=2
   Exit status: 0 written, 1 the resize failed, 2 wrong arguments, 3 the package cannot be loaded.
   Run it with regina (the rexx executable cannot load function packages). */
parse arg source target width height options
if source = '' | target = '' then do
  call lineout 'stderr', 'Usage: resize.rexx source target [width [height [options]]]'
  exit 2
end
if width = '-' then width = ''
if height = '-' then height = ''

/* RxFuncAdd answers 0 when it registered the name, 10 when it was registered already. */
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'resize.rexx: cannot load the vesmarin package (libvesmarin.so);' ,
    'run this procedure with regina, with the package installed or on LD_LIBRARY_PATH'
  exit 3
end
call tiloLoadFuncs

say 'source:' source '('describe(tiloReSize(source))')'
rc = tiloReSize(source, target, width, height, options)
say 'tiloReSize answered' rc':' meaning(rc)
if rc = 0 then say 'target:' target '('describe(tiloReSize(target))')'
call tiloDropFuncs
exit rc <> 0

/* The information answer "width height bpp" as text, or what a result code means. */
describe: procedure
  parse arg info
  if words(info) <> 3 then return meaning(info)
  parse var info w h bpp
  return w 'x' h 'pels,' bpp 'bits per pixel'

/* Every result code of tiloReSize. */
meaning: procedure
  parse arg code
  select
    when code = 0 then return 'written'
    when code = 2 then return 'the source does not exist or cannot be read'
    when code = 5 then return 'the source cannot be opened'
    when code = 8 then return 'not enough memory'
    when code = 11 then return 'unknown file type, or an unreadable or unsupported source'
    when code = 13 then return 'the image could not be scaled (is the new size 0?)'
    when code = 22 then return 'missing arguments, or the palette could not be read'
    when code = 29 then return 'the target cannot be created or written'
    when code = 30 then return 'the pixel data of the source cannot be read'
    when code = 87 then return 'an option for the target''s writer has a value it cannot use'
    when code = 120 then return 'the target format cannot store an image of this depth'
    when code = 384 then return 'the new size is out of range (1 to 10000)'
    otherwise return 'result' code
  end
