#!/usr/bin/env bash
# Runs an installer from disk 1 of a disk set in this terminal, as from a
# floppy: the shared part of the demos' run-demo.sh scripts.
#   demo/run-set.sh SET_DIR HARD_DISK install|update
# Drive A: is a disk changer holding the set's DISK* folders (F12 turns to the
# next one); drive C: is HARD_DISK, emptied first and kept afterwards, whose
# files are listed at the end. The installer's exit status is this script's.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 SET_DIR HARD_DISK install|update" >&2
  exit 2
fi
set_dir=$1
hard_disk=$2
edition=$3
case "$edition" in
  install) program=INSTALL.EXE ;;
  update) program=UPDATE.EXE ;;
  *) echo "$0: the edition is install or update" >&2; exit 2 ;;
esac

disks=""
for disk in "$set_dir"/DISK*; do
  disks="${disks:+$disks|}$disk"
done
rm -rf "$hard_disk"
mkdir -p "$hard_disk"

export HOSTDOS_DRIVES="A=$disks;C=$hard_disk"
export HOSTDOS_CWD='A:\'
status=0
(cd "$set_dir/DISK1" && "./$program") || status=$?
echo "($edition ended with status $status; drive C: is $hard_disk:)"
(cd "$hard_disk" && find . -type f | sort | sed 's|^\./|  |')
exit "$status"
