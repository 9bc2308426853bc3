#!/usr/bin/env regina
/* photos.rexx: makes a smaller copy of a photo as a phone or camera stored it, with the vesmarin
   package: turned upright after its Exif orientation, its colour profile kept.
   Usage: photos.rexx source target [size]
     source  the photo (jpg png tif webp ...); a portrait photo stored sideways is turned upright,
             and a CMYK photo with a profile goes to sRGB through that profile
     target  the copy; its extension chooses the format. JPEG, PNG, TIFF and WebP targets carry
             the photo's ICC profile byte for byte, so viewers show its colours as the source's
     size    the copy fits into size x size pels, keeping the proportions (default 1024)
   Examples: photos.rexx IMG_0042.jpg small.jpg
             photos.rexx scan.tif preview.webp 800
   Exit status: 0 written, 1 the resize failed, 2 wrong arguments, 3 the package cannot be loaded.
   Run it with regina (the rexx executable cannot load function packages). */
parse arg source target size .
if source = '' | target = '' then do
  call lineout 'stderr', 'Usage: photos.rexx source target [size]'
  exit 2
end
if size = '' then size = 1024

/* RxFuncAdd answers 0 when it registered the name, 10 when it was registered already. */
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'photos.rexx: cannot load the vesmarin package (libvesmarin.so);' ,
    'run this procedure with regina, with the package installed or on LD_LIBRARY_PATH'
  exit 3
end
call tiloLoadFuncs

/* The information answer is the size as the photo is shown, upright. */
info = tiloReSize(source)
if words(info) <> 3 then do
  say 'photos.rexx:' source 'cannot be read (result' info')'
  call tiloDropFuncs
  exit 1
end
parse var info w h .
say 'photo:' source '('w 'x' h 'pels as shown)'
rc = tiloReSize(source, target, size, size, 'lanczos aspect')
if rc = 0 then do
  parse value tiloReSize(target) with tw th .
  say 'copy:' target '('tw 'x' th 'pels, upright, colour profile kept)'
end
else say 'photos.rexx: tiloReSize answered' rc 'for' target
call tiloDropFuncs
exit rc <> 0
