; The Windows installer thumpit-setup.exe (makensis, from scripts/build-windows).
; It installs the programs, the DLLs and the read-only game data into
; Program Files\Thumpit, a Start menu entry and a desktop shortcut that start
; thumpit-hall.exe (a table with three computer players), and an uninstaller
; that removes exactly the files it installed. The game's writable files
; live in the player's %LOCALAPPDATA%\thumpit, made by the hall; the
; uninstaller keeps them unless asked ("Remove my settings and logs" on its
; components page, or /REMOVEPLAYERFILES on its command line).
; Defines from the build: VERSION (x.y.z), VERSION_TEXT (with the commit),
; PACKAGE_DIR (the folder to install), FILES_NSH and UNFILES_NSH (the
; install and uninstall lists of its files), OUTFILE, COMPRESSOR (lzma for
; the smallest file, zlib for a build five times as fast).
; A 64-bit installer for the 64-bit game (it also runs where no 32-bit
; Windows layer is, as in a 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID ${COMPRESSOR}
RequestExecutionLevel admin
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define APP "Thumpit"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Thumpit"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION_TEXT}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "CompanyName" "Thumpit developers"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Thumpit developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage components
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${APP} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Section "Thumpit"
  SetShellVarContext all
  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\thumpit-hall.exe" "" "$INSTDIR\thumpit.exe" 0
  CreateShortcut "$DESKTOP\${APP}.lnk" "$INSTDIR\thumpit-hall.exe" "" "$INSTDIR\thumpit.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Thumpit developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\thumpit.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "-un.Thumpit"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  Delete "$DESKTOP\${APP}.lnk"
  !include "${UNFILES_NSH}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my settings and logs" un_player_files
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\thumpit"
SectionEnd

Function un.onInit
  SetRegView 64
  ; /REMOVEPLAYERFILES: the player's folder goes too (for silent uninstalls).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEPLAYERFILES" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${un_player_files} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

