#!/bin/sh
# parallel-thumbnails.sh: thumbnails of every file in a directory, one REXX process per file on
# every core, or over several machines: GNU parallel (Debian's `parallel`) runs
# thumbnails.rexx once for each file, so as many files are decoded at a time as there are cores.
#
# Usage: parallel-thumbnails.sh source-dir target-dir [size [sshlogins]]
#   size       the largest width and height of a thumbnail in pels (default 160)
#   sshlogins  GNU parallel's --sshlogin list, for example '8/alpha,8/beta,:' (8 jobs on each of
#              alpha and beta, and ':' this machine with one job per core). Every machine needs
#              regina and the vesmarin package installed; the images go to the machines and the
#              thumbnails come back by rsync over ssh. Over machines the thumbnails are PNG, so
#              that each one's name is known before it is made (parallel fetches it by name);
#              on this machine alone they are JPEG, or PNG where a JPEG cannot store the image.
# Every output line of thumbnails.rexx is printed; the exit status is the number of files that
# failed (0: every image done). Names must not contain blanks (thumbnails.rexx reads its
# arguments as words).
set -eu
[ $# -ge 2 ] || { sed -n '6,16s/^# \{0,1\}//p' "$0" >&2; exit 2; }
source_dir=$1 target_dir=$2 size=${3:-160} logins=${4:-}
procedure=$(cd "$(dirname "$0")" && pwd)/thumbnails.rexx
mkdir -p "$target_dir"

if [ -z "$logins" ]; then
  find "$source_dir" -maxdepth 1 -type f -print0 |
    parallel -0 regina "$procedure" {} "$target_dir" "$size"
else
  # The images are named by absolute paths, so each lands at the same path on the remote machine;
  # the thumbnails are made in a fresh work directory there (--workdir ...) and come back into
  # target-dir; --cleanup removes both from the remote machine.
  source_abs=$(cd "$source_dir" && pwd)
  cd "$target_dir"
  find "$source_abs" -maxdepth 1 -type f -print0 |
    parallel -0 --sshlogin "$logins" --workdir ... --basefile "$procedure" \
      --transferfile {} --return {/.}.png --cleanup \
      regina "$procedure" {} . "$size" png
fi
