#!/bin/bash
# HACKING.md's table of folders against the tree: hacking_table_test.sh SOURCE_DIR
# Every folder of the code's roots that holds a file has its row, and every row names a folder that
# is there, so a folder added, moved or removed without its row fails.
set -u
src=$1
table=$(sed -n 's/^| `\([^`]*\)\/` |.*/\1/p' "$src/HACKING.md" | sort)
[ -n "$table" ] || { echo "FAIL: HACKING.md has no table of folders"; exit 1; }
failed=0
for row in $table; do
  [ -d "$src/$row" ] || { echo "FAIL: HACKING.md has a row for $row/, which is not in the tree"; failed=1; }
done
# The folders that hold files, under the roots the table describes; built or fetched folders and
# the fuzzers' corpora (data of the fuzz folder's row) are not the code's.
folders=$(cd "$src" && find src web hall tools tests bench scripts data cmake -type f \
  -not -path 'web/node_modules/*' -not -path 'tests/fuzz/corpus/*' -printf '%h\n' | sort -u)
for folder in $folders; do
  grep -qx -- "$folder" <<<"$table" || { echo "FAIL: $folder/ has no row in HACKING.md's table"; failed=1; }
done
exit $failed
