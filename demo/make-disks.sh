#!/usr/bin/env bash
# Builds the demo disk set from the demo game tree with mkdisks.
#   demo/make-disks.sh BIN_DIR OUTPUT [DATA_ON_DISK_1]
# BIN_DIR holds mkdisks, riverer, install and update. The disks are made just
# large enough for disk 1 to hold its programs, README files and index plus
# DATA_ON_DISK_1 bytes of game data (default 16384), so the rest of the data
# goes to disk 2 and the installation asks for it.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BIN_DIR OUTPUT [DATA_ON_DISK_1]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
output=$2
room=${3:-16384}
game="$here/game"

size_of() { stat -c %s "$1"; }
first=0
for program in riverer install update; do
  [ -x "$bin/$program" ] || { echo "$0: $bin/$program is not built" >&2; exit 1; }
  first=$((first + $(size_of "$bin/$program")))
done
for readme in "$game"/README.*; do
  [ -f "$readme" ] && first=$((first + $(size_of "$readme")))
done
files=$(find "$game" -type f | wc -l)
first=$((first + 12 + 98 * files))

"$bin/mkdisks" --disk-size $((first + room)) --compress --sizes "$here/game.sizes" \
  --programs "$bin" --name VRACE "$game" "$output"
