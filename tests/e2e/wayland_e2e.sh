#!/bin/bash
# Runs the real game, or the replay tool's window, on native Wayland: SDL's Wayland driver on a
# nested weston of the test's own (wayland_common.sh), in a copy of the data folder. One of:
#   right-click     the game shows its title in a 640x480 window, pixel for pixel the title screen
#                   the in-memory backend draws from the same data; a right click gives the quit
#                   banner and status 0
#   fullscreen      F11 gives the picture at twice its size over the whole output between black
#                   bars, F11 again the 640x480 window, Alt+Enter full screen again, and a right
#                   click on it quits
#   race            a game recorded with the real pointer: a left click starts a race, the pointer
#                   at the top of the picture gives the fifth gear, at the bottom the first, a
#                   right hold quits; the recording, replayed headless, plays that race
#   demo            the demo script in a window gives the very trace it gives headless
#   compositor-lost weston ends mid-race: within a second the replay ends with status 1 and one
#                   line naming the Wayland display, its trace a start of the headless trace in
#                   whole lines
# Pointer and keys come from xdotool on the X server weston runs on. Exit status 77 means skipped
# (no game data, no Xvfb, weston or xdotool; under RAVONIK_REQUIRE_TOOLS=1, a failure).
set -u
mode=$1 game=$2 replay=$3 picture=$4 title_screen=$5 demo=$6 data=$7
. "$(dirname "$0")/e2e_common.sh"
. "$(dirname "$0")/wayland_common.sh"

fail() {
  echo "FAIL ($mode): $*"
  for file in out err; do
    echo "--- $file:"
    od -c "$file" 2>/dev/null | head -20
  done
  exit 1
}

enter_work_copy "$data"
"$title_screen" . title.rgb || fail "the in-memory backend did not draw the title screen"
start_weston 1300x1000
# Sound is not what these tests look at, and no sound server of the machine's is reached.
export SDL_AUDIODRIVER=dummy
# Under the sanitizers, the window's process is not leak-checked here: the Wayland side's
# libraries (the window frame's, fontconfig, some unloaded before the end) leave allocations
# behind that a suppression by library cannot reach. The game's own code is leak-checked by the
# tests on X and in-process; every other sanitizer check stays on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Waits until the title is shown at its own size somewhere on weston's desktop; sets left and top,
# its top left corner there (the same point on the X screen).
wait_for_title() {
  local at
  for _ in $(seq 150); do
    if at=$(find_picture title.rgb 1 2>/dev/null); then
      read -r left top <<<"$at"
      return 0
    fi
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its title showed"
    sleep 0.1
  done
  fail "weston's output does not show the title: $(find_picture title.rgb 1 2>&1); $(compositor_state)"
}

# Holds the right button on the picture, as a person's click, until the program ends; three
# clicks at most, for a machine so busy that the game missed one.
right_click_on() {
  for _ in 1 2 3; do
    xdotool mousemove "$1" "$2" mousedown 3 sleep 0.05 mouseup 3
    for _ in $(seq 30); do
      kill -0 "$game_pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
}

lines() { { wc -l <"$1"; } 2>/dev/null || echo 0; }

expect_quit_with_banner() {
  wait_for_game 15
  [ "$status" -eq 0 ] || fail "status $status, expected 0; $(compositor_state)"
  console_is_banner || fail "the console does not hold the quit banner alone"
}

case "$mode" in
  right-click)
    start_on_wayland "$game"
    wait_for_title
    right_click_on $((left + 320)) $((top + 240))
    expect_quit_with_banner
    ;;
  fullscreen)
    start_on_wayland "$game"
    wait_for_title
    # The output is 1300x1000: twice 640x480 with 10 px of black at the sides, 20 above and below.
    full_screen() { "$picture" compare "$weston_window" title.rgb 2 10 20; }
    windowed() { find_picture title.rgb 1; }
    # Keys go to the window weston has focused: the game's, which it focused when it appeared,
    # once the pointer is over weston's output.
    xdotool mousemove $((left + 320)) $((top + 240))
    xdotool key F11
    until_true 5 full_screen || fail "F11 did not give the picture at twice its size on the whole output: $(full_screen)"
    xdotool key F11
    until_true 5 windowed || fail "F11 again did not give back the 640x480 window: $(windowed)"
    xdotool key alt+Return
    until_true 5 full_screen || fail "Alt+Enter did not give full screen: $(full_screen)"
    right_click_on 650 500
    expect_quit_with_banner
    ;;
  race)
    start_on_wayland "$replay" --data . --record recording.txt
    wait_for_title
    # A person's click, 100 ms long, on the picture starts a race; then the pointer goes up (the
    # fastest gear) and stays, then down and to the left (the slowest). The race sets the pointer's
    # place when it starts, and SDL 2.26 on Wayland, which cannot move the real pointer, follows
    # the pointer's moves from that place on (its warp emulation, through relative motion): so
    # the moves go as far as weston's output allows, to its top and then its bottom.
    xdotool mousemove $((left + 320)) $((top + 300)) sleep 0.3 mousedown 1 sleep 0.1 mouseup 1 sleep 0.5
    xdotool mousemove $((left + 320)) 0 sleep 1.5
    xdotool mousemove $((left + 100)) 999 sleep 1.5
    xdotool mousedown 3
    wait_for_game 15
    xdotool mouseup 3
    [ "$status" -eq 0 ] || fail "status $status, expected 0; $(compositor_state)"
    console_is_banner || fail "the console does not hold the quit banner alone"
    # The buttons reached the game through weston, and so did the pointer's moves: the race,
    # replayed headless from the recording, went through the fastest and the slowest gear.
    for button in L R; do
      grep -Eq "^mouse [0-9]+ [0-9]+ $button\$" recording.txt || fail "no mouse read with the button $button held"
    done
    "$replay" --data . --trace replayed.jsonl recording.txt >/dev/null 2>replayed.err ||
      fail "the recording does not replay headless: $(cat replayed.err)"
    for gear in 5 1; do
      grep -q "\"Gear\": $gear, .*\"next\": \"RaceFrame\"" replayed.jsonl ||
        fail "the replayed race has no frame in gear $gear"
    done
    ;;
  demo | compositor-lost)
    "$replay" --data . --trace headless.jsonl "$demo" >/dev/null 2>headless.err ||
      fail "the demo does not play headless: $(cat headless.err)"
    start_on_wayland "$replay" --data . --window --trace window.jsonl "$demo"
    if [ "$mode" = demo ]; then
      # The demo plays at the game's pace: about 45 s.
      wait_for_game 120
      [ "$status" -eq 0 ] || fail "status $status, expected 0; $(compositor_state)"
      console_is_banner || fail "the console does not hold the quit banner alone"
      cmp -s window.jsonl headless.jsonl ||
        fail "the trace in the window differs from the headless one: $(cmp window.jsonl headless.jsonl 2>&1)"
    else
      # Well into the first game's race, weston ends; the time runs from its end.
      for _ in $(seq 600); do
        [ "$(lines window.jsonl)" -ge 150 ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "the replay ended before its race"
        sleep 0.05
      done
      [ "$(lines window.jsonl)" -ge 150 ] || fail "the trace holds $(lines window.jsonl) lines after 30 s"
      kill -TERM "$weston_pid"
      wait "$weston_pid" 2>/dev/null
      lost_at=$(date +%s%N)
      while kill -0 "$game_pid" 2>/dev/null && [ $(($(date +%s%N) - lost_at)) -lt 15000000000 ]; do
        sleep 0.01
      done
      took_ms=$((($(date +%s%N) - lost_at) / 1000000))
      wait_for_game 1
      [ "$took_ms" -lt 1000 ] || fail "the replay ended $took_ms ms after weston, expected within a second"
      [ "$status" -eq 1 ] || fail "status $status, expected 1"
      [ "$(cat err; echo x)" = "lost the window: the connection to the Wayland display ravonik-test is broken"$'\n'x ] ||
        fail "standard error is not the line of the lost display alone"
      size=$(stat -c %s window.jsonl)
      [ "$(lines window.jsonl)" -lt "$(lines headless.jsonl)" ] || fail "the trace holds the whole session"
      [ "$(tail -c 1 window.jsonl | od -An -c | tr -d ' ')" = '\n' ] || fail "the trace ends inside a line"
      cmp -s -n "$size" window.jsonl headless.jsonl ||
        fail "the trace is not a start of the headless one: $(cmp -n "$size" window.jsonl headless.jsonl 2>&1)"
      echo "the replay ended $took_ms ms after weston, its trace $(lines window.jsonl) of $(lines headless.jsonl) lines"
    fi
    ;;
  *)
    fail "unknown mode"
    ;;
esac
[ -s out ] && fail "standard output is not empty"
echo "PASS ($mode)"
exit 0
