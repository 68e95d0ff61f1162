#!/usr/bin/env bash
# Runs the installer on the second demo game's disk set in this terminal.
#   demo/tidewatch/run-demo.sh BUILD_DIR [install|update]
# The set is built into BUILD_DIR/tidewatch-set (its table INSTALL.TBL on
# disk 1 makes the installer this game's). Drive A: is a disk changer (F12
# turns to the next disk); drive C: is BUILD_DIR/tidewatch-c, emptied at the
# start of each run and kept afterwards.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [install|update]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
set_dir="$build/tidewatch-set"
"$here/make-disks.sh" "$build/bin" "$set_dir" >/dev/null
exec "$here/../run-set.sh" "$set_dir" "$build/tidewatch-c" "${2:-install}"
