#!/usr/bin/env bash
# How much of a core the game's window costs on a display without a graphics card, against its
# floor: the demo session played by `ravonik-replay --window` on a virtual X server, beside the
# bare SDL loop (bench/bare_window.cpp) that does what the game's window must do in a race (wakes
# every 10 ms, reads its events, keeps a 48 kHz mono sound device with 5 ms buffers fed, shows a
# race frame's rectangles through the window's own pixels), in the 640x480 window that a 1024x768
# screen gets and in the 1280x960 one of a 1600x1200 screen. Both sound through a PulseAudio
# server of the script's own with a null sink, as on a desktop with no sound card.
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS] [RUNS]
# Each run measures the game, then the floor, for SECONDS each (default 20, after two seconds of
# start-up); RUNS runs (default 3) alternate so that what else the machine does weighs on both
# alike. Prints a line per program and run: CPU time as a percentage of one core, the most
# threads seen, and the X and sound servers' shares; then per screen the medians and the median of
# the runs' ratios, game / floor, against the budget, 1.5. Exits with status 1 when a screen's
# median ratio is over its budget.
# Not steered (the default), the floor shows at 60 Hz, as a window whose pointer is still keeps to
# the refresh. RAVONIK_CPU_SWEEP=1: the real pointer sweeps to and fro across the game's window
# (and the floor's) all the while, moving every 5 ms (build/bin/ravonik-latency-probe --sweep), as
# when a player steers without a rest and every frame is shown at once; the floor then shows every
# frame, 100 times a second. The game still plays the script.
# RAVONIK_BARE_PATHS (default "surface"): the floor's ways of showing; "renderer" (SDL's renderer
# with one streaming texture) is measured and told beside it, not judged.
# Run it pinned to quiet cores (taskset -c 12-14 bench/window_cpu.sh) on a machine doing little
# else. Needs Xvfb and PulseAudio (Debian's pulseaudio, pulseaudio-utils); builds nothing (ninja -C
# BUILD_DIR ravonik-replay ravonik-bare-window ravonik_data ravonik-latency-probe).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
runs=${3:-3}
budget=1.5
paths=${RAVONIK_BARE_PATHS-surface}
replay=$build/bin/ravonik-replay bare=$build/bin/ravonik-bare-window data=$build/data
sweep=${RAVONIK_CPU_SWEEP:-0} probe=$build/bin/ravonik-latency-probe
for f in "$replay" "$data/RAVONIK.PIC" "$bare" $([ "$sweep" = 1 ] && echo "$probe"); do
  [ -e "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
for tool in Xvfb pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
. scripts/lib.sh
. bench/cpu_measure.sh

if [ "$sweep" = 1 ]; then
  hertz=100 mode="steered all the while" game_label="game, steered all the while"
else
  hertz=60 mode="not steered" game_label="game (ravonik-replay --window)"
fi

# The sound server: a runtime folder of its own, a null sink at the device's rate, and SDL sent
# to it.
export XDG_RUNTIME_DIR=$work/runtime SDL_AUDIODRIVER=pulseaudio
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_SINK
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-null-sink sink_name=rec rate=48000 channels=1" -L module-native-protocol-unix 2>"$work/pulse.log" &
pulse=$!
pids+=("$pulse")
for _ in $(seq 100); do
  pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]rec[[:space:]]' && break
  kill -0 "$pulse" 2>/dev/null || break
  sleep 0.1
done
pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]rec[[:space:]]' ||
  { echo "PulseAudio did not start: $(tail -5 "$work/pulse.log")" >&2; exit 1; }

# measure LABEL WINDOW COMMAND...: runs the command on the current display, prints its figures and
# leaves its share of a core, in percent, in $share; with SWEEP set, the pointer sweeps across
# the window of that name meanwhile.
measure() {
  local label=$1 window=$2
  shift 2
  "$@" >"$work/program.log" 2>&1 &
  local pid=$! threads=0 t sweeper=
  pids+=("$pid")
  if [ "$sweep" = 1 ]; then
    "$probe" --window "$window" --sweep "$((seconds + 2))" &
    sweeper=$!
    pids+=("$sweeper")
  fi
  sleep 2
  kill -0 "$pid" 2>/dev/null || { echo "$label: ended early: $(tail -3 "$work/program.log")" >&2; return 1; }
  local start end xstart xend pstart pend
  start=$(cpu_ticks "$pid") xstart=$(cpu_ticks "$xvfb") pstart=$(cpu_ticks "$pulse")
  for _ in $(seq "$((seconds * 4))"); do
    t=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "$t" -gt "$threads" ] && threads=$t
    sleep 0.25
  done
  end=$(cpu_ticks "$pid") xend=$(cpu_ticks "$xvfb") pend=$(cpu_ticks "$pulse")
  kill -0 "$pid" 2>/dev/null || { echo "$label: ended before the measurement did" >&2; return 1; }
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A sweep that lost the window (an X error) leaves a figure of a program nobody steered.
  if [ -n "$sweeper" ] && ! wait "$sweeper"; then
    echo "$label: the pointer sweep failed, so it was not steered all the while" >&2
    return 1
  fi
  share=$(awk -v c=$((end - start)) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * c / hz / s }')
  awk -v l="$label" -v c="$share" -v x=$((xend - xstart)) -v p=$((pend - pstart)) -v hz="$ticks" -v s="$seconds" \
    -v n="$threads" 'BEGIN { printf "  %-40s %5.2f %% of a core, %2d threads; X server %5.2f %%, sound server %5.2f %%\n",
      l, c, n, 100 * x / hz / s, 100 * p / hz / s }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

over=0
for screen in 1024x768 1600x1200; do
  x_server "$screen"
  xvfb=$xvfb_pid
  echo "== screen $screen, $mode: $runs runs of $seconds s; the floor shows at $hertz Hz"
  games=() floors=() ratios=()
  for run in $(seq "$runs"); do
    echo " run $run"
    measure "$game_label" Ravonik "$replay" --window --data "$data" tools/replay/scripts/demo.txt
    games+=("$share")
    for path in $paths; do
      measure "floor: bare loop, $path, $hertz Hz" bare "$bare" "$path" "$hertz"
      [ "$path" = surface ] || continue
      floors+=("$share")
      ratios+=("$(awk -v g="${games[-1]}" -v f="$share" 'BEGIN { printf "%.3f", (f > 0 ? g / f : 99) }')")
    done
  done
  kill -TERM "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  [ ${#floors[@]} -gt 0 ] || continue
  ratio=$(median "${ratios[@]}")
  within=$(printf '%s\n' "${ratios[@]}" | awk -v b="$budget" '$1 <= b { n++ } END { print n + 0 }')
  verdict=within
  awk -v r="$ratio" -v b="$budget" 'BEGIN { exit !(r > b) }' && { verdict="OVER  "; over=$((over + 1)); }
  printf '%s  %s, %s: game / floor median %.2f (runs: %s; %d of %d within), game median %.2f %%, floor median %.2f %%; budget <= %s\n' \
    "$verdict" "$screen" "$mode" "$ratio" "${ratios[*]}" "$within" "${#ratios[@]}" "$(median "${games[@]}")" \
    "$(median "${floors[@]}")" "$budget"
done
if [ "$over" -gt 0 ]; then
  echo "$over budget(s) exceeded"
  exit 1
fi
echo "all budgets met"
