#!/usr/bin/env bash
# Drive X: of the Windows tier's Wine prefix as an NTFS test image: the image
# file behind dosdevices/x:: (so \\.\X: reads the raw volume) and a read-only
# ntfs-3g mount of it behind dosdevices/x: (so X:\ lists as a folder).
#
#   map_drive.sh map WINE_ROOT IMAGES     makes the image and maps it
#   map_drive.sh unmap WINE_ROOT IMAGES   unmaps it and unmounts the image
#
# WINE_ROOT is the folder scripts/wine-run.sh keeps the prefix in. Mapping
# needs what make_image.sh needs (root, FUSE) and fails loudly without it.
set -euo pipefail
what="$1"
root="$2"
images="$3"
here=$(cd "$(dirname "$0")" && pwd)
dosdevices="$root/prefix/dosdevices"
mnt="$images/mnt"
case "$what" in
  map)
    mkdir -p "$images" "$mnt"
    if mountpoint -q "$mnt"; then umount "$mnt"; fi
    "$here/make_image.sh" "$images/main.img" "$images/main.manifest"
    ntfs-3g -o ro "$images/main.img" "$mnt"
    # The prefix is made on first use; make sure it exists before mapping.
    WELVO_WINE_ROOT="$root" "$here/../../scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
    [ -d "$dosdevices" ] || { echo "map_drive.sh: no Wine prefix at $root" >&2; exit 1; }
    ln -sfn "$mnt" "$dosdevices/x:"
    ln -sfn "$images/main.img" "$dosdevices/x::"
    ;;
  unmap)
    rm -f "$dosdevices/x:" "$dosdevices/x::"
    if mountpoint -q "$mnt"; then umount "$mnt" || umount -l "$mnt"; fi
    ;;
  *)
    echo "usage: map_drive.sh map|unmap WINE_ROOT IMAGES" >&2
    exit 2
    ;;
esac
