#!/usr/bin/env bash
# The latency benchmark's probe (bench/latency_probe.cpp) on a virtual X server of its own, against
# the bare loop that draws a box where the pointer is (bench/bare_pointer.cpp): it times moves
# that the window answers, and refuses with its reason a window where nothing follows the pointer
# and a command line it cannot read. What it measures is the benchmark's to judge, not this test's.
#   latency_probe_e2e.sh MODE PROBE BARE_POINTER   MODE: answers | nothing-follows | usage
set -u
mode=$1 probe=$2 bare=$3
fail() {
  echo "FAIL ($mode): $*"
  exit 1
}
. "$(dirname "$0")/e2e_common.sh"
make_work
cd "$work" || exit 1
start_x_server 1024x768
"$bare" every-read >bare.out 2>&1 &
pids+=($!)

# The box's left column for a pointer at column x, as the game's car takes it; the probe watches
# its middle.
box() { echo "$((($1 * 3 + 4) / 8 + 24 + 2)),434,31,33"; }
status=0
case "$mode" in
  answers)
    "$probe" --window "bare pointer" --from 16,440 --to 416,440 --box-from "$(box 16)" --box-to "$(box 416)" \
      --moves 6 --pause 50 --jitter 30 >probe.out 2>probe.err || status=$?
    [ "$status" -eq 0 ] || fail "status $status: $(cat probe.err)"
    [ "$(wc -l <probe.out)" -eq 7 ] || fail "not six moves and a summary: $(cat probe.out)"
    head -6 probe.out | awk '!($1 > 0 && $1 < 500) { bad = 1 } END { exit bad }' ||
      fail "a move's time is not a time the probe could take: $(cat probe.out)"
    grep -Eq '^moves 6 lost 0 median [0-9.]+ p90 [0-9.]+ max [0-9.]+$' <(tail -1 probe.out) ||
      fail "the summary reads $(tail -1 probe.out)"
    ;;
  nothing-follows)
    # Boxes above the road's box, where the bare loop draws nothing.
    "$probe" --window "bare pointer" --from 16,440 --to 416,440 --box-from 40,100,31,33 --box-to 190,100,31,33 \
      --moves 6 >probe.out 2>probe.err || status=$?
    [ "$status" -eq 1 ] || fail "status $status, expected 1"
    grep -q "shows nothing that follows the pointer" probe.err || fail "the reason reads $(cat probe.err)"
    [ -s probe.out ] && fail "it printed times: $(cat probe.out)"
    ;;
  usage)
    "$probe" --window "bare pointer" --from 16,440 --to 416 >probe.out 2>probe.err || status=$?
    [ "$status" -eq 2 ] || fail "status $status, expected 2"
    grep -q "^usage:" probe.err || fail "no usage line: $(cat probe.err)"
    ;;
  *)
    fail "unknown mode"
    ;;
esac
echo "PASS ($mode)"
