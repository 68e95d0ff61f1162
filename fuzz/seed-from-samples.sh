#!/usr/bin/env bash
# Copies the implode streams of the shared samples into a scratch corpus
# directory for fuzz-explode, at run time (the samples stay outside the
# project). Streams over 64 KB are left out: they slow the fuzzer down and
# add nothing the small ones lack.
#   fuzz/seed-from-samples.sh DIR      (DIR must be outside the work tree)
# KIT_SHARED_DIR overrides where the shared folder is (default: ../shared).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: $0 SCRATCH_CORPUS_DIR}
shared=${KIT_SHARED_DIR:-$(cd "$here/.." && pwd)/shared}
src=$shared/samples/implode
if [ ! -d "$src" ]; then
  echo "no implode samples at $src" >&2
  exit 1
fi
target=$(realpath -m "$dir")
case "$target/" in
  "$here"/*) echo "refusing to write into the work tree: $target" >&2; exit 2 ;;
esac
mkdir -p "$target"
count=0
while IFS= read -r -d '' f; do
  rel=${f#"$src"/}
  cp "$f" "$target/${rel//\//_}"
  count=$((count + 1))
done < <(find "$src" -type f -size -65k \( -name '*.imp' -o -name '*.z' -o -name '*.pk' \
           -o \( -path '*/reference/nodepkware_*' ! -name '*.unpacked' \) \) -print0)
echo "copied $count streams to $target"
