#!/bin/sh
# in_empty_folder.sh FOLDER COMMAND...: runs the command in FOLDER, emptied first, so that a test
# never finds the files of an earlier run (or of another test) where it expects its own.
set -e
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
exec "$@"
