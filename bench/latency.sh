#!/usr/bin/env bash
# How soon the game's window answers the mouse, as a player sees it: on a virtual X server of
# 1024x768 (a 640x480 window), the real pointer is moved with XTest between two places across the
# road, 80 times, each after a pause with a random part, and each move is timed until the car's
# pixels at the new place show in the window (read with XShm; bench/latency_probe.cpp). The same
# is measured, in the same run, for two bare SDL loops that read the pointer every 10 ms and draw
# a box where the car would be (bench/bare_pointer.cpp): one showing at 60 Hz slots while other
# things move, one showing right after every read, the floor.
#   bench/latency.sh [BUILD_DIR] [RUNS]
# Prints, for each run, each program's median, 90th percentile and maximum in milliseconds (and
# the moves lost to crashes, measured again), then the game's figures against the every-read
# loop's: the median as a ratio, the maximum as a difference. What the window costs is
# bench/window_cpu.sh's to measure (RAVONIK_CPU_SWEEP=1 there steers all the while).
# Needs Xvfb; builds nothing (ninja -C BUILD_DIR ravonik ravonik_data ravonik-latency-probe
# ravonik-bare-pointer).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-1}
game=$build/bin/ravonik probe=$build/bin/ravonik-latency-probe bare=$build/bin/ravonik-bare-pointer
data=$build/data
for f in "$game" "$probe" "$bare" "$data/RAVONIK.PIC"; do
  [ -e "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

. scripts/lib.sh
. bench/cpu_measure.sh

x_server 1024x768
export SDL_AUDIODRIVER=dummy

# The two places, in the window's pixels (the picture fills the 640x480 window): low on the
# screen, in the slowest gear, apart enough that the car at one is nowhere near the other's box,
# and both clear of every object a round starts with (the car at columns 30 and 180). The car's
# left column for a pointer at column x is (3x + 4) / 8 + 24, its rows 430-474; each box is the
# car's middle there, clear of its outline. Objects that come back at the top at random columns
# still crash the car now and then: the probe measures those moves again.
y=440 from=16 to=416
box() { echo "$((($1 * 3 + 4) / 8 + 24 + 2)),434,31,33"; }
probe_args=(--from "$from,$y" --to "$to,$y" --box-from "$(box "$from")" --box-to "$(box "$to")" --moves 80
  --pause 150 --jitter 100)

# run LABEL WINDOW_NAME COMMAND...: starts the program, measures it and prints its figures line;
# the figures (median p90 max) are left in $work/LABEL.
run() {
  local label=$1 name=$2 dir=$PWD
  shift 2
  [ "$label" = game ] && dir=$data
  (cd "$dir" && exec "$@") >"$work/$label.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local seed=$((RANDOM + 1)) summary
  if ! "$probe" --window "$name" "${probe_args[@]}" --seed "$seed" --start-click >"$work/$label.out" 2>"$work/$label.err"; then
    echo "$label: the probe failed: $(cat "$work/$label.err")" >&2
    kill -TERM "$pid" 2>/dev/null || true
    return 1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  summary=$(tail -1 "$work/$label.out")
  # "moves N lost N median MS p90 MS max MS"
  read -r _ moves _ lost _ median _ p90 _ max <<<"$summary"
  echo "$median $p90 $max" >"$work/$label"
  printf '%-30s median %6.2f  p90 %6.2f  max %6.2f ms  (%s moves, %s lost)\n' "$label" "$median" "$p90" "$max" \
    "$moves" "$lost"
}

for r in $(seq "$runs"); do
  echo "== run $r: pointer move to changed pixels, 80 moves"
  run "bare loop, every read" "bare pointer" "$bare" every-read
  run "bare loop, 60 Hz slots" "bare pointer" "$bare" slots
  run game Ravonik "$game"
  read -r fm _ fx <"$work/bare loop, every read"
  read -r gm _ gx <"$work/game"
  awk -v gm="$gm" -v gx="$gx" -v fm="$fm" -v fx="$fx" 'BEGIN {
    printf "game against the every-read loop: median %.2fx (goal <= 1.25x), max %+.2f ms (goal <= +5 ms)\n",
      gm / fm, gx - fx }'
done
