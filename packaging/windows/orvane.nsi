; The Windows installer: orvane.exe with its run-time DLLs and Qt plug-ins, data\app.so, and
; data\tessel_assets\ with the images, the invite code and the daemon's folder. Per user, no
; elevation. /S installs silently. Built by tools/build-windows.sh:
;   makensis -DSOURCE=<install folder> -DVERSION=1.0.5 -DFILES=<uninstall list> -DOUTFILE=<exe> orvane.nsi
; The client is 64-bit only, and so is the installer (a 32-bit one would need WoW64).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "Orvane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Orvane"
InstallDirRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane" "InstallLocation"
RequestExecutionLevel user
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orvane Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 Orvane. All rights reserved."

!define MUI_ICON "${SOURCE_ROOT}\host\resources\orvane.ico"
!define MUI_UNICON "${SOURCE_ROOT}\host\resources\orvane.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvane.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"

Section "Orvane"
  ; A running client and its daemons hold their files open: end them first. As an update, the
  ; installer was started by that client, which ends without taking the installer with it.
  IfFileExists "$INSTDIR\orvane.exe" 0 +2
    ExecWait '"$INSTDIR\orvane.exe" --exit'
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Orvane.lnk" "$INSTDIR\orvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\orvane.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly the files the installer put there, then the folders that are left empty, so a
; folder chosen by the user keeps everything else. The user's data (the roaming Orvane folder,
; the planets) stays.
Section "Uninstall"
  IfFileExists "$INSTDIR\orvane.exe" 0 +2
    ExecWait '"$INSTDIR\orvane.exe" --exit'
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Orvane"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\Orvane.lnk"
  !include "${FILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
