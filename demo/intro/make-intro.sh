#!/usr/bin/env bash
# Rebuilds the intro show's files from make_frames.py with the kit's tools:
#   demo/intro/make-intro.sh BUILD_DIR
# writes INTRO.FLI and TITLE.LBM beside this script (SHOW.TXT is kept as is).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:-build}" && pwd)/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_frames.py" "$work"
"$bin/mkfli" -s 4 -o "$here/INTRO.FLI" "$work"/road*.png
"$bin/mklbm" "$work/title.png" "$here/TITLE.LBM"
