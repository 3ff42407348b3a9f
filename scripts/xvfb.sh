# Sourced by the shell scripts that need a virtual X server: the one way they start one.
#   start_xvfb SIZE DIR   an Xvfb of our own with a WIDTHxHEIGHT screen of 24 bits, on the first
#                         free display number (-displayfd: the server writes the number it took
#                         once it is ready), no TCP, no reset when its last client leaves; its log
#                         is DIR/xvfb.log. Sets xvfb_pid at once and, once the server is ready,
#                         exports DISPLAY for the programs this shell starts (SDL_VIDEODRIVER=x11,
#                         WAYLAND_DISPLAY unset). Returns 1 when it is not ready within 10 s.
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
