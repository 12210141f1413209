; The Welvo installer: a per-user install into %LOCALAPPDATA%\Programs\Welvo
; without administrator rights, a Start-menu shortcut, an uninstaller listed
; in Apps & Features, silent mode /S. The uninstaller removes what was
; installed and keeps welvo.ini (the user's whitelist) unless asked: the box
; on its components page, or /PURGE on its command line.
;
; Built by scripts/package.sh:
;   makensis -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DSTAGE=<files> -DICON=<ico> -DSIDE=<bmp>
;            -DOUTFILE=<exe>

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
RequestExecutionLevel user

!macro require NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined (scripts/package.sh does it)"
  !endif
!macroend
!insertmacro require VERSION
!insertmacro require VERSION4
!insertmacro require STAGE
!insertmacro require ICON
!insertmacro require SIDE
!insertmacro require OUTFILE

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Welvo"

Name "Welvo ${VERSION}"
Caption "Welvo ${VERSION} 安装"
UninstallCaption "Welvo ${VERSION} 卸载"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Welvo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Welvo ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=2052 "ProductName" "Welvo"
VIAddVersionKey /LANG=2052 "CompanyName" "Welvo"
VIAddVersionKey /LANG=2052 "FileDescription" "Welvo installer"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "MIT License"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\welvo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 Welvo"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\readme.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "查看说明（含命令行用法）"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "将从下面的文件夹卸载 Welvo。白名单设置（welvo.ini）默认保留，下一页可选择一并删除。"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "勾选要删除的内容。"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  ; The programs are 64-bit: say so rather than install what cannot start.
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP|MB_OK "Welvo 需要 64 位 Windows。" /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

Section "Welvo" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\welvo.exe"
  File "${STAGE}\welvo-cli.exe"
  File "${STAGE}\readme.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Welvo.lnk" "$INSTDIR\welvo.exe" "" "$INSTDIR\welvo.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Welvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Welvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\welvo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; --------------------------------------------------------------- uninstall --

Section "un.Welvo 程序文件" SecUnProgram
  SectionIn RO
  Delete "$INSTDIR\welvo.exe"
  Delete "$INSTDIR\welvo-cli.exe"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Welvo.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only an empty folder goes: welvo.ini, or anything the user put there, stays.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.白名单设置 welvo.ini" SecUnSettings
  Delete "$INSTDIR\welvo.ini"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecUnSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
