#!/bin/bash
# The engine tone on a real sound server: a PulseAudio server of the test's own, with a null sink
# whose monitor is recorded, and the race of tone_race.txt played in a window on a virtual X
# server by the replay tool, which writes the race's trace.
#   race            the recording holds the race's pulses, a frame apart, at their gears' pitch
#   no-server       with no sound server at all, the game runs silently: status 0, the trace of a
#                   run in memory
#   server-killed   the server is killed in the middle of the race: the game plays on silently,
#                   status 0, the same trace
#   lag             the speaker's lag, measured by tone_lag, is 30 ms or less
# Exit status 77 means skipped (no game data, Xvfb, PulseAudio or the lag tool).
set -u
mode=$1 replay=$2 tone_check=$3 tone_lag=$4 data=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"

fail() {
  echo "FAIL ($mode): $*"
  for f in out err pulse.log; do
    [ -s "$f" ] && { echo "--- $f:"; tail -20 "$f"; }
  done
  exit 1
}

command -v pulseaudio >/dev/null && command -v parec >/dev/null ||
  skip "PulseAudio is not installed (Debian packages pulseaudio, pulseaudio-utils)"
enter_work_copy "$data"
script="$here/tone_race.txt"

# The race in a window, in the background; sets game_pid.
start_race() {
  "${urgent[@]}" "$replay" --data "$data" --window --trace trace "$script" >out 2>err &
  game_pid=$!
  pids+=($game_pid)
}

# Waits up to 30 s for the race to end and checks its status and its trace against a run in
# memory.
race_ends_as_in_memory() {
  wait_for_game 30
  [ "$status" -eq 0 ] || fail "status $status, expected 0"
  "$replay" --data "$data" --trace memory.trace "$script" >/dev/null 2>&1 || fail "the run in memory failed"
  cmp -s trace memory.trace || fail "the trace differs from the run in memory's"
}

case "$mode" in
  race)
    start_pulse
    start_x_server 1280x1024
    start_recording tone.raw
    start_race
    race_ends_as_in_memory
    # What the server still holds of the race's end reaches the recording.
    sleep 0.3
    stop_recording
    "$tone_check" tone.raw trace || fail "the engine tone is not right"
    ;;
  no-server)
    # A runtime folder with no server in it, and a server address where none listens, so that
    # none is started for the game either.
    export XDG_RUNTIME_DIR="$work/runtime" PULSE_SERVER="unix:$work/runtime/none" SDL_AUDIODRIVER=pulseaudio
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    start_x_server 1280x1024
    start_race
    race_ends_as_in_memory
    ;;
  server-killed)
    start_pulse
    start_x_server 1280x1024
    start_recording tone.raw
    start_race
    # Once the race's engine is heard, the server goes.
    for _ in $(seq 200); do
      [ "$("$tone_check" --pulses tone.raw)" -ge 50 ] && break
      sleep 0.05
    done
    [ "$("$tone_check" --pulses tone.raw)" -ge 50 ] || fail "the race was never heard"
    kill -0 "$game_pid" 2>/dev/null || fail "the race ended before the server was killed"
    kill -KILL "$pulse_pid"
    race_ends_as_in_memory
    ;;
  lag)
    [ -x "$tone_lag" ] || skip "the lag tool was not built (Debian package libpulse-dev)"
    start_pulse
    "${urgent[@]}" "$tone_lag" || fail "the lag is too long, or pulses were lost"
    ;;
  *)
    fail "unknown mode"
    ;;
esac
[ -s out ] && fail "standard output is not empty"
echo "PASS ($mode)"
exit 0
