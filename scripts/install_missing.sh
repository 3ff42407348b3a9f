# Sourced by ravonik.sh: every Debian package the project installs, each with what needs it, and
# the one way they are installed.
#   install_for NEED...     installs what install_missing would of the packages any of the NEEDs
#                           names (a package whose command is already on the PATH is left out)
#   install_missing PACKAGE...
#                           installs, with apt-get, the Debian packages of the list that are not
#                           installed yet (as root, or through sudo), and nothing else
# The needs, and the commands that install them:
#   play      the native build: the game, its tools, tests and benchmarks (play, test, hall)
#   hall      the hall of fame's libraries (play, test, hall; web serve --hall, web test)
#   test      the tools of the test suite only (test)
#   package   Debian's packaging tools; debian/control names the rest of what the package's build
#             needs (package, test)
#   web       the browser version's build and its browser (every web command)
#   web-test  the browser tests' own (web test)
# A line: the package, what needs it, and optionally `unless COMMAND`, for a package needed only
# where that command is not on the PATH.
ravonik_packages() {
  cat <<'LIST'
cmake                     play web
ninja-build               play web
g++                       play web
clang                     play
pkg-config                play web
libsdl2-dev               play
libx11-dev                play
libxext-dev               play
libxtst-dev               play
libwayland-dev            play
libssl-dev                play web
libgtest-dev              play
libgmock-dev              play
libbenchmark-dev          play
libpng-dev                play web
libclang-rt-14-dev        play
# The end-to-end and the full-screen tests' desktop: an X server, a window manager that honours
# full screen, and the tools that type, point, read window places and take screenshots.
xvfb                      play web
xdotool                   play web
x11-apps                  play web
x11-utils                 play web
xauth                     play
openbox                   play web
# The hall of fame: its HTTP library, its two databases' client libraries, ICU for names, and JSON.
libmicrohttpd-dev         hall
libsqlite3-dev            hall
libpq-dev                 hall
libicu-dev                hall
nlohmann-json3-dev        hall
# The tests' own sound server and recorder (each test starts a private server of its own); only
# `test` installs them, since a desktop may run another sound server in PulseAudio's place.
pulseaudio                test
pulseaudio-utils          test
libpulse-dev              test
# The hall's tests start a PostgreSQL server of their own (initdb and pg_ctl), send with curl, and
# hold slow connections with a Python script; the cluster's test puts Debian's nginx in front of two
# halls, over TLS with a certificate it makes with openssl.
postgresql                test
curl                      test
python3                   test
nginx                     test
openssl                   test
# The tests' own Wayland compositor, nested in their own X server, and the window frame that a
# Wayland desktop draws around SDL's windows (without it the frame library complains on standard
# error).
weston                    test
libdecor-0-plugin-1-cairo test
# Debian's packaging tools, and what checks a package and the desktop entry the Debian way; the
# tests build and check them too. mmdebstrap makes the throwaway Debian root the package's
# autopkgtest runs in.
build-essential           package test
debhelper                 package test
lintian                   test
desktop-file-utils        test
appstream                 test
man-db                    test
mmdebstrap                test
# The browser version: Emscripten, the browser the tests and benchmarks drive, brotli for the
# site's compressed copies, and node and npm for the browser drivers (from the npm registry as the
# committed lock file pins them, without any browser of their own).
emscripten                web
chromium                  web
brotli                    web
nodejs                    web unless node
npm                       web unless npm
# The second browser the tests play the page in.
firefox-esr               web-test
LIST
}

install_for() {
  local selected=() name needs need unless
  while read -r name needs; do
    case "$name" in '' | '#'*) continue ;; esac
    unless=
    if [[ $needs == *" unless "* ]]; then
      unless=${needs##* unless } needs=${needs% unless *}
    fi
    for need in $needs; do
      [[ " $* " == *" $need "* ]] || continue
      [ -n "$unless" ] && command -v "$unless" >/dev/null || selected+=("$name")
      break
    done
  done < <(ravonik_packages)
  install_missing "${selected[@]}"
}

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "ravonik: installing missing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
