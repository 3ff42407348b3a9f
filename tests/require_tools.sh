# Sourced by the test scripts: what a test does when a tool or the game's data is missing.
#   skip WHY   run by hand, the test skips: exit status 77, ctest's SKIP_RETURN_CODE. Under
#              RAVONIK_REQUIRE_TOOLS=1 (`./ravonik.sh test`, which has installed every tool) a
#              missing tool can only be a broken install: the test fails with its reason.
skip() {
  if [ "${RAVONIK_REQUIRE_TOOLS:-}" = 1 ]; then
    echo "FAIL: $* (RAVONIK_REQUIRE_TOOLS=1: every tool and the game's data must be there)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
