#!/bin/bash
# The version that the files CMake does not generate carry is project()'s: version_test.sh SOURCE_DIR VERSION
# The page's package.json (npm's three-part form of it) and the Debian changelog's latest entry.
set -u
src=$1 version=$2
failed=0
# npm wants MAJOR.MINOR.PATCH: a two-part version is .0.
npm_version=$version
[[ $npm_version =~ ^[0-9]+\.[0-9]+$ ]] && npm_version=$npm_version.0
json=$(sed -n 's/^  "version": "\(.*\)",$/\1/p' "$src/web/package.json")
[ "$json" = "$npm_version" ] || { echo "FAIL: web/package.json is at version '$json', project() at $version ($npm_version)"; failed=1; }
changelog=$(sed -n '1s/^ravonik (\([^)]*\)).*/\1/p' "$src/debian/changelog")
[ "$changelog" = "$version" ] || { echo "FAIL: debian/changelog's latest entry is '$changelog', project() is at $version"; failed=1; }
[ $failed -eq 0 ] && echo "web/package.json $json and debian/changelog $changelog follow project()'s $version"
exit $failed
