#!/usr/bin/env bash
# The file-table benchmark's growth table: for each file count, an NTFS
# image of that many files (tests/ntfs/make_image.sh --files N, 100 files a
# folder), its tree copied to the native file system, and bench_table.exe
# under Wine comparing the table read of drive X: (the image: its raw volume
# through dosdevices "x::", a read-only ntfs-3g mount through "x:") with the
# walk of the copy on drive Y:. Needs root and FUSE, and the mingw build.
#
#   bench/mft.sh [FILES ...]     (default: 25000 100000 250000)
#
# Everything lives in build/mingw/bench-mft and is removed after each count.
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(25000 100000 250000)
exe=build/mingw/bench/bench_table.exe
[ -f "$exe" ] || { echo "bench/mft.sh: build the mingw preset first ($exe)" >&2; exit 1; }
root=$(pwd)/build/mingw/bench-mft
mkdir -p "$root"
export WELVO_WINE_ROOT="$root/wine"
scripts/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
dos="$WELVO_WINE_ROOT/prefix/dosdevices"
for n in "${counts[@]}"; do
  work="$root/$n"
  mkdir -p "$work/mnt" "$work/copy"
  cleanup() {
    rm -f "$dos/x:" "$dos/x::" "$dos/y:"
    if mountpoint -q "$work/mnt"; then umount "$work/mnt" || umount -l "$work/mnt"; fi
    rm -rf "$work"
  }
  trap cleanup EXIT
  start=$(date +%s)
  tests/ntfs/make_image.sh --files "$n" "$work/image.img" "$work/manifest" >/dev/null
  ntfs-3g -o ro "$work/image.img" "$work/mnt"
  cp -a "$work/mnt/." "$work/copy/"
  ln -sfn "$work/mnt" "$dos/x:"
  ln -sfn "$work/image.img" "$dos/x::"
  ln -sfn "$work/copy" "$dos/y:"
  echo "== $n files (image made and copied in $(( $(date +%s) - start )) s)"
  scripts/wine-run.sh "$exe" 'X:\' 'Y:\' 5
  cleanup
  trap - EXIT
done
