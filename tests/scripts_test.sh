#!/bin/bash
# The shell library's exit and the package list's choice:
#   - make_work: a script that ends, by exit or by a failed command under `set -e`, keeps its exit
#     status; its `at_exit` runs; each process listed in `pids` is stopped (SIGKILL, or
#     `stop_signal`'s) before the script is done; its work folder is gone;
#   - install_for: the packages of the needs asked for, in the list's order, each once; a package
#     marked `unless COMMAND` only where that command is not on the PATH.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each case: the shell's options, how the script ends, the signal it stops its processes with
# (- for the default) and the exit status it must end with.
while read -r options ending signal want_status; do
  report=$scratch/report
  rm -f "$report"
  stop=
  [ "$signal" = - ] || stop="stop_signal=$signal"
  # The script lists a process that takes a moment to say that SIGTERM ended it, and one that has
  # ended already.
  bash -c "set $options
    . '$here/scripts/lib.sh'
    make_work
    $stop
    echo \"\$work\" >'$report'
    at_exit() { echo at_exit >>'$report'; }
    bash -c 'trap \"sleep 0.5; echo TERM >>$report; exit 0\" TERM; sleep 10 & wait' &
    pids+=(\$!)
    true &
    pids+=(\$!)
    sleep 0.3
    ${ending//_/ }
    echo went on >>'$report'" >/dev/null 2>&1
  status=$?
  what="set $options, '${ending//_/ }', signal $signal"
  [ "$status" = "$want_status" ] || fail "$what: status $status, expected $want_status"
  work=$(head -1 "$report" 2>/dev/null)
  [ -n "$work" ] || { fail "$what: no work folder was made"; continue; }
  [ ! -e "$work" ] || fail "$what: the work folder $work is still there"
  grep -qx at_exit "$report" || fail "$what: at_exit did not run"
  grep -qx 'went on' "$report" && fail "$what: the script went on past its end"
  if [ "$signal" = TERM ]; then
    grep -qx TERM "$report" || fail "$what: the listed process was not stopped with SIGTERM before the end"
  else
    grep -qx TERM "$report" && fail "$what: the listed process got SIGTERM, not SIGKILL"
  fi
  # Nothing the script started is left.
  pgrep -f "echo TERM >>$report" >/dev/null && fail "$what: a listed process is still running"
done <<'CASES'
-u exit - 0
-u exit_3 - 3
-eu false - 1
-eu exit_5 TERM 5
CASES

# install_for on a list of its own: a need and its packages, `unless` with a command that is on
# the PATH (bash) and one that is not.
list=$(
  cat <<'LIST'
# a comment line
alpha     one
beta      two one
gamma     two
delta     one unless bash
epsilon   one unless no-such-command-here
zeta      three
LIST
)
# Each case: the needs asked for | the packages chosen.
while IFS='|' read -r needs want; do
  got=$(LIST=$list bash -c ". '$here/scripts/install_missing.sh'
    ravonik_packages() { echo \"\$LIST\"; }
    install_missing() { echo \"\$*\"; }
    install_for $needs" 2>&1)
  [ "$got" = "$want" ] || fail "install_for $needs: '$got', expected '$want'"
done <<'CASES'
one|alpha beta epsilon
two|beta gamma
one two|alpha beta gamma epsilon
three|zeta
four|
CASES

[ $failed -eq 0 ] && echo "make_work's exit and install_for's choice as expected"
exit $failed
