#!/usr/bin/env bash
# Makes a real NTFS image for the file-table tests: mkntfs formats it, and it
# is filled through ntfs-3g's FUSE mount, which is also the oracle: the
# manifest lists every entry as ntfs-3g shows it.
#
#   make_image.sh [--files N] [--sector BYTES] IMAGE MANIFEST
#
# Without --files the image holds the test contents below. With --files it
# holds N files of 0 to 9 bytes, 100 to a folder, for the benchmark and the
# other geometries. --sector formats with that sector size (512 by default).
#
# The manifest has one line per entry: type (f file, d folder, l link), the
# record number (ntfs-3g's inode number), the number of names, the size and
# the path, tab-separated; then "deleted RECORD" for files removed at the end.
#
# Needs root and /dev/fuse (FUSE). Without them it fails and says why: the
# tests need the mount as their oracle and are never skipped silently.
set -euo pipefail
files=
sector=512
while [ $# -gt 2 ]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --sector) sector="$2"; shift 2 ;;
    *) echo "make_image.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
img="$1"
manifest="$2"
for tool in mkntfs ntfs-3g setfattr; do
  command -v "$tool" >/dev/null || { echo "make_image.sh: $tool is missing (scripts/deps.sh test installs it)" >&2; exit 1; }
done
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ]; then
  echo "make_image.sh: filling an NTFS image needs root and /dev/fuse (a FUSE mount through ntfs-3g)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/welvo-ntfs.XXXXXX")
mnt="$work/mnt"
mkdir -p "$mnt"
cleanup() {
  cd /
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt" || umount -l "$mnt" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$files" ]; then
  size_mb=$(( files * 3 / 1000 + 32 ))
else
  size_mb=96
fi
rm -f "$img"
truncate -s "${size_mb}M" "$img"
mkntfs -F -Q -q -L welvo -s "$sector" "$img" >/dev/null 2>&1
if ! ntfs-3g -o compression,big_writes "$img" "$mnt"; then
  echo "make_image.sh: ntfs-3g could not mount $img (FUSE unavailable?)" >&2
  exit 1
fi
cd "$mnt"

# Bytes of text that compress well.
text() { head -c "$1" < <(yes 'welvo NTFS test line'); }

# The raw reparse data of a junction (a mount point) to the Windows path $1,
# in the REPARSE_DATA_BUFFER layout:
# https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_reparse_data_buffer
utf16() { local s="$1" i; for ((i = 0; i < ${#s}; i++)); do printf '%02x00' "'${s:i:1}"; done; }
le16() { printf '%02x%02x' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )); }
junction_data() {
  local sub prn sl pl body
  sub=$(utf16 "\\??\\$1"); prn=$(utf16 "$1")
  sl=$(( ${#sub} / 2 )); pl=$(( ${#prn} / 2 ))
  body="$(le16 0)$(le16 $sl)$(le16 $(( sl + 2 )))$(le16 $pl)${sub}0000${prn}0000"
  printf '0x030000a0%s%s%s' "$(le16 $(( ${#body} / 2 )))" "$(le16 0)" "$body"
}
# A relative symbolic link (flags 1) to $1.
symlink_data() {
  local sub sl body
  sub=$(utf16 "$1"); sl=$(( ${#sub} / 2 ))
  body="$(le16 0)$(le16 $sl)$(le16 $sl)$(le16 $sl)01000000${sub}${sub}"
  printf '0x0c0000a0%s%s%s' "$(le16 $(( ${#body} / 2 )))" "$(le16 0)" "$body"
}

if [ -n "$files" ]; then
  # 100 files a folder, sizes 0 to 9 bytes (resident data, as small files are).
  dirs=$(( (files + 99) / 100 ))
  for ((d = 0; d < dirs; d++)); do
    dir=$(printf 'd%04d/s%02d' $(( d / 50 )) $(( d % 50 )))
    mkdir -p "$dir"
    n=$(( files - d * 100 )); [ $n -gt 100 ] && n=100
    for ((k = 0; k < n; k++)); do printf '%*s' $(( k % 10 )) '' > "$dir/f$k"; done
  done
else
  # Nested folders; empty, resident and non-resident files; names in Chinese
  # and outside the Basic Multilingual Plane (surrogate pairs).
  mkdir -p docs/a/b/c 'docs/中文目录'
  text 300 > docs/a/b/c/deep.txt
  : > docs/empty.txt
  text 200000 > docs/big.bin
  text 1234 > 'docs/中文目录/文件.txt'
  text 777 > 'docs/表情😀.txt'
  text 5 > 'docs/𠀀古.txt'
  mkdir -p 'docs/𠀀夹😀'
  text 9 > 'docs/𠀀夹😀/x.txt'
  text 66 > docs/hidden.txt
  setfattr -n system.ntfs_attrib_be -v 0x00000006 docs/hidden.txt # hidden, system
  # A sparse file: 30 MiB long, one block written.
  mkdir sparse
  truncate -s 30M sparse/holes.bin
  text 4096 | dd of=sparse/holes.bin bs=4096 seek=2560 conv=notrunc status=none
  # A compressed folder: what is written into it is compressed.
  mkdir packed
  setfattr -n system.ntfs_attrib_be -v 0x00000810 packed
  text 300000 > packed/text.txt
  mkdir packed/sub
  text 100000 > packed/sub/more.txt
  # Hard links, in the same folder and across folders.
  mkdir links other
  text 5000 > links/original.txt
  ln links/original.txt links/again.txt
  ln links/original.txt other/alias.txt
  # A folder of 10,000 entries.
  mkdir many
  (cd many && seq -f 'f%05g' 0 9999 | xargs touch && seq -f 'f%05g' 0 3 9999 | xargs truncate -s 7)
  # Enough names to need an attribute list (ntfs-3g keeps each outside its
  # record): a few long ones, two of them removed again, which leaves room
  # in the record for the list (the tests move it in, as Windows keeps a
  # small list), and many.
  mkdir -p attrlist/more
  long=$(printf 'n%.0s' {1..180})
  text 2000 > attrlist/few.bin
  for i in 1 2 3 4 5 6; do ln attrlist/few.bin "attrlist/few-$i-$long"; done
  rm "attrlist/few-1-$long" "attrlist/few-2-$long"
  text 3000 > attrlist/many.bin
  for i in $(seq 1 70); do ln attrlist/many.bin "attrlist/more/many-$i-$long"; done
  # A junction and a symbolic link, written as raw reparse data.
  mkdir -p reparse/junction
  text 10 > reparse/plain.txt
  : > reparse/filelink
  # ntfs-3g cannot show these two once they are links (reading them back
  # fails), so the manifest names them here.
  links=$(stat -c 'reparse\t%i\t%n' reparse/junction reparse/filelink)
  setfattr -n system.ntfs_reparse_data -v "$(junction_data 'X:\docs')" reparse/junction
  setfattr -n system.ntfs_reparse_data -v "$(symlink_data '..\links\original.txt')" reparse/filelink
  # A file in hundreds of pieces, too many for its record: fill the volume
  # with one-cluster files, free every other one, and write into the holes.
  mkdir -p frag/pad
  free=$(df -B1 --output=avail . | tail -1)
  head -c $(( free - 8 * 1048576 )) /dev/zero > frag/filler.bin
  head -c $(( 16 * 1048576 )) /dev/urandom > "$work/pad"
  (cd frag/pad && split -b 4096 -a 4 "$work/pad" p 2>/dev/null) || true
  holes=$(cd frag/pad && ls | awk 'NR % 2' | tee "$work/holes" | wc -l)
  (cd frag/pad && xargs rm < "$work/holes")
  text $(( holes * 4096 * 3 / 4 )) > frag/pieces.bin
  rm frag/filler.bin
  # Folders the protected list names when the volume is C:.
  mkdir -p Windows/System32/drivers Windows/Fonts Windows/Temp 'Program Files/App'
  text 1000 > Windows/System32/drivers/x.sys
  text 2000 > Windows/Fonts/f.ttf
  text 300 > Windows/Temp/t.tmp
  text 42 > Windows/win.ini
  text 5000 > 'Program Files/App/app.exe'
  # Paths longer than a walk can build (1,023 units, "X:\" included): five
  # levels of 251-unit names, a file at each level, and at the fourth one
  # whose path is 1,021 units and one of 1,026.
  long=$(printf 'd%.0s' {1..250})
  p=deep
  for i in 1 2 3 4 5; do
    p="$p/$i$long"
    mkdir -p "$p"
    text $(( i * 100 )) > "$p/f.txt"
  done
  text 7 > "deep/1$long/2$long/3$long/4$long/longer.txt"
  # Deleted files: their records stay in the table, no longer in use.
  mkdir -p deleted/old
  text 100000 > deleted/gone.bin
  text 50 > deleted/gone.txt
  text 500 > deleted/old/inside.txt
  text 10 > deleted/kept.txt
  gone=$(stat -c '%i' deleted/gone.bin deleted/gone.txt deleted/old deleted/old/inside.txt)
  rm -r deleted/gone.bin deleted/gone.txt deleted/old
fi

# Links come from the lines above: ntfs-3g shows them as symbolic links, or,
# when it cannot translate them, not at all (find reports them and goes on).
find . -mindepth 1 \( -type l -o -printf '%y\t%i\t%n\t%s\t%P\n' \) > "$work/manifest" 2>/dev/null || true
[ -n "${links:-}" ] && printf '%b\n' "$links" >> "$work/manifest"
for i in ${gone:-}; do printf 'deleted\t%s\n' "$i" >> "$work/manifest"; done
cd /
umount "$mnt"
mv "$work/manifest" "$manifest"
