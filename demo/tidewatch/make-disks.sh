#!/usr/bin/env bash
# Builds the second demo game's disk set with mkdisks and its game table.
#   demo/tidewatch/make-disks.sh BIN_DIR OUTPUT
# BIN_DIR holds mkdisks, riverer, install and update. The game as it goes
# onto the disks is OUTPUT/GAME: demo/tidewatch/game with its harbour maps,
# made here. The disks are small, so the installation asks for disks 2 and 3.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BIN_DIR OUTPUT" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
output=$2
for program in mkdisks riverer install update; do
  [ -x "$bin/$program" ] || { echo "$0: $bin/$program is not built" >&2; exit 1; }
done
mkdir -p "$output"
game="$output/GAME"
rm -rf "$game"
cp -Rp "$here/game" "$game"
mkdir -p "$game/HARBOR"
for i in 1 2 3; do
  head -c $((20000 * i)) /dev/zero | tr '\0' "$i" > "$game/HARBOR/PIER0$i.MAP"
done
head -c 90000 /dev/zero | tr '\0' 'w' > "$game/HARBOR/WAVES.DAT"

# Disks of 96K: disk 1 holds the README files, the table, the index and a
# little of the game (the programs go beside them without counting), the
# others the rest.
"$bin/mkdisks" --disk-size $((96 * 1024)) --sizes "$here/game.sizes" \
  --table "$here/INSTALL.TBL" --programs "$bin" --name TIDEWATCH "$game" "$output"
