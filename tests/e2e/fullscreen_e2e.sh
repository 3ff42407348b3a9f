#!/bin/bash
# Full screen in the real game's window, on a virtual 1300x1000 X server of its own with openbox
# as its window manager, in a copy of the data folder:
#   - the game shows its picture the way SHOWN says (RAVONIK_WINDOW_REPORT's line: "renderer
#     opengl", "window surface", ...);
#   - the game starts in a 640x480 window showing the title, pixel for pixel the title screen the
#     in-memory backend draws from the same data;
#   - F11 makes the window cover the screen, the picture twice its size in the middle (10 px of
#     black at the sides, 20 px above and below), every pixel a sharp 2x2 block;
#   - F11 again gives back the 640x480 window with the same picture;
#   - Alt+Enter gives full screen again;
#   - a right click on the full-screen picture quits: the quit banner and status 0.
# Keys are typed into the focused window as a person types them. Exit status 77 means skipped
# (no game data, no Xvfb, openbox or xdotool; under RAVONIK_REQUIRE_TOOLS=1, a failure).
set -u
game=$1 picture=$2 title_screen=$3 shown=$4 data=$5

. "$(dirname "$0")/e2e_common.sh"
fail() {
  echo "FAIL: $*"
  echo "--- standard error:"
  od -c err | head -20
  exit 1
}

enter_work_copy "$data"
"$title_screen" . title.rgb || fail "the in-memory backend did not draw the title screen"
export RAVONIK_WINDOW_REPORT=$work/shown.txt
for tool in openbox xdotool xprop; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
start_x_server 1300x1000

# openbox's own configuration and menus from a folder of ours, none of the user's.
HOME=$work XDG_CONFIG_HOME=$work/config openbox >openbox.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

start_game "$game"

geometry_is() { [ "$("$picture" geometry "$window")" = "$1" ]; }
windowed() {
  local g
  g=$("$picture" geometry "$window") && [ "${g#* * }" = "640 480" ] && "$picture" compare "$window" title.rgb 1 0 0
}
full_screen() { geometry_is "0 0 1300 1000" && "$picture" compare root title.rgb 2 10 20; }
# Types keys into the game's window, focused as a person's click on it would.
press() {
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key "$1"
}
why() { echo "window at $("$picture" geometry "$window"); $("$picture" compare "$1" title.rgb "${@:2}")"; }

[ "$(cat shown.txt 2>/dev/null)" = "$shown" ] ||
  fail "the window shows its picture by \"$(cat shown.txt 2>/dev/null)\", expected \"$shown\""
until_true 10 windowed || fail "the game did not start in a 640x480 window showing the title: $(why "$window" 1 0 0)"

press F11
until_true 5 full_screen || fail "F11 did not give the picture at twice its size on the whole screen: $(why root 2 10 20)"
press F11
until_true 5 windowed || fail "F11 again did not give back the 640x480 window: $(why "$window" 1 0 0)"
press alt+Return
until_true 5 full_screen || fail "Alt+Enter did not give full screen: $(why root 2 10 20)"

# A person's right click in the middle of the picture; a machine so busy that the game missed the
# whole click gets another one.
for _ in 1 2 3; do
  xdotool mousemove 650 500 mousedown 3 sleep 0.05 mouseup 3
  until_true 3 bash -c "! kill -0 $game_pid" && break
done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not quit on a right click"
wait "$game_pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status, expected 0"
console_is_banner || fail "the console does not hold the quit banner alone"
[ -s out ] && fail "standard output is not empty"
echo "PASS"
exit 0
