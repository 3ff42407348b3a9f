#!/usr/bin/env bash
# Ravonik's one entry point for people and CI:
#   ./ravonik.sh play     install what is missing, build, and start the game in its window
#   ./ravonik.sh test     install what is missing, build, and run the whole test suite
#                         (native, sanitizers, fuzzing, and the browser version in Chromium)
#   ./ravonik.sh package  install what is missing and build the Debian package
#                         build-package/ravonik_VERSION_ARCH.deb; prints its path
#   ./ravonik.sh hall     install what is missing, build, and start the hall of fame on SQLite at
#                         127.0.0.1:8090 with the game's own data files; prints its address
# The browser version, built in build-web/:
#   ./ravonik.sh web serve [--hall]  install what is missing, build, and serve the game on 127.0.0.1;
#                         with --hall, a hall of fame beside it (ravonik-hall on SQLite in
#                         build-web/hall-state, on the port after the page's), its /api/ passed on
#                         from the page's own origin
#   ./ravonik.sh web test  install what is missing, build, and run the browser tests in Chromium
#                         (headless, and in a window on an Xvfb desktop with openbox for full
#                         screen), and the page's main paths in Firefox ESR (headless)
#   ./ravonik.sh web bench [--latency-runs N]  install what is missing, build, and measure the
#                         page's budgets; with --latency-runs, only how soon the car answers the
#                         mouse, N times
#   ./ravonik.sh web site DIR [--hall URL]  install what is missing, build, and write the finished
#                         static site into DIR, with a gzip and a brotli copy of each file but the
#                         icons; the page sends its games to the hall of fame at URL (by default: on
#                         its own origin), which the site's build refuses unless it is
#                         http(s)://host[:port][/path]
# Debian packages that are missing are installed with apt-get (as root, or through sudo), each
# command the ones it needs (scripts/install_missing.sh lists them all); the browser drivers come
# from the npm registry as the committed lock file pins them, without any browser of their own.
# The web commands' environment: RAVONIK_WEB_PORT (serve; default 8080), RAVONIK_WEB_DATA_DIR (a
# folder of data files to package instead of generating them), RAVONIK_WEB_ICON_DIR (the icons to
# take with them; by default the icons folder beside the data folder, where a native build puts
# them), RAVONIK_REPLAY (test: a native replay tool, with its window, to replay the page's
# recordings instead of a headless one built here), RAVONIK_HALL (test, serve --hall: a native
# ravonik-hall instead of one built here), RAVONIK_HALL_PORT (serve --hall; default the page's
# port + 1).
set -euo pipefail
shopt -s inherit_errexit
called_from=$PWD
cd "$(dirname "$0")"
here=$PWD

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

# ---- The browser version, in build-web/
web_out=$here/build-web
# Two jobs at most: the compilers share a small machine.
web_jobs=2

node_modules() {
  if [ ! -d web/node_modules/playwright-core ] || [ ! -d web/node_modules/puppeteer-core ] ||
    [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# Native programs, built without the window, the tests and the benchmarks; with the hall of fame
# or without it (which needs packages of its own).
native_build() {  # native_build FOLDER HALL(ON|OFF) TARGET...
  local folder=$1 hall=$2
  shift 2
  configure "$folder" -DRAVONIK_WINDOW=OFF -DRAVONIK_TESTS=OFF -DRAVONIK_BENCH=OFF -DRAVONIK_HALL="$hall"
  ninja -C "$folder" -j "$web_jobs" "$@" >&2
}

# The twenty data files, from a native build of the data generator unless a folder is given.
data_dir() {
  if [ -n "${RAVONIK_WEB_DATA_DIR:-}" ]; then
    echo "$RAVONIK_WEB_DATA_DIR"
    return
  fi
  native_build "$web_out/data-build" OFF ravonik_data
  echo "$web_out/data-build/data"
}

# The native replay tool the tests replay the page's recordings with, headless unless one is given.
replay_tool() {
  if [ -n "${RAVONIK_REPLAY:-}" ]; then
    echo "$RAVONIK_REPLAY"
    return
  fi
  native_build "$web_out/data-build" OFF ravonik-replay
  echo "$web_out/data-build/bin/ravonik-replay"
}

# The hall of fame and the replay tool beside it, which it verifies with, unless one is given.
hall_tool() {
  if [ -n "${RAVONIK_HALL:-}" ]; then
    echo "$RAVONIK_HALL"
    return
  fi
  native_build "$web_out/hall-build" ON ravonik-hall ravonik-replay
  echo "$web_out/hall-build/bin/ravonik-hall"
}

# The site in build-web/wasm/site. Its configure step refuses a hall's address that is not
# http(s)://host[:port][/path], with its reason, and so ends this script.
build_site() {  # build_site DATA_DIR [HALL_URL]
  emcmake cmake -S web -B "$web_out/wasm" -G Ninja -DRAVONIK_WEB_DATA_DIR="$1" \
    -DRAVONIK_WEB_ICON_DIR="${RAVONIK_WEB_ICON_DIR:-}" -DRAVONIK_WEB_HALL="${2:-}" >/dev/null
  ninja -C "$web_out/wasm" -j "$web_jobs"
}

# The title screen as the headless backend draws it from the same data, for the tests to compare.
build_title_screen() {  # build_title_screen DATA_DIR
  cmake -S web/native -B "$web_out/native" -G Ninja >/dev/null
  ninja -C "$web_out/native" -j "$web_jobs"
  "$web_out/native/ravonik_title_screen" "$1" "$web_out/title-screen.rgb"
}

web() {  # web COMMAND [ARGUMENTS...]
  # Debian's Emscripten finds its JavaScript parser among Debian's node modules.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  local data
  case "${1:-}" in
    serve)
      if [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != --hall ]; }; then
        echo "usage: ./ravonik.sh web serve [--hall]" >&2
        exit 2
      fi
      local port=${RAVONIK_WEB_PORT:-8080}
      if [ "${2:-}" != --hall ]; then
        install_for web
        data=$(data_dir)
        build_site "$data"
        exec node web/serve.mjs --root "$web_out/wasm/site" --port "$port"
      fi
      install_for web hall
      data=$(data_dir)
      build_site "$data"
      local hall hall_port=${RAVONIK_HALL_PORT:-$((port + 1))}
      hall=$(hall_tool)
      mkdir -p "$web_out/hall-state"
      "$hall" --data "$data" --state "$web_out/hall-state" --port "$hall_port" &
      hall_pid=$!
      trap 'kill "$hall_pid" 2>/dev/null || true' EXIT
      node web/serve.mjs --root "$web_out/wasm/site" --port "$port" --hall "http://127.0.0.1:$hall_port/"
      ;;
    test)
      install_for web hall web-test
      node_modules
      data=$(data_dir)
      build_site "$data"
      build_title_screen "$data"
      local replay hall
      replay=$(replay_tool)
      hall=$(hall_tool)
      RAVONIK_WEB_SITE="$web_out/wasm/site" RAVONIK_WEB_TITLE_SCREEN="$web_out/title-screen.rgb" \
        RAVONIK_WEB_DATA_DIR="$data" RAVONIK_REPLAY="$replay" RAVONIK_HALL="$hall" \
        RAVONIK_PULSES="$web_out/native/ravonik_pulses" node --test --test-concurrency=1 web/tests/*.test.mjs
      ;;
    bench)
      install_for web
      node_modules
      data=$(data_dir)
      build_site "$data"
      RAVONIK_WEB_SITE="$web_out/wasm/site" node web/bench/budgets.mjs "${@:2}"
      ;;
    site)
      local hall_url=
      if [ $# -eq 4 ] && [ "$3" = --hall ]; then
        hall_url=$4
      elif [ $# -ne 2 ]; then
        set -- "$1" ""
      fi
      if [ -z "$2" ]; then
        echo "usage: ./ravonik.sh web site DIR [--hall URL]" >&2
        exit 2
      fi
      local dest=$2
      [[ $dest == /* ]] || dest=$called_from/$dest
      if [ -e "$dest" ] && [ ! -d "$dest" ]; then
        echo "ravonik.sh: $dest is not a folder" >&2
        exit 1
      fi
      install_for web
      data=$(data_dir)
      build_site "$data" "$hall_url" >&2
      mkdir -p "$dest"
      # The service worker last, and its compressed copies with it: a browser that finds the new
      # one finds the files it names complete.
      (cd "$web_out/wasm/site" && find . -type f ! -name 'service-worker.js*' -print0 |
        xargs -0 cp --parents -t "$dest")
      cp "$web_out/wasm/site"/service-worker.js.* "$dest/"
      cp "$web_out/wasm/site/service-worker.js" "$dest/"
      echo "The site is in $dest: serve it over https (or on localhost), .wasm as application/wasm."
      ;;
    *)
      echo "usage: ./ravonik.sh web serve [--hall] | test | bench [--latency-runs N] | site DIR [--hall URL]" >&2
      exit 2
      ;;
  esac
}

case "${1:-}" in
  play)
    install_for play hall
    build build
    cd build/data
    exec ../bin/ravonik
    ;;
  test)
    install_for play hall test package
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
      RAVONIK_HALL="$here/build/bin/ravonik-hall" ./ravonik.sh web test
    ;;
  package)
    install_for package
    # dpkg-checkbuilddeps names what debian/control's Build-Depends lacks, with version bounds.
    # It fails when anything is missing: that is what it reports.
    unmet=$({ dpkg-checkbuilddeps 2>&1 || true; } | sed -n 's/.*Unmet build dependencies: //p' | sed 's/([^)]*)//g')
    # shellcheck disable=SC2086  # one package name a word
    install_missing $unmet
    RAVONIK_PACKAGE_JOBS=$jobs scripts/package.sh build-package
    ;;
  hall)
    install_for play hall
    build build
    mkdir -p build/hall-state
    exec build/bin/ravonik-hall --data build/data --state build/hall-state --port 8090
    ;;
  web)
    web "${@:2}"
    ;;
  *)
    echo "usage: ./ravonik.sh play | test | package | hall | web (serve [--hall] | test | bench [--latency-runs N] | site DIR [--hall URL])" >&2
    exit 2
    ;;
esac
