# Sourced by the scripts that measure the window's CPU cost: a work folder, the processes they
# start, and a process's CPU time.
#   work           a temporary folder, removed at exit with every process listed in `pids`
#   ticks          clock ticks a second
#   cpu_ticks PID  utime + stime of the process, in clock ticks; 0 for no process or none left
ticks=$(getconf CLK_TCK)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() {
  if [ -n "${1:-}" ]; then awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; else echo 0; fi
}
