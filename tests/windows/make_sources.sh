#!/usr/bin/env bash
# Adds to the sources of tests/resize/make_sources.sh in directory $1 those of the Windows
# comparison (tests/windows/formats_set.rexx): a file of every other format the package reads,
# made by other programs than ours; $2 is examples/sample.jpg.
set -euo pipefail
sample=$(realpath "$2")
cd "$1"
cp "$sample" sample.jpg
convert plasma.png plasma.tif
convert plasma.png plasma.tga
convert plasma.png plasma.ppm
convert bw.bmp bw.pbm
cwebp -quiet -q 80 plasma.png -o plasma.webp
heif-enc -q 60 phone.png -o phone.heic >/dev/null
convert photo.jpg -resize 64x48 -colorspace CMYK cmyk.jpg
convert photo.jpg -resize 64x48 -colorspace CMYK cmyk.tif
# Three frames with their own delays, as GIF and as animated WebP.
convert -delay 10 -size 32x24 xc:red xc:lime xc:blue -loop 0 animated.gif
gif2webp -quiet animated.gif -o animated.webp
# A photo that records a quarter turn, with its Exif and an XMP packet.
convert photo.jpg -resize 64x48 oriented.jpg
exiftool -q -overwrite_original -n -Orientation=6 -Make=Vesmarin -XMP-dc:Title=turned \
  -GPSLatitude=48.1 -GPSLatitudeRef=N oriented.jpg
