# Sourced after e2e_common.sh by the Wayland end-to-end tests: a Wayland compositor of the test's
# own, and the game on it.
#   start_weston SIZE        a virtual X server of our own (start_x_server SIZE) and on it a nested
#                            weston whose one output, WIDTHxHEIGHT, fills the X screen from its
#                            top left corner, so that a point on the X screen is the same point
#                            on weston's desktop; xdotool's pointer and keys on the X server reach
#                            weston's clients through weston's own seat. Sets weston_pid,
#                            weston_window (weston's output window on the X server) and, for the
#                            programs this shell starts, WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
#                            SDL_VIDEODRIVER=wayland
#   start_on_wayland COMMAND...
#                            starts the command on Wayland alone (no X display to fall back to),
#                            with no terminal, its output in the files out and err; sets game_pid
#   find_picture FILE S      prints where weston's output shows FILE's 640x480 picture exactly at
#                            S times its size (X Y), or fails
#   compositor_state         one line on weston, for a failure's message
#
# Why weston's X11 backend, and not its headless one: a headless weston has no seat (no pointer,
# no keyboard), and SDL 2.26 crashes inside its own SDL_Init on a compositor without a seat, even
# in a ten-line SDL program that only opens a window. That is SDL's fault, not the game's; the X11
# backend takes its seat from the X server it runs on.

start_weston() {
  command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
  command -v xdotool >/dev/null || skip "xdotool is not installed"
  command -v xwininfo >/dev/null || skip "xwininfo is not installed (Debian package x11-utils)"
  start_x_server "$1"
  # The compositor's socket lives in a runtime folder that only its user may enter, as libwayland
  # demands; its name is ours, so that no other compositor on the machine is ever reached.
  export XDG_RUNTIME_DIR=$work/wayland-runtime
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local started=0
  start_nested_weston ravonik-test "$1" weston.log || started=$?
  pids+=($weston_pid)
  weston_window=
  for _ in $(seq 100); do
    if [ $started -ne 0 ] || ! kill -0 "$weston_pid" 2>/dev/null; then break; fi
    weston_window=$(xwininfo -root -children 2>/dev/null | awk '/"Weston Compositor/ { print $1; exit }')
    [ -n "$weston_window" ] && break
    sleep 0.1
  done
  [ -n "$weston_window" ] || fail "weston did not start: $(tail -5 weston.log | tr '\n' ' ')"
  # The pointer waits on the desktop, away from where windows open, as a person's hand does when
  # a program starts. A window that opened under a pointer that had not moved since weston's start
  # was seen to get no pointer events at all until the pointer had left it and come back.
  xdotool mousemove 100 100
  export WAYLAND_DISPLAY=ravonik-test SDL_VIDEODRIVER=wayland
}

start_on_wayland() {
  env -u DISPLAY setsid "$@" </dev/null >out 2>err &
  game_pid=$!
  pids+=($game_pid)
}

find_picture() {
  "$picture" find "$weston_window" "$1" "$2"
}

compositor_state() {
  local state="weston runs"
  kill -0 "$weston_pid" 2>/dev/null || state="weston has ended"
  echo "$state; its log ends: $(tail -3 weston.log | tr '\n' ' ')"
}
