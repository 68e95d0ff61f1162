#!/usr/bin/env bash
# Bytes written to the terminal per highlight move: the installer's main menu
# against Debian's `dialog --menu`, measured the same way in the same run.
#
# Each program runs in an 80x25 tmux pane under `script`, which records every
# byte the program writes to the terminal. Once the menu is up, N Down keys are
# sent one at a time (each after the screen settled); the bytes written from
# the first Down to the last, divided by N, are the cost of one move.
#
#   bench/menu_bytes.sh [BUILD_DIR] [N]      (defaults: build, 4: the menus have five items)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
moves=${2:-4}
program="$PWD/$build/bin/install"
for tool in tmux script dialog; do
  command -v "$tool" >/dev/null || { echo "menu_bytes: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "menu_bytes: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
# A tmux server of our own: ending it ends every process the runs started.
socket="$work/tmux.sock"
tmux() { command tmux -S "$socket" "$@"; }
session="menu_bytes"
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

demo/make-disks.sh "$PWD/$build/bin" "$work/set" >/dev/null
disk="$work/set/DISK1"

size() { stat -c %s "$1"; }
settle() {  # waits until the typescript stops growing
  local last=-1 now
  for _ in $(seq 100); do
    sleep 0.15
    now=$(size "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
}

tree_of() {  # a process and all its descendants
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid"); do tree_of "$child"; done
}

# measure NAME LOG COMMAND READY_TEXT [KEYS_BEFORE...]
measure() {
  local name=$1 log=$2 command=$3 ready=$4
  shift 4
  tmux new-session -d -s "$session" -x 80 -y 25 \
    "script -q -f -c $(printf %q "$command") $(printf %q "$log")"
  for _ in $(seq 100); do
    tmux capture-pane -p -t "$session" | grep -q "$ready" && break
    sleep 0.1
  done
  for k in "$@"; do tmux send-keys -t "$session" "$k"; settle "$log"; done
  settle "$log"
  local before after
  before=$(size "$log")
  for _ in $(seq "$moves"); do
    tmux send-keys -t "$session" Down
    settle "$log"
  done
  after=$(size "$log")
  # `script` outlives the pane's hang-up and keeps its child's terminal open:
  # end the whole tree under the pane, then the pane.
  local pids
  pids=$(tree_of "$(tmux display-message -p -t "$session" '#{pane_pid}')")
  tmux kill-session -t "$session"
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null || true
  for _ in $(seq 50); do
    # shellcheck disable=SC2086
    kill -0 $pids 2>/dev/null || break
    sleep 0.1
  done
  awk -v n="$name" -v b="$before" -v a="$after" -v m="$moves" \
    'BEGIN { printf "%-16s %6d bytes for %d moves: %.1f bytes per move\n", n, a - b, m, (a - b) / m }'
}

mkdir -p "$work/c"
measure "install menu" "$work/install.log" \
  "cd $(printf %q "$disk") && HOSTDOS_DRIVES='A=$disk;C=$work/c' HOSTDOS_CWD='A:\\' HOSTDOS_VIDEO=term TERM=xterm-256color $(printf %q "$program")" \
  "Press SPACE" Escape

measure "dialog --menu" "$work/dialog.log" \
  "TERM=xterm-256color dialog --menu 'Select Installation Option' 14 60 5 1 'Full Game Installation (6.28 Mb Disk Space)' 2 'Medium Game Installation (3.77 Mb Disk Space)' 3 'Small Game Installation (2.19 Mb Disk Space)' 10 'Display README.TXT File' 15 'Exit to DOS'" \
  "Select Installation Option"
