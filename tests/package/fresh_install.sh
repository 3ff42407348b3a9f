#!/bin/bash
# fresh_install.sh DEB: installs the package on a fresh Debian machine, as a player would, and
# takes it away again; run as root in a throwaway root (it installs and removes packages system-wide):
#   FRESH_OUT=DIR fresh-machine 'bash tests/package/fresh_install.sh /out/ravonik_2.1_amd64.deb'
# It checks that apt-get installs the package and what it needs; that `ravonik` from a player's PATH
# opens its window on a virtual X server and quits with status 0 on a right click; that `man ravonik`
# shows its page; and that `apt-get purge` leaves none of the package's paths behind. Last it purges
# the libraries the package brought and lists every path that differs from before the install
# (apt's lists and caches, logs and dpkg's own state files aside).
set -u
deb=$(readlink -f "$1")
export DEBIAN_FRONTEND=noninteractive
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
snapshot() {  # every path on the root's own file system but the bind mounts, the checkout and /tmp
  find / -xdev \( -path /proc -o -path /dev -o -path /out -o -path /project -o -path /tmp \) -prune -o -print | sort
}
ignored='(/var/lib/apt|/var/cache|/var/log|/var/lib/dpkg/(status|status-old|available|info/|triggers/|lock))'

echo "== apt-get update; the check's own tools: xvfb xdotool man-db"
apt-get update -qq || exit 1
apt-get install -y -qq --no-install-recommends xvfb xdotool man-db >/tmp/tools.log 2>&1 || {
  tail /tmp/tools.log
  exit 1
}
useradd -m player  # a player, whose login PATH has /usr/games, as Debian's /etc/profile gives it
snapshot >/tmp/before

echo "== apt-get install -y $deb"
(cd / && apt-get install -y "$deb") >/tmp/install.log 2>&1 || {
  tail -20 /tmp/install.log
  exit 1
}
sed -n '/^The following NEW packages/,/^[^ ]/p' /tmp/install.log
dpkg -s ravonik | grep -E '^(Status|Version|Depends):'

echo "== as the player: command -v ravonik"
su - player -c 'command -v ravonik' || fail "ravonik is not on the player's PATH"

echo "== ravonik from the PATH in a window on Xvfb, quit with a right click"
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp -noreset -ac >/tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  [ -e /tmp/.X11-unix/X7 ] && break
  sleep 0.1
done
rm -f /tmp/game.status
su - player -c 'DISPLAY=:7 setsid ravonik </dev/null >/tmp/game.out 2>/tmp/game.err; echo $? >/tmp/game.status' &
export DISPLAY=:7
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ravonik$' | head -1)
[ -n "$window" ] || fail "no window titled Ravonik appeared"
echo "window $window: $(xdotool getwindowgeometry "$window" | tail -n +2 | tr -s ' \n' ' ')"
sleep 1
# The game reads the buttons as held: hold it a moment, as a person's click does.
xdotool mousemove --window "$window" 100 100 mousedown 3 sleep 0.1 mouseup 3
for _ in $(seq 100); do
  [ -s /tmp/game.status ] && break
  sleep 0.1
done
echo "status: $(cat /tmp/game.status 2>/dev/null || echo 'still running')"
[ "$(cat /tmp/game.status 2>/dev/null)" = 0 ] || fail "the game did not quit with status 0"
echo "its console (standard error):"
od -c /tmp/game.err | head -6
kill "$xvfb" 2>/dev/null
wait 2>/dev/null

echo "== man ravonik"
man -w ravonik || fail "man finds no page for ravonik"
MANWIDTH=80 man -P cat ravonik 2>&1 | head -12

echo "== apt-get purge -y ravonik"
apt-get purge -y ravonik >/tmp/purge.log 2>&1 || fail "apt-get purge failed: $(tail -5 /tmp/purge.log)"
grep -E '^(Removing|Purging)' /tmp/purge.log
snapshot >/tmp/after-purge
echo "-- the package's paths that are still there, each with the packages that own it:"
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | sed 's|/$||' | grep -v '^$' | while read -r f; do
  [ -e "$f" ] || continue
  owners=$(dpkg -S "$f" 2>/dev/null | sed 's/: .*//' | tr -s ', ' '\n' | grep -v '^$' | sort -u)
  [ -n "$owners" ] || owners=NONE
  echo "$f: $(head -3 <<<"$owners" | tr '\n' ' ')($(wc -l <<<"$owners") in all)"
done | tee /tmp/left
grep -q ': NONE ' /tmp/left && fail "paths of the package are left with no package owning them"
echo "-- paths that name ravonik:"
grep -i ravonik /tmp/after-purge && fail "paths naming ravonik are left"
[ -z "$(ls /var/lib/dpkg/info/ravonik.* 2>/dev/null)" ] || fail "dpkg still keeps ravonik's files"
dpkg -s ravonik >/dev/null 2>&1 && fail "dpkg still knows ravonik"

echo "== apt-get autoremove --purge -y: the libraries it brought"
apt-get autoremove --purge -y >/tmp/autoremove.log 2>&1 || fail "apt-get autoremove failed"
snapshot >/tmp/after-all
echo "-- paths that differ from before the install, outside $ignored:"
diff /tmp/before /tmp/after-all | grep '^[<>]' | grep -Ev "^[<>] $ignored"
[ $failed -eq 0 ] && echo "PASS"
exit $failed
