#!/usr/bin/env bash
# scripts/package.sh OUT_DIR: builds the Debian package ravonik_VERSION_ARCH.deb with debhelper
# (debian/) from a copy of the source tree in OUT_DIR, so the tree itself stays clean, and prints
# the package's path. Installs nothing: ./ravonik.sh package installs the tools first.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/package.sh OUT_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

# The package's version is the one CMake's project() gives the game.
version=$(sed -n 's/^project(Ravonik VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
changelog_version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
if [ "$version" != "$changelog_version" ]; then
  echo "package: debian/changelog is at version $changelog_version, CMakeLists.txt at $version;" \
    "add a debian/changelog entry for $version" >&2
  exit 1
fi

src=$out/ravonik-$version
rm -rf "$src"
mkdir -p "$src"
# The source tree without its build folders (any that holds a CMake cache too), this output folder
# where it lies inside the tree, its version control and what tools leave behind.
excludes=(--exclude-vcs --exclude='./build*' --exclude-tag-all=CMakeCache.txt --exclude=./node_modules --exclude='*.swp')
case "$out/" in "$here"/*) excludes+=(--exclude="./${out#"$here"/}") ;; esac
tar -C "$here" "${excludes[@]}" -cf - . | tar -C "$src" -xf -
arch=$(dpkg --print-architecture)
deb=$out/ravonik_${version}_$arch.deb
rm -f "$deb"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=${RAVONIK_PACKAGE_JOBS:-4} ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$src"
[ -f "$deb" ] || { echo "package: dpkg-buildpackage made no $deb" >&2; exit 1; }
echo "$deb"
