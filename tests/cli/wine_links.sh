#!/usr/bin/env bash
# Wine shows a Unix symbolic link to a file as a plain file and opens it
# straight through to its target. Real such links, made here on the Unix
# side, in a temporary folder the console program cleans and shreds, point at
# a sentinel outside the Wine prefix: the sentinel must survive everything,
# while the plain files beside the links go as asked.
#
#   wine_links.sh <welvo-cli.exe> <work dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli="$1"
work="$2"
fail=0
ok() { echo "ok  : $*"; }
bad() { echo "FAIL: $*"; fail=1; }

rm -rf "$work"
mkdir -p "$work/outside" "$work/bin"
work=$(cd "$work" && pwd)
export WELVO_WINE_ROOT="$work/wine"
# The prefix is some 700 MB and nothing reads it once the test ends.
finish() {
  "$here/../../scripts/wine-stop.sh" "$WELVO_WINE_ROOT" >/dev/null 2>&1 || true
  [ "${WELVO_KEEP_PREFIX:-}" = 1 ] || rm -rf "$WELVO_WINE_ROOT/prefix"
}
trap finish EXIT
cp "$cli" "$work/bin/welvo-cli.exe"
sentinel="$work/outside/sentinel.txt"
printf 'the user data a link leads to\n' >"$sentinel"
want=$(sha256sum "$sentinel" | cut -d' ' -f1)
cp "$sentinel" "$work/sentinel.orig"
sentinel_ok() { [ -f "$sentinel" ] && [ "$(sha256sum "$sentinel" | cut -d' ' -f1)" = "$want" ]; }

# The prefix first (wine-run.sh makes it), then the planted folder in it.
"$here/../../scripts/wine-run.sh" "$work/bin/welvo-cli.exe" --version >/dev/null
drive_c="$WELVO_WINE_ROOT/prefix/drive_c"
plant() {
  cp "$work/sentinel.orig" "$sentinel" # each round starts with it whole
  rm -rf "$drive_c/links"
  mkdir -p "$drive_c/links/temp/sub"
  ln -s "$sentinel" "$drive_c/links/temp/link.tmp"
  ln -s "$sentinel" "$drive_c/links/temp/sub/deeper.log"
  printf 'junk' >"$drive_c/links/temp/plain.tmp"
  printf 'junk' >"$drive_c/links/temp/sub/plain.log"
  # Junk a clean is to take is older than a day (the temporary-file rows keep
  # younger files); Wine shows a link with its target's times.
  touch -d '8 days ago' "$sentinel" "$drive_c/links/temp/plain.tmp" \
    "$drive_c/links/temp/sub/plain.log"
}

# welvo-cli in the prefix with %TEMP% at the planted folder (Wine takes
# %TEMP% from the prefix, not from this shell); prints its output, then
# "exit=<code>".
cli_in_prefix() {
  printf '@set TEMP=C:\\links\\temp\r\n@set TMP=C:\\links\\temp\r\n@Z:%s\\bin\\welvo-cli.exe %%*\r\n@exit /b %%ERRORLEVEL%%\r\n' \
    "${work//\//\\}" >"$drive_c/links.bat"
  local rc=0
  "$here/../../scripts/wine-run.sh" "$drive_c/windows/system32/cmd.exe" /c 'C:\links.bat' "$@" \
    2>&1 | tr -d '\r' || rc=$?
  echo "exit=$rc"
}

for mode in permanent recycle; do
  plant
  out=$(cli_in_prefix clean --to $mode --only sys_temp_user --yes --json)
  if sentinel_ok; then ok "clean --to $mode leaves the link's target alone"; else bad "clean --to $mode reached the sentinel: $out"; fi
  if [ ! -e "$drive_c/links/temp/plain.tmp" ] && [ ! -e "$drive_c/links/temp/sub/plain.log" ]; then
    ok "clean --to $mode removes the plain files"
  else
    bad "clean --to $mode left plain files: $out"
  fi
  if [ -L "$drive_c/links/temp/link.tmp" ] && grep -q '^exit=1$' <<<"$out"; then
    ok "clean --to $mode keeps the links and says so (exit 1)"
  else
    bad "clean --to $mode: links or exit code: $out"
  fi
done

plant
out=$(cli_in_prefix shred 'C:\links\temp\link.tmp' --yes)
if sentinel_ok && [ -L "$drive_c/links/temp/link.tmp" ] && grep -q '^exit=1$' <<<"$out"; then
  ok "shred of a link refuses (exit 1), target intact"
else
  bad "shred: $out"
fi
out=$(cli_in_prefix shred 'C:\links\temp\plain.tmp' --yes)
if [ ! -e "$drive_c/links/temp/plain.tmp" ] && grep -q '^exit=0$' <<<"$out"; then
  ok "shred of a plain file works"
else
  bad "shred of a plain file: $out"
fi

# Community rules whose roots lead through Unix links: into Documents (which
# Wine itself makes a link to $HOME) followed by "\*", a wildcard that stands
# for a link to the profile, and a root that is such a link. None may take
# the document or the sentinel beside it; a link to a plain application
# folder still works.
home_docs="$drive_c/users/$(id -un)/Documents"
rl="$drive_c/rulelinks"
rm -rf "$rl"
mkdir -p "$rl/Local/App" "$rl/Local/P" "$rl/Local/Own/Cache" "$home_docs/WelvoLinkWork"
printf 'thesis' >"$home_docs/WelvoLinkWork/thesis.docx"
printf 'sentinel' >"$home_docs/WelvoLinkWork/sentinel.txt"
printf 'junk' >"$rl/Local/Own/Cache/junk.tmp"
ln -s "$home_docs" "$rl/Local/App/docs"
ln -s "$drive_c/users/$(id -un)" "$rl/Local/P/x"
ln -s "$rl/Local/Own" "$rl/Local/Fine"
printf '[Link Star]\r\nFileKey1=%%LocalAppData%%\\App\\docs\\*|*|RECURSE\r\n\r\n[Link Wild]\r\nFileKey1=%%LocalAppData%%\\P\\*\\Documents|*|RECURSE\r\n\r\n[Link Root]\r\nFileKey1=%%LocalAppData%%\\App\\docs|*|RECURSE\r\n\r\n[Link Fine]\r\nFileKey1=%%LocalAppData%%\\Fine\\*|*.tmp|RECURSE\r\n' \
  >"$work/bin/winapp2.ini"
printf '@set LOCALAPPDATA=C:\\rulelinks\\Local\r\n@Z:%s\\bin\\welvo-cli.exe %%*\r\n@exit /b %%ERRORLEVEL%%\r\n' \
  "${work//\//\\}" >"$drive_c/rulelinks.bat"
out=$("$here/../../scripts/wine-run.sh" "$drive_c/windows/system32/cmd.exe" /c 'C:\rulelinks.bat' \
  clean --only 'winapp2:Link Star,winapp2:Link Wild,winapp2:Link Root,winapp2:Link Fine' \
  --include-unchecked --to permanent --yes --json 2>&1 | tr -d '\r' || true)
if [ -f "$home_docs/WelvoLinkWork/thesis.docx" ] && [ -f "$home_docs/WelvoLinkWork/sentinel.txt" ]; then
  ok "rules through Unix links into Documents leave the document and its sentinel"
else
  bad "a rule through a Unix link reached Documents: $out"
fi
if [ ! -e "$rl/Local/Own/Cache/junk.tmp" ]; then
  ok "a rule through a link to an application's folder still cleans it"
else
  bad "the link to a plain folder was not followed: $out"
fi
rm -rf "$rl" "$home_docs/WelvoLinkWork" "$work/bin/winapp2.ini"

[ $fail -eq 0 ] && echo "all checks passed"
exit $fail
