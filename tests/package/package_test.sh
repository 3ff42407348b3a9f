#!/bin/bash
# Builds the Debian package with scripts/package.sh into OUT_DIR and checks it:
#   - its control fields, and a Depends that holds the package of every library the programs load;
#   - its files, exactly: the programs, the twenty data files (the build's own bytes), the desktop
#     entry, the icons at each size the build makes (each PNG of that size), the metainfo, a manual
#     page for each program, the copyright file and the changelog;
#   - lintian with no error or warning, desktop-file-validate, appstreamcli on the unpacked tree,
#     and each manual page formatting without a warning;
#   - the unpacked tools on the unpacked data, and the unpacked `ravonik` launcher opening the
#     game's window on a virtual X server and quitting with status 0 on a right click;
#   - the package's autopkgtest (debian/tests), installed in a throwaway Debian root
#     (autopkgtest.sh).
# Exit status 77 means skipped: the packaging tools, the build dependencies or Xvfb are missing.
# Usage: package_test.sh SOURCE_DIR OUT_DIR VERSION DATA_DIR ICON_DIR
set -u
src=$1 out=$2 version=$3 data=$4 icons=$5
. "$src/tests/e2e/e2e_common.sh"

fail() {
  echo "FAIL: $*"
  exit 1
}

for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli man lexgrog objdump Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is missing (./ravonik.sh test installs the packaging tools)"
done
missing=$(dpkg-checkbuilddeps "$src/debian/control" 2>&1) || skip "$missing"
[ -f "$data/RAVONIK.PIC" ] || skip "no game data in $data (build the ravonik_data target first)"

rm -rf "$out"
deb=$(RAVONIK_PACKAGE_JOBS=$(nproc) "$src/scripts/package.sh" "$out") || fail "scripts/package.sh failed"
arch=$(dpkg --print-architecture)
[ "$deb" = "$out/ravonik_${version}_$arch.deb" ] || fail "the package is $deb, expected ravonik_${version}_$arch.deb"
make_work
cd "$work" || exit 1

echo "== control"
for field in Package:ravonik Version:$version Architecture:$arch Section:games; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', expected '${field#*:}'"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

echo "== files"
dpkg-deb -x "$deb" root || fail "dpkg-deb -x failed"
programs=(ravonik ravonik-replay ravonik-art)
{
  for p in "${programs[@]}"; do
    echo "usr/games/$p"
    echo "usr/share/man/man6/$p.6.gz"
  done
  echo usr/libexec/ravonik/ravonik
  for f in "$data"/*; do echo "usr/share/games/ravonik/${f##*/}"; done
  for f in "$icons"/ravonik-[0-9]*.png; do
    size=${f##*/ravonik-} size=${size%.png}
    echo "usr/share/icons/hicolor/${size}x$size/apps/ravonik.png"
  done
  echo usr/share/applications/org.ravonik.ravonik.desktop
  echo usr/share/metainfo/org.ravonik.ravonik.metainfo.xml
  echo usr/share/doc/ravonik/copyright
  echo usr/share/doc/ravonik/changelog.gz
} | sort >expected
(cd root && find . -type f -printf '%P\n' | sort) >actual
diff -u expected actual || fail "the package's files differ from the expected ones (- expected, + in the package)"
[ "$(ls "$data" | wc -l)" -eq 20 ] || fail "the build made $(ls "$data" | wc -l) data files, not twenty"
for f in "$data"/*; do
  cmp -s "$f" "root/usr/share/games/ravonik/${f##*/}" || fail "${f##*/} differs from the build's"
done
for f in "$icons"/ravonik-[0-9]*.png; do
  size=${f##*/ravonik-} size=${size%.png} icon=root/usr/share/icons/hicolor/${size}x$size/apps/ravonik.png
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x$size" ] || fail "the ${size}x$size icon is $dims"
done
echo "$(wc -l <actual) files, as expected"

echo "== Depends against the libraries the programs load"
for elf in root/usr/games/ravonik-replay root/usr/games/ravonik-art root/usr/libexec/ravonik/ravonik; do
  for lib in $(objdump -p "$elf" | awk '$1 == "NEEDED" {print $2}'); do
    owners=$(dpkg-query -S "*/$lib" 2>/dev/null | sed 's/[:,].*//' | sort -u)
    [ -n "$owners" ] || fail "no installed package holds $lib, which ${elf#root/} loads"
    found=
    for o in $owners; do
      [[ ", $depends," == *", $o "* || ", $depends," == *", $o,"* ]] && found=$o
    done
    [ -n "$found" ] || fail "${elf#root/} loads $lib (from $owners), which Depends does not name"
  done
done
echo "every library is in Depends"

echo "== lintian"
lintian --fail-on error,warning --info "$deb" || fail "lintian reports an error or a warning"

echo "== desktop entry and metainfo"
desktop-file-validate root/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net root/usr/share/metainfo/*.xml || fail "appstreamcli validate"
appstreamcli validate-tree --no-net root || fail "appstreamcli validate-tree"

echo "== manual pages"
for p in "${programs[@]}"; do
  page=root/usr/share/man/man6/$p.6.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>warnings) || fail "man cannot show $p.6"
  [ ! -s warnings ] || fail "$p.6 formats with warnings: $(cat warnings)"
  [ -n "$text" ] || fail "$p.6 shows nothing"
  # what apropos and whatis find the page by
  lexgrog "$page" | grep -q ": \"$p - " || fail "$p.6 has no NAME line for $p: $(lexgrog "$page")"
done
echo "three pages, no warning"

echo "== the unpacked programs"
printf 'seed 1\nmouse 320 100 -\nreads 4\nmouse 320 100 R\nreads 4\n' >quit.txt
root/usr/games/ravonik-replay --data root/usr/share/games/ravonik quit.txt >/dev/null 2>replay.err ||
  fail "ravonik-replay on the packaged data: status $?: $(cat replay.err)"
root/usr/games/ravonik-art to-png root/usr/share/games/ravonik/CARPIC_1.ART car.png || fail "ravonik-art to-png"
root/usr/games/ravonik-art from-png car.png CARPIC_1.ART >/dev/null || fail "ravonik-art from-png"
cmp -s CARPIC_1.ART root/usr/share/games/ravonik/CARPIC_1.ART || fail "ravonik-art's round trip changed CARPIC_1.ART"
echo "ravonik-replay and ravonik-art run on the packaged data"

start_x_server 640x480
start_game root/usr/games/ravonik
right_click_to_quit
wait_for_game 15
[ "$status" -eq 0 ] || fail "the packaged game quit with status $status: $(cat err)"
console_is_banner || fail "the packaged game's console is not the quit banner: $(od -c err | head)"
echo "the packaged launcher opened the game's window, and a right click quit it with status 0"

echo "== autopkgtest, in a throwaway root"
bash "$src/tests/package/autopkgtest.sh" "$src" "$deb" "$out/autopkgtest"
case $? in
  0) ;;
  77) skip "autopkgtest: skipped" ;;
  *) fail "the package's autopkgtest" ;;
esac
echo PASS
