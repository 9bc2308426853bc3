#!/usr/bin/env bash
# `animated`: every frame of a GIF (and of a WebP animation) into GIF and WebP targets, composed, resized and timed as the
# source shows them, with ImageMagick (-coalesce -resize), Pillow, exiftool and webpmux as the
# references; the frames go one at a time, which the peak memory of a 300-frame GIF shows.
# Arguments: the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone
# (the sanitizer runtime to preload); the memory figures are checked only without it.
set -euo pipefail
regina=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
measured=$([ -z "${VESMARIN_REXX_ENV:-}" ] && echo yes || echo no)
rexx() {
  /usr/bin/time -f %M -o peak env ${VESMARIN_REXX_ENV:-} timeout 120 "$regina" "$here/$1" "${@:2}"
}
resize() { rexx resize_with.rexx "$@"; }
expect() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }

# Three frames of 10, 20 and 30 cs, looping for ever: a red rectangle on a transparent canvas, a
# gradient drawn over part of it, then a blue disc on a cleared canvas (frame 2 disposes to the
# background).
convert -dispose none -delay 10 -size 120x90 xc:none -fill red -draw 'rectangle 0,0 90,60' \
  -delay 20 -page +30+20 -size 60x45 gradient:lime-yellow \
  -dispose background -delay 30 -page +0+0 -size 120x90 xc:none -fill blue \
  -draw 'circle 60,45 60,10' -loop 0 three.gif
# ImageMagick's frames at the target's size, unquantised (32-bit PNG files), are the reference of
# every target; its own GIF of the same frames sets the bar for our GIF ones (gif_bar below).
convert three.gif -coalesce -filter Triangle -resize 60x45 reference.png
convert three.gif -coalesce -filter Triangle -resize 60x45 peer.gif

# The frames of a file as Pillow composes them, as PNG files named after the file.
frames_of() {
  /usr/bin/python3 -c "
import sys
from PIL import Image, ImageSequence
for i, f in enumerate(ImageSequence.Iterator(Image.open(sys.argv[1]))):
    f.convert('RGBA').save(sys.argv[1] + '-%d.png' % i)" "$1"
}
# The PSNR of two images of one size in dB, "inf" when they are equal, over their four channels
# premultiplied by alpha: the colour of a transparent pel counts for nothing, its alpha in full.
psnr() {
  /usr/bin/python3 -c "
import math, sys
from PIL import Image
def premultiplied(name):
    return [(r * a, g * a, b * a, a * 255) for r, g, b, a in Image.open(name).convert('RGBA').getdata()]
a, b = premultiplied(sys.argv[1]), premultiplied(sys.argv[2])
if len(a) != len(b): sys.exit('%s and %s differ in size' % (sys.argv[1], sys.argv[2]))
error = sum((x - y) ** 2 for p, q in zip(a, b) for x, y in zip(p, q)) / (4 * len(a) * 255 ** 2)
print('inf' if error == 0 else '%.2f' % (10 * math.log10(255 ** 2 / error)))" "$1" "$2"
}
psnr_at_least() {  # file, reference, frame, dB ("inf": equal): frame N of each, as PNG files
  local db
  db=$(psnr "$1-$3.png" "$2-$3.png") || fail "frame $3 of $1: no PSNR against $2"
  awk -v db="$db" -v min="$4" 'BEGIN {
    if (db == "inf") exit 0
    exit !(min != "inf" && db ~ /^[0-9.]+$/ && min ~ /^[0-9.]+$/ && db + 0 >= min + 0) }' ||
    fail "frame $3 of $1: $db dB against $2, $4 wanted"
}
# The bar of a GIF target's frame N: ImageMagick's own GIF of the frame less 1 dB, and 24 dB at
# least. No GIF meets the frames themselves (a pel is transparent or opaque, a frame has 256
# colours): ImageMagick's GIF (dithered, its own palette) scores 26.0 to 26.2 dB here, as ours.
frames_of peer.gif
gif_bar() { psnr peer.gif-"$1".png reference-"$1".png | awk '{ print ($1 - 1 > 24) ? $1 - 1 : 24 }'; }

expect "into GIF" "$(resize three.gif three-out.gif 60 bilinear Animated)" 0
expect "GIF frames and delays" "$(identify -format '%T ' three-out.gif)" "10 20 30 "
expect "GIF loop" "$(exiftool -s3 -AnimationIterations three-out.gif)" Infinite
frames_of three-out.gif
for i in 0 1 2; do psnr_at_least three-out.gif reference "$i" "$(gif_bar "$i")"; done

# Lossless WebP frames differ from ImageMagick's by the two filters' rounding alone (60.6 to
# 65.1 dB measured).
expect "into WebP" "$(resize three.gif three-out.webp 60 bilinear animated '|' lossless)" 0
info=$(webpmux -info three-out.webp)
grep -q 'Loop Count : 0' <<<"$info" || fail "WebP loop count: $info"
expect "WebP frames" "$(grep -cE '^ +[0-9]+:' <<<"$info")" 3
expect "WebP delays" "$(awk '/^ +[0-9]+:/ { printf "%s ", $7 }' <<<"$info")" "100 200 300 "
frames_of three-out.webp
for i in 0 1 2; do psnr_at_least three-out.webp reference "$i" 50; done

# The WebP animation is a source in turn: its frames, composed by libwebp, back into a GIF.
expect "WebP into GIF" "$(resize three-out.webp webp-out.gif 60 animated)" 0
expect "... frames and delays" "$(identify -format '%T ' webp-out.gif)" "10 20 30 "
frames_of webp-out.gif
for i in 0 1 2; do psnr_at_least webp-out.gif reference "$i" "$(gif_bar "$i")"; done

# Every disposal at the source's size and without a filter, where composing is all there is:
# exactly ImageMagick's frames, in GIF and in WebP. Frame 1 is restored to frame 0 (disposal 3),
# frame 2's square cleared (2); 0 (none given) and 1 leave their frame for the next.
convert -dispose none -delay 10 -size 30x20 xc:none -fill red -draw 'rectangle 0,0 24,14' \
  -dispose previous -page +5+5 -size 10x10 xc:lime -dispose background -page +15+5 xc:blue \
  -dispose undefined -page +0+0 -size 5x5 xc:yellow -dispose none -page +20+10 -size 10x10 \
  xc:magenta -loop 0 disposals.gif
expect "disposals 1 3 2 0 1" "$(identify -format '%D ' disposals.gif)" "None Previous Background Undefined None "
convert disposals.gif -coalesce disposals.png
for target in disposals-out.gif disposals-out.webp; do
  expect "disposals into $target" "$(resize disposals.gif $target 30 animated '|' lossless)" 0
  frames_of $target
  for i in 0 1 2 3 4; do psnr_at_least $target disposals "$i" inf; done
done

# A WebP animation saved under a GIF's name is read by its first bytes, frames and all.
cp three-out.webp lying.gif
expect "WebP named .gif into GIF" "$(resize lying.gif lying-out.gif 60 animated)" 0
expect "... frames and delays" "$(identify -format '%T ' lying-out.gif)" "10 20 30 "

# The thumbnail controls apply to every frame: `cover` cuts all of them alike, `noenlarge` keeps
# the canvas's size.
expect "cover" "$(resize three.gif cover.gif 30x30 bilinear animated cover crop=entropy)" 0
expect "... every frame cut" "$(identify -format '%w %h %T|' cover.gif)" "30 30 10|30 30 20|30 30 30|"
expect "noenlarge" "$(resize three.gif big.webp 300 bilinear animated noenlarge)" 0
grep -q 'Canvas size: 120 x 90' <<<"$(webpmux -info big.webp)" || fail "noenlarge enlarged the frames"

# A file without its trailer shows the frames it has; a frame cut short answers as the pels of any
# source that cannot be read, and writes nothing.
head -c "$(($(stat -c %s three.gif) - 1))" three.gif > untrailed.gif
expect "no trailer" "$(resize untrailed.gif untrailed-out.gif 60 bilinear animated)" 0
expect "... its frames" "$(identify -format '%T ' untrailed-out.gif)" "10 20 30 "
head -c "$(($(stat -c %s three.gif) * 2 / 3))" three.gif > cut.gif
expect "a cut animation" "$(resize cut.gif cut-out.gif 60 bilinear animated)" 30
[ ! -e cut-out.gif ] || fail "a target was written from a cut animation"

# A screen of 64 Mpel that two frames of one pel each claim: beyond the bound of an animation's
# canvas, refused before anything is allocated.
/usr/bin/python3 -c "
import struct, sys
frame = b'\x2c' + struct.pack('<HHHH', 0, 0, 1, 1) + b'\x80' + b'\x00\x00\x00\xff\xff\xff' + b'\x02\x02\x44\x01\x00'
sys.stdout.buffer.write(b'GIF89a' + struct.pack('<HH', 8000, 8000) + b'\x00\x00\x00' + frame * 2 + b'\x3b')" > claim.gif
expect "a claimed screen" "$(resize claim.gif claim-out.gif 10 animated)" 11
[ "$measured" = no ] || [ "$(cat peak)" -lt $((64 * 1024)) ] || fail "the claimed screen took $(($(cat peak) / 1024)) MiB"

# A target that holds one image gets frame 0, and a static source its one image, as without the
# word; a filtered static image into GIF still has too many colours.
for target in png jpg; do
  expect "into $target without the word" "$(resize three.gif plain.$target 60 bilinear)" 0
  expect "into $target" "$(resize three.gif word.$target 60 bilinear animated)" 0
  cmp -s plain.$target word.$target || fail "animated changed the $target target"
done
convert -size 40x30 gradient:red-blue still.gif
expect "static GIF, nearest" "$(resize still.gif still-out.gif 20 animated)" 0
expect "static GIF without the word" "$(resize still.gif still-plain.gif 20)" 0
cmp -s still-out.gif still-plain.gif || fail "animated changed a static GIF"
expect "static GIF, filtered" "$(resize still.gif still-out.gif 20 bilinear animated)" 120

# 300 frames of 1000 x 800 pels: 3.2 MB a frame at 32 bpp, 960 MB if they were all held.
/usr/bin/python3 -c "
from PIL import Image
frames = [Image.new('P', (1000, 800), i % 200) for i in range(300)]
for f in frames: f.putpalette([c for i in range(256) for c in (i, 255 - i, (7 * i) % 256)])
frames[0].save('long.gif', save_all=True, append_images=frames[1:], duration=40, loop=0)"
expect "one frame of 300" "$(resize long.gif nothing.png 10)" 0
baseline=$(cat peak)
expect "300 frames" "$(resize long.gif long-out.gif 500 bilinear animated)" 0
expect "300 frames written" "$(identify -format '%T\n' long-out.gif | wc -l)" 300
frame_kib=$((1000 * 800 * 4 / 1024))
if [ "$measured" = yes ]; then
  used=$(($(cat peak) - baseline))
  [ "$used" -lt $((4 * frame_kib + 32 * 1024)) ] ||
    fail "300 frames took $((used / 1024)) MiB beyond the one-image call"
fi
echo "all checks passed"
