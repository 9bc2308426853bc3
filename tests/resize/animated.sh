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
fail() { echo "FAILED: $*"; exit 1; }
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
# ImageMagick's frames at the target's size: as 32-bit PNG files for the WebP target, and as its
# own GIF, whose transparency is all or nothing as ours must be, for the GIF target.
convert three.gif -coalesce -filter Triangle -resize 60x45 reference.png
convert three.gif -coalesce -filter Triangle -resize 60x45 reference.gif

# The frames of a file as Pillow composes them, as PNG files named after the file.
frames_of() {
  /usr/bin/python3 -c "
import sys
from PIL import Image, ImageSequence
for i, f in enumerate(ImageSequence.Iterator(Image.open(sys.argv[1]))):
    f.convert('RGBA').save(sys.argv[1] + '-%d.png' % i)" "$1"
}
psnr_at_least() {  # file, reference, frame, dB
  local db
  db=$(compare -metric PSNR "$2-$3.png" "$1-$3.png" null: 2>&1 || true)
  awk -v db="$db" -v min="$3" 'BEGIN { exit !(db == "inf" || db + 0 >= min) }' ||
    fail "frame $3 of $1: $db dB against ImageMagick's, $4 wanted"
}

expect "into GIF" "$(resize three.gif three-out.gif 60 bilinear Animated)" 0
expect "GIF frames and delays" "$(identify -format '%T ' three-out.gif)" "10 20 30 "
expect "GIF loop" "$(exiftool -s3 -AnimationIterations three-out.gif)" Infinite
frames_of three-out.gif
frames_of reference.gif
for i in 0 1 2; do psnr_at_least three-out.gif reference.gif "$i" 30; done

expect "into WebP" "$(resize three.gif three-out.webp 60 bilinear animated '|' lossless)" 0
info=$(webpmux -info three-out.webp)
grep -q 'Loop Count : 0' <<<"$info" || fail "WebP loop count: $info"
expect "WebP frames" "$(grep -cE '^ +[0-9]+:' <<<"$info")" 3
expect "WebP delays" "$(awk '/^ +[0-9]+:/ { printf "%s ", $7 }' <<<"$info")" "100 200 300 "
frames_of three-out.webp
for i in 0 1 2; do psnr_at_least three-out.webp reference "$i" 30; done

# The WebP animation is a source in turn: its frames, composed by libwebp, back into a GIF.
expect "WebP into GIF" "$(resize three-out.webp webp-out.gif 60 animated)" 0
expect "... frames and delays" "$(identify -format '%T ' webp-out.gif)" "10 20 30 "
frames_of webp-out.gif
for i in 0 1 2; do psnr_at_least webp-out.gif reference.gif "$i" 30; done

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

# Disposal 3 (restore the canvas to what it was before the frame), at the source's size and
# without a filter, where composing is all there is: exactly ImageMagick's frames.
convert -dispose none -delay 10 -size 30x20 xc:red -dispose previous -delay 10 -page +5+5 \
  -size 10x10 xc:lime -dispose none -delay 10 -page +15+5 -size 10x10 xc:blue -loop 0 restore.gif
convert restore.gif -coalesce restore-reference.gif
frames_of restore-reference.gif
expect "disposal 3" "$(resize restore.gif restore-out.gif 30 animated)" 0
frames_of restore-out.gif
for i in 0 1 2; do psnr_at_least restore-out.gif restore-reference.gif "$i" 99; done

# A file without its trailer shows the frames it has; a frame cut short answers as the pels of any
# source that cannot be read, and writes nothing.
head -c "$(($(stat -c %s three.gif) - 1))" three.gif > untrailed.gif
expect "no trailer" "$(resize untrailed.gif untrailed-out.gif 60 bilinear animated)" 0
expect "... its frames" "$(identify -format '%T ' untrailed-out.gif)" "10 20 30 "
head -c "$(($(stat -c %s three.gif) * 2 / 3))" three.gif > cut.gif
expect "a cut animation" "$(resize cut.gif cut-out.gif 60 bilinear animated)" 30
[ ! -e cut-out.gif ] || fail "a target was written from a cut animation"

# A screen of 64 Mpel that two frames of one pel each claim: refused before anything is allocated.
/usr/bin/python3 -c "
import struct, sys
frame = b'\x2c' + struct.pack('<HHHH', 0, 0, 1, 1) + b'\x80' + b'\x00\x00\x00\xff\xff\xff' + b'\x02\x02\x44\x01\x00'
sys.stdout.buffer.write(b'GIF89a' + struct.pack('<HH', 8000, 8000) + b'\x00\x00\x00' + frame * 2 + b'\x3b')" > claim.gif
expect "a claimed screen" "$(resize claim.gif claim-out.gif 10 animated)" 30
[ "$measured" = no ] || [ "$(cat peak)" -lt $((64 * 1024)) ] || fail "the claimed screen took $(($(cat peak) / 1024)) MiB"

# A target that holds one image gets frame 0, and a static source its one image, as without the
# word; a filtered static image into GIF still has too many colours.
for target in png jpg; do
  resize three.gif plain.$target 60 bilinear >/dev/null
  expect "into $target" "$(resize three.gif word.$target 60 bilinear animated)" 0
  cmp -s plain.$target word.$target || fail "animated changed the $target target"
done
convert -size 40x30 gradient:red-blue still.gif
expect "static GIF, nearest" "$(resize still.gif still-out.gif 20 animated)" 0
resize still.gif still-plain.gif 20 >/dev/null
cmp -s still-out.gif still-plain.gif || fail "animated changed a static GIF"
expect "static GIF, filtered" "$(resize still.gif still-out.gif 20 bilinear animated)" 120

# 300 frames of 1000 x 800 pels: 3.2 MB a frame at 32 bpp, 960 MB if they were all held.
/usr/bin/python3 -c "
from PIL import Image
frames = [Image.new('P', (1000, 800), i % 200) for i in range(300)]
for f in frames: f.putpalette([c for i in range(256) for c in (i, 255 - i, (7 * i) % 256)])
frames[0].save('long.gif', save_all=True, append_images=frames[1:], duration=40, loop=0)"
resize long.gif nothing.png 10 >/dev/null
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
