#!/usr/bin/env regina
/* photos.rexx: makes copies of a photo for the web and for keeping with the vesmarin package.
   The copies show the photo as it is meant to be seen: a photo that the camera stored sideways
   is turned upright, and its colour profile is kept byte for byte in the web and full copies.
   Usage: photos.rexx photo target-dir [size [quality]]
     photo       the image file
     target-dir  where the copies go (it must exist)
     size        the largest width and height of the web copy in pels (default 1200)
     quality     the web copy's JPEG quality, 0 to 100 (default 80)
   Writes, named after the photo (photo.jpg gives target-dir/photo...):
     photo-web.jpg   fitted into size x size with lanczos, a progressive JPEG at that quality
     photo-full.png  the whole photo with every pel kept, at PNG's strongest compression
     photo-full.webp the same in lossless WebP, usually the smaller of the two (not for a
                     palette image such as a GIF, whose pels WebP cannot store as they are)
     photo-publish.jpg the web copy for publishing: its Exif kept (camera, date, copyright)
                     without the GPS position, its pels converted to sRGB for browsers and
                     tools that ignore colour profiles, and no profile
     photo-thumb.webp a 160-pel thumbnail; of an animated GIF, with every frame
   and reports each file's size in bytes.
   Example: photos.rexx ~/Pictures/IMG_0042.jpg /tmp/out 800 75
   Exit status: 0 all written, 1 a copy failed, 2 wrong arguments, 3 the package cannot be loaded.
   Run it with regina (the rexx executable cannot load function packages). */
parse arg photo targetDir size quality .
if size = '' then size = 1200
if quality = '' then quality = 80
if photo = '' | targetDir = '' then do
  call lineout 'stderr', 'Usage: photos.rexx photo target-dir [size [quality]]'
  exit 2
end

/* RxFuncAdd answers 0 when it registered the name, 10 when it was registered already. */
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'photos.rexx: cannot load the vesmarin package (libvesmarin.so);' ,
    'run this procedure with regina, with the package installed or on LD_LIBRARY_PATH'
  exit 3
end
call tiloLoadFuncs

/* The photo's name without its directory and extension. */
name = substr(photo, lastpos('/', photo) + 1)
if lastpos('.', name) > 1 then name = left(name, lastpos('.', name) - 1)
base = targetDir'/'name

/* The information answer gives the size as the photo is shown, upright. */
parse value tiloReSize(photo) with shownW shownH bpp .
if datatype(shownH, 'W') then say photo':' shownW 'x' shownH 'pels as shown'

/* The seventh argument of tiloReSize holds the options of the target's writer. */
failed = 0
failed = failed + copy(base'-web.jpg', size, 'lanczos aspect', 'quality='quality 'progressive')
failed = failed + copy(base'-full.png', '', '', 'compression=9')
if bpp > 8 then failed = failed + copy(base'-full.webp', '', '', 'lossless')
failed = failed + copy(base'-publish.jpg', size, 'lanczos aspect', 'quality='quality 'nogps srgb')
failed = failed + copy(base'-thumb.webp', 160, 'lanczos aspect animated', 'quality='quality)
call tiloDropFuncs
exit failed > 0

/* copy(target, size, opt, opt_out): one copy of the photo, reported; 1 when it failed. */
copy: procedure expose photo
  parse arg target, size, opt, writerOptions
  rc = tiloReSize(photo, target, size, size, opt, , writerOptions)
  if rc \= 0 then do
    if rc = 87 then reason = 'an option value the writer cannot use:' writerOptions
    else reason = 'tiloReSize answered' rc
    say target': failed:' reason
    return 1
  end
  say target':' tiloReSize(target) 'in' stream(target, 'c', 'query size') 'bytes'
  return 0
