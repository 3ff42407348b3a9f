# Sourced by the end-to-end scripts, which define fail(): the parts they share.
#   skip WHY                 exit status 77, the test skipped, or a failure under
#                            RAVONIK_REQUIRE_TOOLS=1 (../require_tools.sh)
#   enter_work_copy DATA     a temporary folder holding a copy of the game's data folder becomes
#                            the current one; it goes, with every process listed in `pids`, at exit
#                            (make_work, ../../scripts/lib.sh)
#   start_x_server SIZE      a virtual X server of our own (WIDTHxHEIGHT), on a free display
#                            number, for this shell and the programs it starts; sets xvfb_pid
#   start_game GAME          starts the game, with no terminal, its output in the files out and
#                            err; sets game_pid and, once its window is up, window
#   wait_for_game SECONDS    waits that long at most for the game to end; sets `status`
#   right_click_to_quit      right-clicks in the game's window until the game ends, three at most
#   console_is_banner        standard error (the file err) holds the quit banner alone
#   "${urgent[@]}" COMMAND   runs the command at a raised priority, where the test may
#   start_pulse              a PulseAudio server of our own with a null sink `rec`; sets pulse_pid
#   start_recording FILE     records what `rec` plays into FILE; sets recorder_pid
#   stop_recording           stops the recorder so that it writes out what it holds
#   until_true SECONDS COMMAND...
#                            runs the command every tenth of a second until it succeeds; fails
#                            after SECONDS

. "$(dirname "${BASH_SOURCE[0]}")/../require_tools.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

enter_work_copy() {
  [ -f "$1/RAVONIK.PIC" ] || skip "no game data in $1 (build the ravonik_data target first)"
  make_work
  cp "$1"/* "$work"/
  cd "$work" || exit 1
}

start_x_server() {
  command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
  start_xvfb "$1" .
  local started=$?
  pids+=($xvfb_pid)
  [ $started -eq 0 ] || fail "Xvfb did not start: $(cat xvfb.log)"
}

start_game() {
  setsid "$1" </dev/null >out 2>err &
  game_pid=$!
  pids+=($game_pid)
  window=$(bash "$(dirname "${BASH_SOURCE[0]}")/find_game_window.sh" 10) ||
    fail "no window titled Ravonik appeared: $(what_the_game_waits_for)"
}

# One line on where the game stands, for a failure's message: running or ended, what its threads
# wait in, the windows on the display, and the X server's state.
what_the_game_waits_for() {
  local server="the X server on $DISPLAY runs"
  kill -0 "$xvfb_pid" 2>/dev/null || server="the X server on $DISPLAY has ended"
  server+=", sockets: $(ls /tmp/.X11-unix 2>/dev/null | tr "\\n" " ")"
  server+=" (its log: $(tr '\n' ' ' <xvfb.log | tail -c 600))"
  if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "the game has ended; $server"
    return
  fi
  local waits tree
  waits=$(cat /proc/"$game_pid"/task/*/wchan 2>/dev/null | tr '\0' '\n' | sort | uniq -c | tr -s ' \n' ' ')
  tree=$(xwininfo -root -tree 2>/dev/null)
  echo "the game runs for $(ps -o etimes= -p "$game_pid" | tr -d ' ') s, its threads waiting in:$waits;" \
    "top-level windows: $(grep -c '^     0x' <<<"$tree")," \
    "named: $(grep -o '"[^"]*"' <<<"$tree" | sort -u | tr '\n' ' '); $server"
}

wait_for_game() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$game_pid" 2>/dev/null && fail "the game is still running"
  wait "$game_pid"
  status=$?
}

# Buttons are held states read at each poll: hold it as a person's click does. A machine so busy
# that the game missed the whole click gets another one.
right_click_to_quit() {
  for click in 1 2 3; do
    xdotool mousemove --window "$window" 100 100 mousedown 3 sleep 0.05 mouseup 3
    for _ in $(seq 30); do
      kill -0 "$game_pid" 2>/dev/null || return 0
      sleep 0.1
    done
    echo "click $click was not seen in 3 s"
  done
}

# The quit banner: an empty line, the version line, a credit line and an empty line, in CR LF.
console_is_banner() {
  local text re=$'^\r\nRavonik  Version 2\\.1\r\n[^\r\n]+\r\n\r\n$'
  text=$(cat err; echo x)  # keeps the trailing line ends
  [[ "${text%x}" =~ $re ]]
}

# A prefix that runs a command at a raised priority where the test may (as root), as a desktop raises its
# sound server's: the tone tests time the sound to the millisecond, and other suites or builds
# may keep every core of the machine busy meanwhile.
# (The prefix execs the command: a command started in the background with it keeps its $!.)
urgent=()
nice -n -10 true 2>/dev/null && urgent=(nice -n -10)

# A PulseAudio server with a runtime folder of its own and nothing but a null sink, `rec`, whose
# monitor records what is played, and the native protocol. Sets XDG_RUNTIME_DIR and pulse_pid,
# and makes SDL use it.
start_pulse() {
  command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
  export XDG_RUNTIME_DIR="$PWD/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset PULSE_SERVER PULSE_SINK
  export SDL_AUDIODRIVER=pulseaudio
  # As root it warns that it is meant for a user; it runs all the same.
  "${urgent[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    -L "module-null-sink sink_name=rec rate=44100 channels=1" -L module-native-protocol-unix \
    2>pulse.log &
  pulse_pid=$!
  pids+=($pulse_pid)
  for _ in $(seq 100); do
    pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]rec[[:space:]]' && return 0
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "PulseAudio did not start: $(tail -5 pulse.log)"
}

# Records the null sink's monitor into FILE (16-bit mono samples at 44.1 kHz) until
# stop_recording; returns once the recording has begun. Sets recorder_pid.
start_recording() {
  "${urgent[@]}" parec -d rec.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=10 --raw "$1" 2>parec.log &
  recorder_pid=$!
  pids+=($recorder_pid)
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  fail "parec recorded nothing: $(cat parec.log)"
}

# Stops the recorder the way that makes it write out what it holds.
stop_recording() {
  kill -INT "$recorder_pid"
  wait "$recorder_pid" 2>/dev/null
}

until_true() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
