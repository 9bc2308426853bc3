#!/usr/bin/env bash
# Writes the source images of the resize procedures into directory $1 with ImageMagick, so that the
# files come from another program than ours. The same pels every time: ImageMagick takes -seed for
# the images after it, so it stands before each plasma.
set -euo pipefail
mkdir -p "$1" && cd "$1"
convert -size 640x480 gradient:red-blue -type TrueColor BMP3:photo.bmp
convert photo.bmp photo.png
convert -size 400x300 -seed 11 plasma:fractal -depth 8 PNG24:plasma.png
convert photo.bmp -quality 92 photo.jpg
convert -size 1000x1 gradient:white-black -type TrueColor BMP3:wide.bmp
convert -size 2x2 xc:white -type TrueColor BMP3:tiny.bmp
convert -size 64x48 pattern:checkerboard -type Bilevel BMP3:bw.bmp
convert -size 64x48 -seed 7 plasma:fractal -colors 14 -type Palette BMP3:pal4.bmp
convert -size 64x48 -seed 7 plasma:fractal -colors 200 -type Palette BMP3:pal8.bmp
convert -size 64x48 gradient:black-white -colorspace Gray -depth 8 -define png:color-type=0 gray8.png
convert -size 64x48 gradient:black-white -colorspace Gray -depth 8 pgm:gray8.pgm
convert -size 64x48 -seed 7 plasma:fractal -alpha set -channel A -evaluate set 60% +channel PNG32:rgba32.png
convert -size 64x48 gradient:red-blue -depth 16 PNG48:rgb48.png
convert -size 64x48 gradient:black-white -colorspace Gray -depth 16 -define png:color-type=0 gray16.png
convert -size 64x48 gradient:red-blue -alpha set -channel A -evaluate set 60% +channel -depth 16 PNG64:rgba64.png
echo "not an image" > notes.txt
head -c 3000 photo.jpg > truncated.jpg
convert -size 64x48 xc:red -fill blue -draw 'rectangle 10,10 30,30' -transparent blue transparent.gif
convert -size 64x48 gradient:red-blue -depth 8 -density 300 -units PixelsPerInch dpi300.png
# A photo as a phone stores it: the sensor's 64 by 48 pels with the instruction to turn them a
# quarter turn (displayed 48 by 64); and a JPEG XL one.
convert -size 64x48 gradient:red-blue -depth 8 PNG24:phone.png
avifenc -s 8 --irot 1 phone.png turned.avif >/dev/null
cjxl phone.png photo.jxl 2>/dev/null
# The thumbnailer's controls: a 320 x 200 picture; one detailed, saturated object off-centre on a
# flat background; alpha that runs from opaque to clear; columns alternately black and white.
convert -size 320x200 -seed 3 plasma:fractal PNG24:plasma320.png
convert -size 600x200 xc:gray50 \( -size 120x120 -seed 5 plasma:fractal -modulate 100,250 \) \
  -geometry +440+40 -composite PNG24:object.png
convert -size 256x192 gradient:red-blue \( -size 192x256 gradient:white-black -rotate 90 \) -alpha off \
  -compose CopyOpacity -composite PNG32:fading.png
convert -size 64x64 xc: -fx 'i%2' -depth 8 PNG24:lines.png
