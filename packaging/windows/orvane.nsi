; The Windows installer: orvane.exe with Qt's run-time files, data\app.so, and
; data\tessel_assets\ with the images, the invite code and the daemon's folder.
; makensis /DSOURCE=<install folder> /DVERSION=1.0.5 orvane.nsi
Unicode true
!include "MUI2.nsh"

Name "Orvane"
OutFile "Orvane_Setup.exe"
InstallDir "$LOCALAPPDATA\Programs\Orvane"
RequestExecutionLevel user
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orvane Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 Orvane. All rights reserved."

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Orvane"
  ; A running client and its daemons hold their files open.
  nsExec::Exec '"$INSTDIR\orvane.exe" --exit'
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Orvane.lnk" "$INSTDIR\orvane.exe"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane" "DisplayName" "Orvane"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane" "UninstallString" '"$INSTDIR\Uninstall.exe"'
SectionEnd

Section "Uninstall"
  nsExec::Exec '"$INSTDIR\orvane.exe" --exit'
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Orvane"
  DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"
  Delete "$SMPROGRAMS\Orvane.lnk"
  RMDir /r "$INSTDIR"
SectionEnd
