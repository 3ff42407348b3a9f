#!/usr/bin/env bash
# What the game's window costs on native Wayland beside X through XWayland, both on one nested
# weston (its X11 backend on a virtual X server, pixman: no graphics card): the demo session
# played by `ravonik-replay --window` in a 640x480 window.
#   bench/wayland_cpu.sh [BUILD_DIR] [SECONDS]
# Prints one line per way: CPU time over SECONDS (after three seconds of start-up) as a
# percentage of one core for the game, weston and Xwayland, the game's threads, and the way the
# window shows its picture (RAVONIK_WINDOW_REPORT's line).
# Needs Xvfb, weston and xdotool; the XWayland line needs Xwayland (Debian package xwayland).
# Builds nothing (ninja -C BUILD_DIR ravonik-replay ravonik_data).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-10}
replay=$build/bin/ravonik-replay data=$build/data demo=$PWD/tools/replay/scripts/demo.txt
for f in "$replay" "$data/RAVONIK.PIC"; do
  [ -e "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
for tool in Xvfb weston xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
ways=wayland
if command -v Xwayland >/dev/null; then ways+=" xwayland"; else echo "no Xwayland: native Wayland alone" >&2; fi
. scripts/lib.sh
. bench/cpu_measure.sh

x_server 1300x1000
xdotool mousemove 100 100
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
xwayland_option=()
[[ $ways == *xwayland* ]] && xwayland_option=(--xwayland)
started=0
start_nested_weston measure 1300x1000 "$work/weston.log" "${xwayland_option[@]}" || started=$?
weston=$weston_pid
pids+=("$weston")
[ "$started" -eq 0 ] || { echo "weston did not start: $(tail -3 "$work/weston.log")" >&2; exit 1; }
sleep 1
# weston starts its Xwayland at the first X client; the display it listens on is in its log.
x_display=$(grep -o 'xserver listening on display :[0-9]*' "$work/weston.log" | grep -o ':[0-9]*$' || true)

for way in $ways; do
  if [ "$way" = wayland ]; then
    run=(env -u DISPLAY WAYLAND_DISPLAY=measure SDL_VIDEODRIVER=wayland)
  else
    run=(env -u WAYLAND_DISPLAY DISPLAY="$x_display" SDL_VIDEODRIVER=x11)
  fi
  rm -f "$work/shown"
  "${run[@]}" SDL_AUDIODRIVER=dummy RAVONIK_WINDOW_REPORT="$work/shown" "$replay" --window --data "$data" "$demo" \
    >/dev/null 2>&1 &
  game=$!
  pids+=("$game")
  sleep 3
  kill -0 "$game" 2>/dev/null || { echo "$way: ended early" >&2; exit 1; }
  xwayland=$(pgrep -n -x Xwayland -P "$weston" || true)
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$game/status")
  g0=$(cpu_ticks "$game") w0=$(cpu_ticks "$weston") x0=$(cpu_ticks "$xwayland")
  sleep "$seconds"
  g1=$(cpu_ticks "$game") w1=$(cpu_ticks "$weston") x1=$(cpu_ticks "$xwayland")
  kill -TERM "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  awk -v l="$way" -v g=$((g1 - g0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v hz="$ticks" -v s="$seconds" \
    -v n="$threads" -v shown="$(head -1 "$work/shown" 2>/dev/null)" \
    'BEGIN { f = 100 / hz / s; printf "%-9s game %5.1f %%, weston %5.1f %%, Xwayland %5.1f %% of a core; %2d threads; %s\n", l, g * f, w * f, x * f, n, shown }'
done
