#!/bin/bash
# What require_tools.sh's `skip` does with RAVONIK_REQUIRE_TOOLS: run by hand a test without its
# tool skips (status 77, ctest's SKIP_RETURN_CODE, and a SKIP line); under `./ravonik.sh test`,
# which sets RAVONIK_REQUIRE_TOOLS=1, it fails (status 1, a FAIL line), and goes no further either way.
set -u
here=$(dirname "$0")
failed=0
# Each case: the variable's value (unset, empty or a word), the status, and how the line begins.
while read -r value want_status want_line; do
  case $value in
    unset) run=(env -u RAVONIK_REQUIRE_TOOLS) ;;
    empty) run=(env RAVONIK_REQUIRE_TOOLS=) ;;
    *) run=(env RAVONIK_REQUIRE_TOOLS="$value") ;;
  esac
  said=$("${run[@]}" bash -c ". '$here/require_tools.sh'; skip no frobnicator; echo went on")
  status=$?
  if [ "$status" != "$want_status" ] || [[ $said != "$want_line"* ]] || [[ $said == *"went on"* ]]; then
    echo "FAIL: RAVONIK_REQUIRE_TOOLS $value: status $status, said '$said'; expected $want_status, '$want_line...'"
    failed=1
  fi
done <<'CASES'
unset 77 SKIP: no frobnicator
empty 77 SKIP: no frobnicator
0 77 SKIP: no frobnicator
1 1 FAIL: no frobnicator (RAVONIK_REQUIRE_TOOLS=1
CASES
[ $failed -eq 0 ] && echo "skip skips by hand and fails under RAVONIK_REQUIRE_TOOLS=1"
exit $failed
