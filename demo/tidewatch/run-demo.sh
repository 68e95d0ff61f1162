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
case "${2:-install}" in
  install) program=INSTALL.EXE ;;
  update) program=UPDATE.EXE ;;
  *) echo "$0: the edition is install or update" >&2; exit 2 ;;
esac

set_dir="$build/tidewatch-set"
"$here/make-disks.sh" "$build/bin" "$set_dir" >/dev/null
disks=""
for disk in "$set_dir"/DISK*; do
  disks="${disks:+$disks|}$disk"
done
hard_disk="$build/tidewatch-c"
rm -rf "$hard_disk"
mkdir -p "$hard_disk"

export HOSTDOS_DRIVES="A=$disks;C=$hard_disk"
export HOSTDOS_CWD='A:\'
status=0
(cd "$set_dir/DISK1" && "./$program") || status=$?
echo "(${2:-install} ended with status $status; drive C: is $hard_disk:)"
(cd "$hard_disk" && find . -type f | sort | sed 's|^\./|  |')
exit "$status"
