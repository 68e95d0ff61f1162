#!/usr/bin/env bash
# Writes the files of the demo game that the installer's closing step picks
# from: the sound-driver and music variants (b speaker, a AdLib/SoundBlaster,
# r Roland), the preference files per processor, the start batch files per
# installation size, and the film file that marks a medium installation.
# Each file says which one it is, so a test can see what was copied where.
#   demo/make-game-files.sh [GAME_DIR]   (default: demo/game)
set -euo pipefail
game=${1:-"$(cd "$(dirname "$0")" && pwd)/game"}

crlf() { printf '%s\r\n' "$@"; }
declare -A device=([b]="P.C Speaker" [a]="AdLib and SoundBlaster" [r]="Roland MT-32/LAPC-1")
for v in b a r; do
  crlf "VELORA TRACKSTAR sound driver, variant $v (${device[$v]})" > "$game/${v}sound.bin"
  crlf "VELORA TRACKSTAR intro music, variant $v (${device[$v]})" > "$game/${v}intro.bin"
  crlf "VELORA TRACKSTAR in-game music, variant $v (${device[$v]})" > "$game/${v}ingame.bin"
  crlf "VELORA TRACKSTAR credits music, variant $v (${device[$v]})" > "$game/${v}credit.bin"
done
for cpu in 286 386 486; do
  crlf "; VELORA TRACKSTAR preferences for an 80$cpu" "DETAIL=$((cpu / 100))" > "$game/vrprefs.$cpu"
done
crlf "@echo off" "rem VELORA TRACKSTAR start file, full installation" "vr full" > "$game/full.bat"
crlf "@echo off" "rem VELORA TRACKSTAR start file, medium installation" "vr med" > "$game/med.bat"
crlf "@echo off" "rem VELORA TRACKSTAR start file, small installation" "vr small" > "$game/small.bat"
crlf "VELORA TRACKSTAR film sequence 01: the crash" > "$game/crash01.dat"
