#!/bin/bash
# The desktop entry's icon is one the install puts in the icon theme: desktop_icon_test.sh BUILD_DIR
# Installs the build into a scratch prefix and looks for the PNG that the installed entry's Icon=
# names in share/icons/hicolor, at every size the theme folder has, 48x48 among them (the size
# menus look for first), each a square PNG of its folder's size.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || fail "cmake --install: $(tail -5 "$prefix.log")"
rm -f "$prefix.log"
entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "not one desktop entry installed: ${entries[*]}"
icon=$(sed -n 's/^Icon=//p' "${entries[0]}")
[ -n "$icon" ] || fail "${entries[0]##*/} has no Icon="
# An icon theme name, not a path: the theme picks the size.
[[ $icon != */* && $icon != *.* ]] || fail "Icon=$icon is a path or has an extension, not an icon's name"
found=0
for dir in "$prefix"/share/icons/hicolor/*/apps; do
  size=${dir%/apps} size=${size##*/}
  file=$dir/$icon.png
  [ -f "$file" ] || fail "no $icon.png in hicolor/$size"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$file" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "$size" ] || fail "hicolor/$size/apps/$icon.png is $dims"
  found=$((found + 1))
done
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no 48x48 $icon.png"
echo "Icon=$icon: installed at $found sizes"
