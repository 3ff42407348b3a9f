#!/bin/bash
# Checks a desktop entry with the freedesktop validator: desktop_entry_test.sh FILE.
# Exit status 77 means skipped (no validator; under RAVONIK_REQUIRE_TOOLS=1, a failure).
set -u
. "$(dirname "$0")/../require_tools.sh"
command -v desktop-file-validate >/dev/null ||
  skip "desktop-file-validate is not installed (Debian package desktop-file-utils)"
exec desktop-file-validate "$1"
