#!/usr/bin/env bash
# Screenshots of the installer's and the uninstaller's pages under Wine on a
# virtual display, at 96, 144 and 192 DPI, and of welvo-cli in a console
# window. Run by hand after scripts/package.sh; not a test (it judges
# nothing), the pictures are for people to look at.
#
#   shots.sh <setup.exe> <welvo-cli.exe> <work folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/wine-gui.sh"
setup=$(realpath "$1") cli=$(realpath "$2") work="$3"
rm -rf "$work"
wine_gui_env "$work"
shots="$WINE_GUI_ROOT/shots"
mkdir -p "$shots"
wine_gui_display virtual
trap wine_gui_stop EXIT
wine_gui_prefix
# The installer's Chinese pages ask for the dialog font by its Chinese name.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '宋体' /t REG_SZ \
  /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1

# The window whose title matches, once it shows.
window() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1; }
shot() { sleep 1.5; import -window root -crop "$(geometry "$1")" "$shots/$2.png"; echo "$shots/$2.png"; }
# The window's frame on the screen, for the crop.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
}
press() { xdotool windowfocus --sync "$1" 2>/dev/null || true; xdotool key "$2"; }

for dpi in 96 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w
  inst=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
  wine "$setup" &
  pid=$!
  w=$(window 'Welvo .* 安装')
  shot "$w" "install-1-licence-$dpi"
  press "$w" Return # 我接受
  shot "$w" "install-2-folder-$dpi"
  press "$w" Return # 安装
  sleep 2
  shot "$w" "install-3-finish-$dpi"
  press "$w" Return # 完成, which starts Welvo
  wait $pid
  w=$(window '^Welvo v')
  shot "$w" "started-by-installer-$dpi"
  press "$w" alt+F4
  wineserver -w
  wine "$(winepath -u "$inst\\Programs\\Welvo\\uninstall.exe")"
  w=$(window 'Welvo .* 卸载')
  shot "$w" "uninstall-1-confirm-$dpi"
  press "$w" Return # 下一步
  shot "$w" "uninstall-2-choose-$dpi"
  press "$w" Return # 卸载
  sleep 2
  shot "$w" "uninstall-3-done-$dpi"
  press "$w" Return
  wineserver -w
done

# welvo-cli on a console: Chinese in columns, whatever the code page.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
cp "$cli" "$WINEPREFIX/drive_c/welvo-cli.exe"
wine reg add 'HKCU\Console' /v FaceName /t REG_SZ /d 'WenQuanYi Micro Hei Mono' /f >/dev/null 2>&1
wineconsole cmd /k 'chcp 437 & C:\welvo-cli.exe scan --only sys_temp_user,sys_logs,sys_inet_cache & C:\welvo-cli.exe large C:\windows --min 4MB & C:\welvo-cli.exe disk C:\windows\system32' &
w=$(window 'cmd')
sleep 4
shot "$w" "console"
