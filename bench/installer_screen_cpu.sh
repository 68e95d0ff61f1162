#!/usr/bin/env bash
# How much of a core the installer's screen costs while the copier works:
# a disk set of many files (each one a "Copying" line and progress lines) is
# installed in tmux at 80x25, and the installer's own CPU time during the
# copier run is set against the run's wall time.
#   bench/installer_screen_cpu.sh BUILD_DIR [FILES] [FILE_BYTES]
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [FILES] [FILE_BYTES]}" && pwd)
files=${2:-2000}
bytes=${3:-50000}
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-screen-cpu.XXXXXX")
session="kit_screen_cpu_$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/src/DATA" "$work/c"
for ((i = 0; i < files; i++)); do
  head -c "$bytes" /dev/urandom > "$(printf '%s/src/DATA/F%05d.DAT' "$work" "$i")"
done
echo x > "$work/src/VR.EXE"
"$build/bin/mkdisks" --disk-size 2000000000 --programs "$build/bin" "$work/src" "$work/set" >/dev/null

screen() { tmux capture-pane -p -t "$session"; }
wait_for() { until screen | grep -q "$1"; do sleep 0.05; done; }
tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work/set/DISK1' && HOSTDOS_DRIVES='A=$work/set/DISK1;C=$work/c' HOSTDOS_CWD='A:\\' \
   TERM=xterm-256color ./INSTALL.EXE; sleep 600"
wait_for "Select Installation Option"
tmux send-keys -t "$session" Enter
wait_for "floppy drive"
tmux send-keys -t "$session" Enter
wait_for "Path:"
pid=$(pgrep -f "^./INSTALL.EXE" | head -1)
cpu0=$(awk '{print $1}' "/proc/$pid/schedstat")
t0=$(date +%s%N)
tmux send-keys -t "$session" Enter
wait_for "Progress Report"
until screen | grep -q "SUCCESSFUL\|INCOMPLETE\|DISK SPACE"; do sleep 0.05; done
t1=$(date +%s%N)
cpu1=$(awk '{print $1}' "/proc/$pid/schedstat")
awk -v cpu=$((cpu1 - cpu0)) -v wall=$((t1 - t0)) -v n="$files" 'BEGIN {
  printf "installer CPU %.3f s over a copier run of %.3f s (%d files): %.2f %% of a core\n",
         cpu / 1e9, wall / 1e9, n, 100 * cpu / wall }'
