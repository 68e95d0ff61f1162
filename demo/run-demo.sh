#!/usr/bin/env bash
# Runs the installer on the demo disk set in this terminal.
#   demo/run-demo.sh BUILD_DIR [update]
# Drive A: is demo/disk1 (the installer starts there, as from a floppy);
# drive C: is a fresh temporary directory, removed afterwards.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [install|update]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
edition=${2:-install}
program="$build/bin/$edition"
if [ ! -x "$program" ]; then
  echo "$0: $program is not built" >&2
  exit 1
fi

hard_disk=$(mktemp -d "${TMPDIR:-/tmp}/kit-demo-c.XXXXXX")
trap 'rm -rf "$hard_disk"' EXIT

export HOSTDOS_DRIVES="A=$here/disk1;C=$hard_disk"
export HOSTDOS_CWD='A:\'
status=0
(cd "$here/disk1" && "$program") || status=$?
echo "($edition ended with status $status; drive C: was $hard_disk)"
exit "$status"
