# Sourced by the scripts that measure the window's CPU cost, after scripts/lib.sh: a work folder,
# the processes they start, and a process's CPU time.
#   work           a temporary folder, removed at exit with every process listed in `pids`
#                  (make_work)
#   ticks          clock ticks a second
#   cpu_ticks PID  utime + stime of the process, in clock ticks; 0 for no process or none left
#   x_server SIZE  a virtual X server of its own (start_xvfb) logging into work, listed in `pids`;
#                  the script ends with the server's log when it does not start
ticks=$(getconf CLK_TCK)

make_work

x_server() {
  local started=0
  start_xvfb "$1" "$work" || started=$?
  pids+=("$xvfb_pid")
  [ "$started" -eq 0 ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
}

cpu_ticks() {
  if [ -n "${1:-}" ]; then awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; else echo 0; fi
}
