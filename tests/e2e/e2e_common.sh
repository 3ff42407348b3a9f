# Sourced by the end-to-end scripts, which define fail(): the parts they share.
#   skip WHY                 exit status 77, the test skipped
#   enter_work_copy DATA     a temporary folder holding a copy of the game's data folder becomes
#                            the current one; it goes, with every process listed in `pids`, at exit
#   start_x_server SIZE      a virtual X server of our own (WIDTHxHEIGHT), on a free display
#                            number, for this shell and the programs it starts; sets xvfb_pid
#   start_game GAME          starts the game, with no terminal, its output in the files out and
#                            err; sets game_pid and, once its window is up, window
#   console_is_banner        standard error (the file err) holds the quit banner alone

skip() {
  echo "SKIP: $*"
  exit 77
}

enter_work_copy() {
  [ -f "$1/RAVONIK.PIC" ] || skip "no game data in $1 (build the ravonik_data target first)"
  work=$(mktemp -d)
  pids=()
  trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
  cp "$1"/* "$work"/
  cd "$work" || exit 1
}

start_x_server() {
  command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
  # The server reports its display number once it is ready.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>display 2>xvfb.log &
  xvfb_pid=$!
  pids+=($xvfb_pid)
  for _ in $(seq 100); do
    [ -s display ] && break
    sleep 0.1
  done
  [ -s display ] || fail "Xvfb did not start: $(cat xvfb.log)"
  export DISPLAY=":$(head -1 display)" SDL_VIDEODRIVER=x11
  unset WAYLAND_DISPLAY
}

start_game() {
  setsid "$1" </dev/null >out 2>err &
  game_pid=$!
  pids+=($game_pid)
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Ravonik$' 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no window titled Ravonik appeared"
}

# The quit banner: an empty line, the version line, a credit line and an empty line, in CR LF.
console_is_banner() {
  local text re=$'^\r\nRavonik  Version 2\\.1\r\n[^\r\n]+\r\n\r\n$'
  text=$(cat err; echo x)  # keeps the trailing line ends
  [[ "${text%x}" =~ $re ]]
}
