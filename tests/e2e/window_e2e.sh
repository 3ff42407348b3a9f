#!/bin/bash
# Runs the real game in a window on a virtual X server of its own, in a copy of the data folder,
# and checks one way of ending it:
#   right-click  the title appears; a right click gives the quit banner and status 0
#   close        the window's close button (WM_DELETE_WINDOW) gives the banner and status 0
#   sigterm      SIGTERM gives "^C" and status 255
#   sigint       SIGINT gives "^C" and status 255
#   no-display   with no display at all, the mode message on standard output and status 1
#   tone         a race's engine tone, written by SDL's disk audio driver, checked by audio_check
#   display-lost the X server ends at the title: one line of the game's on standard error, status 1
# The game runs without a controlling terminal (setsid), so its text console is standard error.
# Exit status 77 means skipped (no game data, no Xvfb or xdotool).
set -u
mode=$1 game=$2 closer=$3 brightness=$4 audio_check=$5 data=$6
. "$(dirname "$0")/e2e_common.sh"

show() {
  echo "--- standard output:"
  od -c out | head -20
  echo "--- standard error:"
  od -c err | head -20
}
fail() {
  echo "FAIL ($mode): $*"
  show
  exit 1
}

enter_work_copy "$data"

if [ "$mode" = no-display ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER setsid "$game" </dev/null >out 2>err
  status=$?
  [ "$status" -eq 1 ] || fail "status $status, expected 1"
  [ "$(od -An -c out | tr -s ' ')" = "$(printf 'Mode not supported on this card.\r\n' | od -An -c | tr -s ' ')" ] ||
    fail "standard output is not the mode message alone"
  echo "PASS ($mode)"
  exit 0
fi

command -v xdotool >/dev/null || skip "xdotool is not installed"
start_x_server 1280x1024

if [ "$mode" = tone ]; then
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
fi
start_game "$game"


# The title picture fills the right half of the screen: wait until the window shows it.
title_shown() {
  awk -v m="$("$brightness" "$window")" 'BEGIN { exit !(m > 0.1) }'
}

wait_for_title() {
  for _ in $(seq 100); do
    title_shown && break
    sleep 0.1
  done
  title_shown || fail "the title picture did not appear in the window"
}

case "$mode" in
  right-click)
    wait_for_title
    right_click_to_quit
    wait_for_game 15
    [ "$status" -eq 0 ] || fail "status $status, expected 0"
    console_is_banner || fail "the console does not hold the quit banner alone"
    ;;
  close)
    sleep 0.5
    "$closer" "$window" || fail "could not send WM_DELETE_WINDOW"
    wait_for_game 15
    [ "$status" -eq 0 ] || fail "status $status, expected 0"
    console_is_banner || fail "the console does not hold the quit banner alone"
    ;;
  sigterm | sigint)
    sleep 0.5
    kill "-${mode#sig}" "$game_pid"
    wait_for_game 15
    [ "$status" -eq 255 ] || fail "status $status, expected 255"
    [ "$(od -An -c err | tr -s ' ')" = "$(printf '^C\r\n' | od -An -c | tr -s ' ')" ] ||
      fail "the console does not hold ^C and a line end alone"
    ;;
  display-lost)
    wait_for_title
    kill -TERM "$xvfb_pid"
    wait_for_game 15
    [ "$status" -eq 1 ] || fail "status $status, expected 1"
    [ "$(cat err; echo x)" = "lost the window: the connection to the X display $DISPLAY is broken"$'\n'x ] ||
      fail "standard error is not the line of the lost display alone"
    ;;
  tone)
    wait_for_title
    sleep 0.5
    # A person's click, 100 ms long, starts a race: the new panel's moment lets the button rise
    # before the race's first button test.
    xdotool mousemove --window "$window" 200 400 mousedown 1 sleep 0.1 mouseup 1 sleep 1
    # The mouse stays still (gear 1); after a while the right button is held until the game ends.
    sleep 2
    xdotool mousedown 3
    wait_for_game 15
    xdotool mouseup 3
    [ "$status" -eq 0 ] || fail "status $status, expected 0"
    "$audio_check" audio.raw || fail "the engine tone is not right"
    ;;
  *)
    fail "unknown mode"
    ;;
esac
[ -s out ] && fail "standard output is not empty"
echo "PASS ($mode)"
exit 0
