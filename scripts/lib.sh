# Sourced by the project's shell scripts, its end-to-end tests and the package's autopkgtest: the
# one way they keep a work folder and the processes they start, and start a virtual X server or a
# nested Wayland compositor.
#   make_work [TEMPLATE]  a temporary folder (mktemp -d [TEMPLATE]) in `work`, an
#                         empty list `pids`, and the one EXIT trap: at exit it runs the script's
#                         own `at_exit` function if it has one, stops every process listed in
#                         `pids` (SIGKILL; `stop_signal` names another signal), waits for each,
#                         and removes the folder
#   start_xvfb SIZE DIR   an Xvfb of our own with a WIDTHxHEIGHT screen of 24 bits, on the first
#                         free display number (-displayfd: the server writes the number it took
#                         once it is ready), no TCP, no reset when its last client leaves; its log
#                         is DIR/xvfb.log. Sets xvfb_pid at once and, once the server is ready,
#                         exports DISPLAY for the programs this shell starts (SDL_VIDEODRIVER=x11,
#                         WAYLAND_DISPLAY unset). Returns 1 when it is not ready within 10 s.
#   start_nested_weston SOCKET SIZE LOG [OPTION...]
#                         a weston of our own on the X server of $DISPLAY (its X11 backend, pixman:
#                         no graphics card) with one WIDTHxHEIGHT output, none of the user's
#                         weston.ini, never blanking, listening on SOCKET in $XDG_RUNTIME_DIR (a
#                         folder only its user may enter, as libwayland demands); its output in
#                         LOG. Sets weston_pid at once; returns 1 when weston ends, or has no
#                         socket within 10 s.

make_work() {
  work=$(mktemp -d "$@") || exit 1
  pids=()
  trap end_work EXIT
}

end_work() {
  local p
  if declare -F at_exit >/dev/null; then at_exit || true; fi
  for p in "${pids[@]}"; do
    if [ -n "$p" ]; then kill -"${stop_signal:-KILL}" "$p" 2>/dev/null || true; fi
  done
  for p in "${pids[@]}"; do
    if [ -n "$p" ]; then wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}

# -noreset: a server resets when its last client leaves and drops a connection that is being set
# up meanwhile; short-lived tools (a window search, a property read) would make it reset just as
# the game connects, which then finds no X server.
start_xvfb() {
  local size=$1 dir=$2
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$dir/display" ] || return 1
  export DISPLAY=":$(head -1 "$dir/display")" SDL_VIDEODRIVER=x11
  unset WAYLAND_DISPLAY
}

# --no-config: none of the user's weston.ini; --idle-time=0: the screen never locks or blanks.
start_nested_weston() {
  local socket=$1 size=$2 log=$3
  shift 3
  weston --backend=x11-backend.so --use-pixman --socket="$socket" --width="${size%x*}" --height="${size#*x}" \
    --no-config --idle-time=0 "$@" >"$log" 2>&1 &
  weston_pid=$!
  local _
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && return 0
    kill -0 "$weston_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
