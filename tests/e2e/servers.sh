# Sourced by the end-to-end scripts: servers of their own for a test, each stopped by its PID.
# The caller keeps a `pids` array (killed at its exit), a `fail MESSAGE` function, and runs in
# its own work directory.

# A virtual X server on a free display number, which it reports once it is ready; sets DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display 2>xvfb.log &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s display ] && break
    sleep 0.1
  done
  [ -s display ] || fail "Xvfb did not start: $(cat xvfb.log)"
  export DISPLAY=":$(head -1 display)" SDL_VIDEODRIVER=x11
  unset WAYLAND_DISPLAY
}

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
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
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
  parec -d rec.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=10 --raw "$1" 2>parec.log &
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
