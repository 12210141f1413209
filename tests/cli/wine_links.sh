#!/usr/bin/env bash
# Wine shows a Unix symbolic link to a file as a plain file and opens it
# straight through to its target. Real such links, made here on the Unix
# side, in a temporary folder the console program cleans and shreds, point at
# a sentinel outside the Wine prefix: the sentinel must survive everything,
# while the plain files beside the links go as asked. Links to folders
# (which Wine lists as reparse points) must keep disk, large and dups inside
# the folder asked about, and a journal written by hand whose guards or
# paths are such links must change nothing.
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

# welvo-cli in the prefix with its stdout in a file (JSON, read back here);
# prints stderr, then "exit=<code>".
cli_to_file() {
  local out="$1"
  shift
  printf '@Z:%s\\bin\\welvo-cli.exe %%* > C:\\links\\out.txt\r\n@exit /b %%ERRORLEVEL%%\r\n' \
    "${work//\//\\}" >"$drive_c/links-out.bat"
  local rc=0
  "$here/../../scripts/wine-run.sh" "$drive_c/windows/system32/cmd.exe" /c 'C:\links-out.bat' "$@" \
    2>&1 | tr -d '\r' || rc=$?
  cp "$drive_c/links/out.txt" "$out"
  echo "exit=$rc"
}

# --- disk, large and dups never leave the folder they were asked about: a
# Unix link to / and one out of the prefix, beside real files and below.
rm -rf "$drive_c/links"
mkdir -p "$drive_c/links/measure/sub"
head -c 5000 /dev/zero >"$drive_c/links/measure/data.bin"
head -c 1000 /dev/zero >"$drive_c/links/measure/sub/more.bin"
ln -s / "$drive_c/links/measure/rootlink"
ln -s "$work/outside" "$drive_c/links/measure/outlink"
ln -s / "$drive_c/links/measure/sub/deeplink"
start=$(date +%s)
out=$(cli_to_file "$work/disk.json" disk 'C:\links\measure' --json)
took=$(($(date +%s) - start))
if grep -q '^exit=0$' <<<"$out" && python3 - "$work/disk.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
e = {x["name"]: x for x in d["entries"]}
assert sum(x["size"] for x in d["entries"]) == 6000, d
for name in ("rootlink", "outlink"):
    assert e[name]["is_link"] and e[name]["is_dir"] and e[name]["size"] == 0, e[name]
assert e["sub"]["size"] == 1000 and not e["sub"]["is_link"], e["sub"]
PY
then
  ok "disk counts 6,000 bytes in ${took}s and lists the links to / and out of the prefix with nothing counted"
else
  bad "disk followed a link out of its folder: $out $(cat "$work/disk.json")"
fi
out=$(cli_to_file "$work/parent.json" disk 'C:\links' --json)
if python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding="utf-8")); assert [x["size"] for x in d["entries"] if x["name"]=="measure"]==[6000], d' "$work/parent.json"; then
  ok "the parent's analysis counts the folder the same"
else
  bad "the parent's analysis: $out $(cat "$work/parent.json")"
fi
out=$(cli_to_file "$work/large.json" large 'C:\links\measure' --min 0 --json)
if python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding="utf-8")); p=sorted(f["path"] for f in d["files"]); assert p==["C:\\links\\measure\\data.bin","C:\\links\\measure\\sub\\more.bin"], p' "$work/large.json"; then
  ok "large lists the two files of the folder, nothing through the links"
else
  bad "large: $out $(cat "$work/large.json")"
fi
head -c 2000000 /dev/zero >"$work/outside/twin.bin"
cp "$work/outside/twin.bin" "$work/outside/twin2.bin"
out=$(cli_to_file "$work/dups.json" dups 'C:\links\measure' --json)
if python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding="utf-8")); assert d["groups"]==[], d' "$work/dups.json"; then
  ok "dups finds no copies through a link out of the folder"
else
  bad "dups: $out $(cat "$work/dups.json")"
fi
rm -f "$work/outside/twin.bin" "$work/outside/twin2.bin"

# --- A journal written by hand: guards that are Unix links to a user's
# document, and a path that is a Unix link to a user's file named like a
# guard. Nothing they lead to may change; the journal is kept aside and told
# once.
welvo_dir="$drive_c/users/$(whoami)/AppData/Local/Welvo"
mkdir -p "$welvo_dir" "$drive_c/links/temp" "$drive_c/links/docs"
docs="$drive_c/links/docs"
printf 'the only copy of a document\n' >"$docs/only-copy.docx"
ln "$docs/only-copy.docx" "$docs/backup.docx" # a second name, so that a dropped name would not be the last
printf 'a file the user named like a guard\n' >"$drive_c/links/temp/z.txt.welvo-keep"
ln "$drive_c/links/temp/z.txt.welvo-keep" "$docs/z-backup.txt"
printf 'beside them\n' >"$docs/sentinel.docx"
ln -s "$docs/only-copy.docx" "$drive_c/links/temp/x.tmp.welvo-keep"
ln -s "$docs/only-copy.docx" "$drive_c/links/temp/y.tmp.welvo-keep"
ln -s "$drive_c/links/temp/z.txt.welvo-keep" "$drive_c/links/temp/z.txt"
# Every name there, with its file, its names and where a link leads, and
# the contents of the files.
state() {
  (cd "$drive_c/links" && find docs temp -exec stat -c '%n %i %h %s %N' {} + | sort &&
    sha256sum docs/only-copy.docx docs/sentinel.docx temp/z.txt.welvo-keep 2>&1 || true)
}
sums_before=$(state)
doc_ino=$(stat -L -c %i "$docs/only-copy.docx")
z_ino=$(stat -c %i "$drive_c/links/temp/z.txt.welvo-keep")
T='C:\links\temp'
python3 - "$welvo_dir/clean-00000000000000aa-0.journal" "$doc_ino" "$z_ino" "$T" <<'PY'
import sys
path, doc, z, t = sys.argv[1:]
lines = [
    f"+1\t0\t{doc}\t{t}\\x.tmp\t\\\\?\\{t}\\x.tmp.welvo-keep",
    f"+2\t1\t{doc}\t{t}\\y.tmp\t\\\\?\\{t}\\y.tmp.welvo-keep",
    f"+3\t1\t{z}\t{t}\\z.txt\t\\\\?\\{t}\\z.txt.welvo-keep",
]
text = "\ufeffWelvo clean journal 1\n" + "\n".join(lines) + "\n+4\t1\t12"
open(path, "wb").write(text.encode("utf-16-le"))
PY
out=$(cli_in_prefix --version)
sums_after=$(state)
if [ "$sums_before" = "$sums_after" ] && grep -q '^exit=0$' <<<"$out"; then
  ok "a journal naming Unix links changes no file, name or link"
else
  bad "the journal's lines reached something: $out
before: $sums_before
after:  $sums_after"
fi
if grep -q '4 行无法读取或与磁盘上的文件不符' <<<"$out" && grep -q 'journal.aside' <<<"$out" &&
  [ -f "$welvo_dir/clean-00000000000000aa-0.journal.aside" ] &&
  [ ! -e "$welvo_dir/clean-00000000000000aa-0.journal" ]; then
  ok "the journal is kept aside and the console says so"
else
  bad "the journal was not kept aside and told: $out $(ls "$welvo_dir")"
fi
out=$(cli_in_prefix --version)
if ! grep -q '注意' <<<"$out"; then ok "told once"; else bad "told again: $out"; fi
rm -rf "$welvo_dir"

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
