#!/usr/bin/env bash
# How much of a core the game's window costs on a display without a graphics card: the demo
# session played by `ravonik-replay --window` on a virtual X server, beside the bare SDL loop
# (bench/bare_window.cpp) that shows a race frame's rectangles the same way, in the 640x480
# window that a 1024x768 screen gets and in the 1280x960 one of a 1600x1200 screen.
#   scripts/window_cpu.sh [BUILD_DIR] [SECONDS]
# Prints one line per program and screen: CPU time over SECONDS (after two seconds of start-up)
# as a percentage of one core, the most threads seen, and the X server's own share.
# Environment: RAVONIK_BARE_PATHS (default "surface renderer"): the bare loop's ways of showing.
# RAVONIK_CPU_SWEEP=1: the real pointer sweeps to and fro across the game's window all the while
# (build/bin/ravonik-latency-probe --sweep), so that every frame's read finds it moved, as when a
# player steers without pause: the window then answers each frame at once instead of keeping to
# the refresh slots. The game still plays the script.
# Needs Xvfb; builds nothing (ninja -C BUILD_DIR ravonik-replay ravonik-bare-window ravonik_data,
# and ravonik-latency-probe for the sweep).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-10}
paths=${RAVONIK_BARE_PATHS-surface renderer}
replay=$build/bin/ravonik-replay bare=$build/bin/ravonik-bare-window data=$build/data
sweep=${RAVONIK_CPU_SWEEP:-0} probe=$build/bin/ravonik-latency-probe
for f in "$replay" "$data/RAVONIK.PIC" ${paths:+"$bare"} $([ "$sweep" = 1 ] && echo "$probe"); do
  [ -e "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
. scripts/xvfb.sh
. scripts/cpu_measure.sh

# measure LABEL COMMAND...: runs the command on the current display and prints its figures; with
# SWEEP_WINDOW set, the pointer sweeps across the window of that name meanwhile.
measure() {
  local label=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$! threads=0 t sweeper=
  pids+=("$pid")
  if [ -n "${SWEEP_WINDOW:-}" ]; then
    "$probe" --window "$SWEEP_WINDOW" --sweep "$((seconds + 2))" &
    sweeper=$!
    pids+=("$sweeper")
  fi
  sleep 2
  kill -0 "$pid" 2>/dev/null || { echo "$label: ended early" >&2; return 1; }
  local start end xstart xend
  start=$(cpu_ticks "$pid")
  xstart=$(cpu_ticks "$xvfb")
  for _ in $(seq "$((seconds * 4))"); do
    t=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    [ "$t" -gt "$threads" ] && threads=$t
    sleep 0.25
  done
  end=$(cpu_ticks "$pid")
  xend=$(cpu_ticks "$xvfb")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A sweep that lost the window (an X error) leaves a figure of a game nobody steered.
  if [ -n "$sweeper" ] && ! wait "$sweeper"; then
    echo "$label: the pointer sweep failed, so the game was not steered all the while" >&2
    return 1
  fi
  awk -v l="$label" -v c=$((end - start)) -v x=$((xend - xstart)) -v hz="$ticks" -v s="$seconds" -v n="$threads" \
    'BEGIN { printf "%-34s %5.1f %% of a core, %2d threads; X server %5.1f %%\n", l, 100 * c / hz / s, n, 100 * x / hz / s }'
}

for screen in 1024x768 1600x1200; do
  started=0
  start_xvfb "$screen" "$work" || started=$?
  xvfb=$xvfb_pid
  pids+=("$xvfb")
  [ "$started" -eq 0 ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
  echo "== screen $screen"
  if [ "$sweep" = 1 ]; then
    SWEEP_WINDOW=Ravonik measure "game, steered all the while" "$replay" --window --data "$data" \
      tools/replay/scripts/demo.txt
  else
    measure "game (ravonik-replay --window)" "$replay" --window --data "$data" tools/replay/scripts/demo.txt
  fi
  for path in $paths; do
    measure "bare loop, $path" "$bare" "$path"
  done
  kill -TERM "$xvfb"
  wait "$xvfb" 2>/dev/null || true
done
