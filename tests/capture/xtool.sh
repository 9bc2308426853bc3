#!/usr/bin/env bash
# What the capture procedures need to know about the X display, asked of the X tools themselves so
# that the package is checked against an independent reader of the same pels.
#
#   xtool.sh client TITLE          id of the application window with exactly this title
#   xtool.sh frame TITLE           id of the top-level window (the frame) that holds it
#   xtool.sh dump ID|root FILE     what xwd reads from the window (its border included), as FILE
#   xtool.sh crop FILE GEOMETRY OUT  the part WxH+X+Y of FILE (origin upper left) as OUT
#   xtool.sh paste WxH FILE GEOMETRY +X+Y OUT
#                                  a black WxH image with the part GEOMETRY of FILE put at (X, Y)
#   xtool.sh differ A B            the number of pels whose colours differ between two images
#   xtool.sh size FILE             width and height of an image
#   xtool.sh activate TITLE        makes that window the active one
#   xtool.sh retitle ID NEW        gives the window the title NEW (UTF-8)
#   xtool.sh pointer X Y           moves the mouse pointer to (X, Y), origin upper left
# The last three return once the screen has stopped changing (the window manager redraws frames
# when the active window or a title changes).
set -euo pipefail
unset LD_PRELOAD  # the tools run without the sanitizer runtime of the procedure that calls them

# ImageMagick itself, whatever stands in front of it on the PATH.
magick_convert=/usr/bin/convert
magick_compare=/usr/bin/compare
magick_identify=/usr/bin/identify

client() {
  local id
  id=$(xdotool search --name "^$1\$") || true
  if [[ -z $id ]]; then
    echo "xtool.sh: no window titled '$1'" >&2
    exit 1
  fi
  echo "${id%%$'\n'*}"
}

parentOf() { xwininfo -tree -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }

frame() {
  local id=$1 parent
  [[ -n $id ]] || exit 1
  while :; do
    parent=$(parentOf "$id")
    if [[ -z $parent || $parent == 0x0 ]]; then
      echo "xtool.sh: no frame for window $1" >&2
      exit 1
    fi
    if [[ $(parentOf "$parent") == 0x0 ]]; then  # the parent is the root
      printf '%d\n' "$id"
      return
    fi
    id=$parent
  done
}

settle() {
  local before after
  before=$(xwd -silent -root | md5sum)
  for _ in $(seq 50); do
    sleep 0.1
    after=$(xwd -silent -root | md5sum)
    [[ $after == "$before" ]] && return 0
    before=$after
  done
}

case $1 in
  client) client "$2" ;;
  frame) frame "$(client "$2")" ;;
  dump | crop | paste | differ | size) [[ -n ${2:-} ]] || exit 2 ;;&
  dump)
    if [[ $2 == root ]]; then xwd -silent -root; else xwd -silent -id "$2"; fi |
      "$magick_convert" xwd:- "$3"
    ;;
  crop) "$magick_convert" "$2" -crop "$3" +repage "$4" ;;
  paste) "$magick_convert" -size "$2" xc:black \( "$3" -crop "$4" +repage \) -geometry "$5" \
    -composite "$6" ;;
  differ) "$magick_compare" -metric AE "$2" "$3" null: 2>&1 || true ;;
  size) "$magick_identify" -format '%w %h\n' "$2" ;;
  activate) xdotool windowactivate --sync "$(client "$2")" 2>/dev/null && settle ;;
  retitle) xdotool set_window --name "$3" "$2" && settle ;;
  pointer) xdotool mousemove --sync "$2" "$3" && settle ;;
  *)
    echo "xtool.sh: unknown command $1" >&2
    exit 2
    ;;
esac
