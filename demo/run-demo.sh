#!/usr/bin/env bash
# Runs the installer on the demo disk set in this terminal.
#   demo/run-demo.sh BUILD_DIR [install|update]
# The disk set is built from demo/game with mkdisks into BUILD_DIR/demo-set.
# Drive A: is a disk changer holding its disks (F12 turns to the next one;
# the installer starts from disk 1, as from a floppy); drive C: is
# BUILD_DIR/demo-c, emptied at the start of each run and kept afterwards, so
# the installed game's intro can be played (sh VR.EXE in its folder).
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [install|update]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
edition=${2:-install}

set_dir="$build/demo-set"
"$here/make-disks.sh" "$build/bin" "$set_dir" >/dev/null
hard_disk="$build/demo-c"
status=0
"$here/run-set.sh" "$set_dir" "$hard_disk" "$edition" || status=$?
vr=$(find "$hard_disk" -type f -name VR.EXE | sort | head -n 1)
if [ -n "$vr" ]; then
  echo "To play the installed intro (any key ends it):"
  echo "  INTROPLAY=$build/bin/introplay sh $vr"
fi
exit "$status"
