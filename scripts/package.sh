#!/usr/bin/env bash
# Builds the release a Windows user installs:
#   dist/welvo-<version>-win64.zip    welvo.exe, welvo-cli.exe, readme.txt, LICENSE.txt
#   dist/welvo-<version>-setup.exe    the NSIS installer (per user, no administrator)
# The version comes from src/base/version.h, the one version header.
#
#   package.sh [--from <mingw build dir>] [--out <dir>]
# Without --from it builds both programs with the mingw preset first; with it,
# it packs the programs already built there (the test does that).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
from="" out="$root/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --from) from="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: package.sh [--from <mingw build dir>] [--out <dir>]" >&2; exit 2 ;;
  esac
done
scripts/deps.sh package
if [ -z "$from" ]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "${WELVO_JOBS:-$(nproc)}" --target welvo welvo-cli
  from="$root/build/mingw"
fi
from=$(cd "$from" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^#define WV_VERSION_TEXT "\(.*\)"$/\1/p' src/base/version.h)
version4=$(sed -n 's/^#define WV_VERSION_TEXT4 "\(.*\)"$/\1/p' src/base/version.h)
[ -n "$version" ] && [ -n "$version4" ] || { echo "no version in src/base/version.h" >&2; exit 1; }

name="welvo-$version"
work="$from/package"
stage="$work/$name"
rm -rf "$work"
mkdir -p "$stage"
# Stripped: the build carries debug information the user has no use for.
strip=x86_64-w64-mingw32-strip
"$strip" -o "$stage/welvo.exe" "$from/src/ui/welvo.exe"
"$strip" -o "$stage/welvo-cli.exe" "$from/src/cli/welvo-cli.exe"
# Texts with CR LF and a byte-order mark, so every Notepad shows the Chinese.
to_windows_text() { printf '\xEF\xBB\xBF'; sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$1"; }
to_windows_text packaging/readme.txt >"$stage/readme.txt"
to_windows_text LICENSE >"$stage/LICENSE.txt"
# The same bytes from the same sources: every file dated by the last commit.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
touch -d "@$epoch" "$stage"/* "$stage"

zip="$out/$name-win64.zip"
rm -f "$zip"
(cd "$work" && TZ=UTC zip -q -X -r "$zip" "$name")

# The picture beside the installer's last page: the program's icon on the
# window's own dark background (164 x 314, as the page wants it).
side="$work/side.bmp"
convert -size 164x314 xc:'#1E2230' \
  \( "$root/src/ui/res/welvo.ico[0]" -filter Lanczos -resize 64x64 \) \
  -gravity north -geometry +0+48 -composite -type TrueColor BMP3:"$side"

setup="$out/$name-setup.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$stage" \
  -DICON="$root/src/ui/res/welvo.ico" -DSIDE="$side" -DOUTFILE="$setup" packaging/welvo.nsi
echo "$zip"
echo "$setup"
