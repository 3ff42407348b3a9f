#!/bin/bash
# Runs the package's own autopkgtest (debian/tests) on a built package in a throwaway Debian root
# that this script makes, so that nothing is installed on the machine running it:
#   autopkgtest.sh SOURCE_DIR DEB WORK_DIR
# mmdebstrap makes a minimal root of this machine's Debian release, with autopkgtest in it, from
# the Debian archive apt uses here (its sources in /etc/apt). In a mount and process namespace of
# its own, with /dev, /proc and a fresh /tmp, autopkgtest's null runner then installs the package
# and what its tests need into that root and runs the tests there. Needs root; exit status 77
# means skipped: a tool is missing, or this is not root.
set -u
src=$1 deb=$2 work=$3
. "$src/tests/require_tools.sh"
for tool in mmdebstrap unshare chroot; do
  command -v "$tool" >/dev/null || skip "$tool is missing (./ravonik.sh test installs mmdebstrap)"
done
[ "$(id -u)" -eq 0 ] || skip "the throwaway root is made and entered as root"
root=$work/root
# A root of an earlier run may still be there: only ever removed when nothing is mounted in it.
if [ -d "$root" ] && grep -q " $root/" /proc/mounts; then
  echo "FAIL: $root still has file systems mounted in it"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
# apt's own Debian sources on this machine, in either of apt's formats.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && grep -q '^[^#]*debian' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "FAIL: no Debian sources in /etc/apt"; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

echo "== a fresh $suite root with autopkgtest (mmdebstrap, from ${sources[*]})"
start=$SECONDS
mmdebstrap --variant=apt --quiet --include=autopkgtest --skip=cleanup/apt/lists "$suite" "$root" "${sources[@]}" \
  >"$work/mmdebstrap.log" 2>&1 || {
  tail -20 "$work/mmdebstrap.log"
  echo "FAIL: mmdebstrap could not make the root"
  exit 1
}
echo "made in $((SECONDS - start)) s"

# What the tests read of the source tree: debian/ and the files debian/tests uses.
tree=$root/srv/ravonik
mkdir -p "$tree/tools/replay"
cp -r "$src/debian" "$src/scripts" "$tree/"
cp -r "$src/tools/replay/scripts" "$tree/tools/replay/"
cp "$deb" "$root/srv/"
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "== autopkgtest $(basename "$deb") -- null, in the root"
start=$SECONDS
# The namespace's mounts are its own (private) where the machine's root is a mount point. Inside
# a chroot it is not, and the kernel refuses to change its propagation: there the mounts are
# shared with the machine and are taken down again explicitly before the namespace ends.
propagation=private
mountpoint -q / || propagation=unchanged
unshare --mount --propagation "$propagation" --fork --pid sh -c '
  root=$1 deb=$2
  trap "umount -R \"\$root/tmp\" \"\$root/proc\" \"\$root/dev\" 2>/dev/null" EXIT
  mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" &&
    mount -t tmpfs tmpfs "$root/tmp" &&
    chroot "$root" autopkgtest --output-dir /srv/out "/srv/$deb" /srv/ravonik -- null' \
  sh "$root" "$(basename "$deb")" >"$work/autopkgtest.log" 2>&1
status=$?
echo "ran in $((SECONDS - start)) s, status $status"
cat "$root/srv/out/installed-game-stdout" 2>/dev/null
cat "$root/srv/out/summary" 2>/dev/null
if [ "$status" -ne 0 ]; then
  tail -40 "$work/autopkgtest.log"
  echo "FAIL: autopkgtest status $status (its whole log: $work/autopkgtest.log)"
  exit 1
fi
# The namespace and its mounts ended with its last process: the root is plain files now.
grep -q " $root/" /proc/mounts && { echo "FAIL: file systems are still mounted in $root"; exit 1; }
rm -rf "$root"
echo PASS
