#!/usr/bin/env bash
# Writes a 3840 x 2160 screen-like image, 8-bit RGB, to the file named by the argument (any format
# ImageMagick writes): a desktop colour, two windows with title bars, 106 lines of text, a disc.
set -euo pipefail
args=(-size 3840x2160 xc:'#3b4252' -fill '#eceff4' -draw 'rectangle 200,150 2000,1900'
      -fill '#d8dee9' -draw 'rectangle 2100,300 3700,1200' -fill '#5e81ac'
      -draw 'rectangle 200,150 2000,200' -draw 'rectangle 2100,300 3700,350'
      -fill '#2e3440' -pointsize 22)
for ((i = 0; i < 70; i++)); do
  args+=(-annotate +230+$((250 + 23 * i))
         "$i: The quick brown fox jumps over the lazy dog; int main(void) { return $((i * 37 % 101)); } // pack my box")
done
for ((i = 0; i < 36; i++)); do
  args+=(-annotate +2130+$((390 + 23 * i)) "entry $i  $((i * 7919 % 10007)) bytes  -rw-r--r--  notes-$i.txt")
done
convert "${args[@]}" -fill '#bf616a' -draw 'circle 3000,1700 3000,1900' -depth 8 -type TrueColor "$1"
