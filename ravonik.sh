#!/usr/bin/env bash
# Ravonik's one entry point for people and CI:
#   ./ravonik.sh play     install what is missing, build, and start the game in its window
#   ./ravonik.sh test     install what is missing, build, and run the whole test suite
#                         (native, sanitizers, fuzzing, and the browser version in Chromium)
#   ./ravonik.sh package  install what is missing and build the Debian package
#                         build-package/ravonik_VERSION_ARCH.deb; prints its path
#   ./ravonik.sh hall     install what is missing, build, and start the hall of fame on SQLite at
#                         127.0.0.1:8090 with the game's own data files; prints its address
# Debian packages that are missing are installed with apt-get (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")"
here=$PWD

packages=(cmake ninja-build g++ clang pkg-config libsdl2-dev libx11-dev libxext-dev libxtst-dev libwayland-dev
  libssl-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libclang-rt-14-dev xvfb xdotool x11-apps
  x11-utils xauth openbox)
# The hall of fame: its HTTP library, its two databases' client libraries, ICU for names, and JSON.
packages+=(libmicrohttpd-dev libsqlite3-dev libpq-dev libicu-dev nlohmann-json3-dev)
# The tests' own sound server and recorder (each test starts a private server of its own); only
# `test` installs them, since a desktop may run another sound server in PulseAudio's place.
test_packages=(pulseaudio pulseaudio-utils libpulse-dev)
# The hall's tests start a PostgreSQL server of their own (initdb and pg_ctl), send with curl, and
# hold slow connections with a Python script; the cluster's test puts Debian's nginx in front of
# two halls, over TLS with a certificate it makes with openssl.
test_packages+=(postgresql curl python3 nginx openssl)
# The tests' own Wayland compositor, nested in their own X server, and the window frame that a
# Wayland desktop draws around SDL's windows (without it the frame library complains on standard
# error).
test_packages+=(weston libdecor-0-plugin-1-cairo)
# Debian's packaging tools (debian/control names the rest of what the package's build needs), and
# what checks a package and the desktop entry the Debian way; the tests build and check them too.
package_packages=(build-essential debhelper)
# mmdebstrap makes the throwaway Debian root the package's autopkgtest runs in.
test_packages+=("${package_packages[@]}" lintian desktop-file-utils appstream man-db mmdebstrap)

. "$here/scripts/install_missing.sh"

jobs=$(nproc 2>/dev/null || echo 2)

configure() {  # configure DIR [cmake options...]
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
}

build() {  # build DIR [cmake options...]
  configure "$@"
  # -l: no new compiler while the machine is already busier than it has cores, as when other
  # builds or suites share it, so that side-by-side runs do not pile up compilers past its memory.
  ninja -C "$1" -j "$jobs" -l "$jobs"
}

case "${1:-}" in
  play)
    install_missing "${packages[@]}"
    build build
    cd build/data
    exec ../bin/ravonik
    ;;
  test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    # Every tool the tests use is installed now: a test that finds one missing, or the game's data
    # missing, fails with its reason instead of skipping.
    export RAVONIK_REQUIRE_TOOLS=1
    echo "== normal build" >&2
    build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build" >&2
    # Unoptimised: it builds much faster, and the sanitizers see the code exactly as written.
    build build-sanitize -DRAVONIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    echo "== fuzzing" >&2
    CC=clang CXX=clang++ configure build-fuzz -DRAVONIK_FUZZ=ON -DRAVONIK_WINDOW=OFF -DRAVONIK_TESTS=ON \
      -DRAVONIK_BENCH=OFF
    ninja -C build-fuzz -j "$jobs" -l "$jobs" fuzz_sprite_reader fuzz_title_picture fuzz_display_ops \
      fuzz_script_reader
    tests/fuzz/run.sh build-fuzz 20
    echo "== the browser version in Chromium" >&2
    RAVONIK_WEB_DATA_DIR="$here/build/data" RAVONIK_REPLAY="$here/build/bin/ravonik-replay" \
      RAVONIK_HALL="$here/build/bin/ravonik-hall" scripts/web.sh test
    ;;
  package)
    install_missing "${package_packages[@]}"
    # dpkg-checkbuilddeps names what debian/control's Build-Depends lacks, with version bounds.
    # It fails when anything is missing: that is what it reports.
    unmet=$({ dpkg-checkbuilddeps 2>&1 || true; } | sed -n 's/.*Unmet build dependencies: //p' | sed 's/([^)]*)//g')
    # shellcheck disable=SC2086  # one package name a word
    install_missing $unmet
    RAVONIK_PACKAGE_JOBS=$jobs scripts/package.sh build-package
    ;;
  hall)
    install_missing "${packages[@]}"
    build build
    mkdir -p build/hall-state
    exec build/bin/ravonik-hall --data build/data --state build/hall-state --port 8090
    ;;
  *)
    echo "usage: ./ravonik.sh play | test | package | hall" >&2
    exit 2
    ;;
esac
