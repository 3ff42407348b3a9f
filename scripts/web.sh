#!/usr/bin/env bash
# The browser version of Ravonik:
#   scripts/web.sh serve [--hall]  install what is missing, build, and serve the game on 127.0.0.1; with
#                          --hall, a hall of fame beside it (ravonik-hall on SQLite in build-web/hall-state,
#                          on the port after the page's), its /api/ passed on from the page's own origin
#   scripts/web.sh test    install what is missing, build, and run the browser tests in Chromium
#                          (headless, and in a window on an Xvfb desktop with openbox for full screen),
#                          and the page's main paths in Firefox ESR (headless)
#   scripts/web.sh bench [--latency-runs N]  install what is missing, build, and measure the page's
#                          budgets; with --latency-runs, only how soon the car answers the mouse, N times
#   scripts/web.sh site DIR [--hall URL]  install what is missing, build, and write the finished static
#                          site into DIR, with a gzip and a brotli copy of each file but the icons; the page
#                          sends its games to the hall of fame at URL (by default: on its own origin)
# Debian packages that are missing are installed with apt-get (as root, or through sudo); the
# browser drivers come from the npm registry as the committed lock file pins them, without any
# browser of their own.
# Environment: RAVONIK_WEB_PORT (serve; default 8080), RAVONIK_WEB_DATA_DIR (a folder of data files
# to package instead of generating them), RAVONIK_WEB_ICON_DIR (the icons to take with them; by
# default the icons folder beside the data folder, where a native build puts them), RAVONIK_REPLAY
# (test: a native replay tool, with its window, to replay the page's recordings instead of a
# headless one built here), RAVONIK_HALL (test, serve --hall: a native ravonik-hall instead of one built
# here), RAVONIK_HALL_PORT (serve --hall; default the page's port + 1).
set -euo pipefail
shopt -s inherit_errexit
called_from=$PWD
cd "$(dirname "$0")/.."
here=$PWD
out=$here/build-web

packages=(emscripten chromium cmake ninja-build g++ pkg-config libpng-dev libssl-dev brotli)
# The full-screen tests' desktop: an X server, a window manager that honours full screen, and
# the tools that type, point, read window places and take screenshots.
packages+=(xvfb openbox xdotool x11-utils x11-apps)
# The hall of fame the tests submit to, and that `serve --hall` starts: its HTTP library, its
# databases' client libraries, ICU for names, and JSON.
hall_packages=(libmicrohttpd-dev libsqlite3-dev libpq-dev libicu-dev nlohmann-json3-dev)
# The second browser the tests play the page in.
test_packages=(firefox-esr)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

. "$here/scripts/install_missing.sh"

# Two jobs at most: the compilers share a small machine.
jobs=2

# Debian's Emscripten finds its JavaScript parser among Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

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
  cmake -S "$here" -B "$folder" -G Ninja -DRAVONIK_WINDOW=OFF -DRAVONIK_TESTS=OFF -DRAVONIK_BENCH=OFF \
    -DRAVONIK_HALL="$hall" >/dev/null
  ninja -C "$folder" -j "$jobs" "$@" >&2
}

# The twenty data files, from a native build of the data generator unless a folder is given.
data_dir() {
  if [ -n "${RAVONIK_WEB_DATA_DIR:-}" ]; then
    echo "$RAVONIK_WEB_DATA_DIR"
    return
  fi
  native_build "$out/data-build" OFF ravonik_data
  echo "$out/data-build/data"
}

# The native replay tool the tests replay the page's recordings with, headless unless one is given.
replay_tool() {
  if [ -n "${RAVONIK_REPLAY:-}" ]; then
    echo "$RAVONIK_REPLAY"
    return
  fi
  native_build "$out/data-build" OFF ravonik-replay
  echo "$out/data-build/bin/ravonik-replay"
}

# The hall of fame and the replay tool beside it, which it verifies with, unless one is given.
hall_tool() {
  if [ -n "${RAVONIK_HALL:-}" ]; then
    echo "$RAVONIK_HALL"
    return
  fi
  native_build "$out/hall-build" ON ravonik-hall ravonik-replay
  echo "$out/hall-build/bin/ravonik-hall"
}

build_site() {  # build_site DATA_DIR [HALL_URL]
  emcmake cmake -S web -B "$out/wasm" -G Ninja -DRAVONIK_WEB_DATA_DIR="$1" \
    -DRAVONIK_WEB_ICON_DIR="${RAVONIK_WEB_ICON_DIR:-}" -DRAVONIK_WEB_HALL="${2:-}" >/dev/null
  ninja -C "$out/wasm" -j "$jobs"
}

# The title screen as the headless backend draws it from the same data, for the tests to compare.
build_title_screen() {  # build_title_screen DATA_DIR
  cmake -S web/native -B "$out/native" -G Ninja >/dev/null
  ninja -C "$out/native" -j "$jobs"
  "$out/native/ravonik_title_screen" "$1" "$out/title-screen.rgb"
}

case "${1:-}" in
  serve)
    if [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != --hall ]; }; then
      echo "usage: scripts/web.sh serve [--hall]" >&2
      exit 2
    fi
    port=${RAVONIK_WEB_PORT:-8080}
    if [ "${2:-}" != --hall ]; then
      install_missing "${packages[@]}"
      data=$(data_dir)
      build_site "$data"
      exec node web/serve.mjs --root "$out/wasm/site" --port "$port"
    fi
    install_missing "${packages[@]}" "${hall_packages[@]}"
    data=$(data_dir)
    build_site "$data"
    hall=$(hall_tool)
    hall_port=${RAVONIK_HALL_PORT:-$((port + 1))}
    mkdir -p "$out/hall-state"
    "$hall" --data "$data" --state "$out/hall-state" --port "$hall_port" &
    hall_pid=$!
    trap 'kill "$hall_pid" 2>/dev/null || true' EXIT
    node web/serve.mjs --root "$out/wasm/site" --port "$port" --hall "http://127.0.0.1:$hall_port/"
    ;;
  test)
    install_missing "${packages[@]}" "${hall_packages[@]}" "${test_packages[@]}"
    node_modules
    data=$(data_dir)
    build_site "$data"
    build_title_screen "$data"
    replay=$(replay_tool)
    hall=$(hall_tool)
    RAVONIK_WEB_SITE="$out/wasm/site" RAVONIK_WEB_TITLE_SCREEN="$out/title-screen.rgb" RAVONIK_WEB_DATA_DIR="$data" \
      RAVONIK_REPLAY="$replay" RAVONIK_HALL="$hall" RAVONIK_PULSES="$out/native/ravonik_pulses" \
      node --test --test-concurrency=1 web/tests/*.test.mjs
    ;;
  bench)
    install_missing "${packages[@]}"
    node_modules
    data=$(data_dir)
    build_site "$data"
    RAVONIK_WEB_SITE="$out/wasm/site" node web/bench/budgets.mjs "${@:2}"
    ;;
  site)
    hall_url=
    if [ $# -eq 4 ] && [ "$3" = --hall ]; then
      hall_url=$4
      if ! [[ $hall_url =~ ^https?://[][A-Za-z0-9.:-]+(/[A-Za-z0-9._~/-]*)?$ ]]; then
        echo "web.sh: --hall takes an http:// or https:// address, not '$hall_url'" >&2
        exit 2
      fi
    elif [ $# -ne 2 ]; then
      set -- "$1" ""
    fi
    if [ -z "$2" ]; then
      echo "usage: scripts/web.sh site DIR [--hall URL]" >&2
      exit 2
    fi
    dest=$2
    [[ $dest == /* ]] || dest=$called_from/$dest
    if [ -e "$dest" ] && [ ! -d "$dest" ]; then
      echo "web.sh: $dest is not a folder" >&2
      exit 1
    fi
    install_missing "${packages[@]}"
    data=$(data_dir)
    build_site "$data" "$hall_url" >&2
    mkdir -p "$dest"
    # The service worker last, and its compressed copies with it: a browser that finds the new one
    # finds the files it names complete.
    (cd "$out/wasm/site" && find . -type f ! -name 'service-worker.js*' -print0 |
      xargs -0 cp --parents -t "$dest")
    cp "$out/wasm/site"/service-worker.js.* "$dest/"
    cp "$out/wasm/site/service-worker.js" "$dest/"
    echo "The site is in $dest: serve it over https (or on localhost), .wasm as application/wasm."
    ;;
  *)
    echo "usage: scripts/web.sh serve [--hall] | test | bench [--latency-runs N] | site DIR [--hall URL]" >&2
    exit 2
    ;;
esac
