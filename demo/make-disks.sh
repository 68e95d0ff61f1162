#!/usr/bin/env bash
# Builds the demo disk set from the demo game tree with mkdisks.
#   demo/make-disks.sh BIN_DIR OUTPUT [DATA_ON_DISK_1]
# BIN_DIR holds mkdisks, riverer, install and update, and demo-show/ the
# intro show the build draws. The game as it goes onto the disks is
# OUTPUT/GAME: demo/game with the intro show (script, pictures, tune and the
# FM music driver) beside VR.EXE, which plays it. Disk 1 is made just large
# enough to hold its README files and index (its programs go beside them
# without counting) plus DATA_ON_DISK_1 bytes of game data (default 16384);
# the rest of the data goes to disk 2, of the standard 1,457,664 bytes, and
# the installation asks for it.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BIN_DIR OUTPUT [DATA_ON_DISK_1]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
output=$2
room=${3:-16384}
show="$bin/demo-show"
intro_files="SHOW.TXT PLASMA.FLI RINGS.IMS TITLE.LBM TUNE0.IMF FMMUS.DRV"

size_of() { stat -c %s "$1"; }
first=0
for program in riverer install update; do
  [ -x "$bin/$program" ] || { echo "$0: $bin/$program is not built" >&2; exit 1; }
done
for file in $intro_files; do
  [ -f "$show/$file" ] || { echo "$0: $show/$file is not built" >&2; exit 1; }
done
mkdir -p "$output"
game="$output/GAME"
rm -rf "$game"
cp -Rp "$here/game" "$game"
for file in $intro_files; do
  cp "$show/$file" "$game/$file"
done

for readme in "$game"/README.*; do
  [ -f "$readme" ] && first=$((first + $(size_of "$readme")))
done
files=$(find "$game" -type f | wc -l)
first=$((first + 12 + 98 * files))

"$bin/mkdisks" --first-disk-size $((first + room)) --compress --sizes "$here/game.sizes" \
  --programs "$bin" --name VRACE "$game" "$output"
