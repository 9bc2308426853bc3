#!/usr/bin/env regina
/* resize.rexx: resizes one image file with the vesmarin package.
   Usage: resize.rexx source target [width [height [options]]]
     width, height  the new size in pels; give one (or '-') to keep the proportions
     options        a filter name (bilinear bell bspline mitchell lanczos blackman catmullrom
                    quadratic gaussian kaiser, or nearestneighbor), 'aspect' to fit into
                    width x height, and the image reader's options such as 'index=1'
   Example: resize.rexx photo.jpg thumb.png 160 - lanczos */
parse arg source target width height options
if source = '' | target = '' then do
  say 'Usage: resize.rexx source target [width [height [options]]]'
  exit 2
end
if width = '-' then width = ''
if height = '-' then height = ''

call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs

say 'source:' source '('describe(tiloReSize(source))')'
rc = tiloReSize(source, target, width, height, options)
say 'tiloReSize answered' rc':' meaning(rc)
if rc = 0 then say 'target:' target '('describe(tiloReSize(target))')'
call tiloDropFuncs
exit rc <> 0

describe: procedure
  parse arg info
  if words(info) <> 3 then return meaning(info)
  parse var info w h bpp
  return w 'x' h 'pels,' bpp 'bits per pixel'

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
    when code = 120 then return 'the target format cannot store an image of this depth'
    when code = 384 then return 'the new size is out of range (1 to 10000)'
    otherwise return 'result' code
  end
