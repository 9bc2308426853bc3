/* The writer's metadata words, `animated`, `background=`, `depth=8` and `why` once each through
   every writer that reads them, for the memory checker: a photo with Exif, XMP and a profile, and
   an animation with transparency and every disposal. Works in the current directory. */
if \loadPackage() then exit 1
failures = 0
'convert -size 48x32 gradient:red-lime -quality 90 photo.jpg'
'exiftool -q -overwrite_original -n -Make=Canon -Orientation=6 -GPSLatitude=1 -GPSLatitudeRef=N',
  '-ExifImageWidth=48 -XMP-dc:Rights=mine',
  '"-icc_profile<=/usr/share/color/icc/colord/AdobeRGB1998.icc" photo.jpg'
'convert -dispose previous -delay 10 -size 40x30 xc:none -fill red -draw "rectangle 0,0 20,20"',
  '-dispose background -delay 20 -page +10+8 -size 20x15 xc:lime',
  '-dispose none -delay 30 -page +0+0 -size 40x30 xc:blue -loop 3 frames.gif'
targets = 'jpg tif webp jxl png'
do t = 1 to words(targets)
  ext = word(targets, t)
  failures = failures + expect('keepmeta nogps srgb into' ext, ,
    tiloReSize('photo.jpg', 'meta.'ext, 24, , 'bilinear', , 'keepmeta nogps srgb'), '0')
  failures = failures + expect('back from' ext, tiloReSize('meta.'ext, 'again.jpg', 12, , , , 'keepmeta'), '0')
end
failures = failures + expect('strip', tiloReSize('photo.jpg', 'strip.webp', 24, , , , 'strip'), '0')
failures = failures + expect('frames into GIF', tiloReSize('frames.gif', 'frames-out.gif', 20, , 'bilinear animated'), '0')
'convert -size 48x32 gradient:red-blue -alpha set -channel A -evaluate set 60% +channel -depth 16',
  '-define png:exclude-chunks=date,time PNG64:deep.png'
failures = failures + expect('depth=8 and background', ,
  tiloReSize('deep.png', 'deep.jpg', 24, , 'bilinear cover', , 'depth=8 background=white'), '0')
failures = failures + expect('the reason in the answer', ,
  tiloReSize('deep.png', 'deep.jpg', 24, , 'why'), '120 the target''s format stores no images of 64 bpp')
failures = failures + expect('a transparent index flattened into JPEG', ,
  tiloReSize('frames.gif', 'flat.jpg', 20, , , , 'background=white'), '0')
failures = failures + expect('frames into WebP', tiloReSize('frames.gif', 'frames-out.webp', 20, , 'animated'), '0')
call tiloDropFuncs
exit summary(failures)
