; The Windows installer: orvane.exe with its run-time DLLs and Qt plug-ins, data\app.so, and
; data\tessel_assets\ with the images, the invite code and the daemon's folder. Per user, no
; elevation. /S installs silently. Built by tools/build-windows.sh:
;   makensis -DSOURCE=<install folder> -DVERSION=1.0.5 -DFILES=<file list> -DOUTFILE=<exe> orvane.nsi
; FILES defines ORVANE_EACH_FILE, which names every file of SOURCE (paths relative to it, with
; backslashes), installed-files.txt among them: the list the next version reads to remove what
; it no longer ships. SIGN (optional) is a command that signs the file named by %1.
; The client is 64-bit only, and so is the installer (a 32-bit one would need WoW64).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; A file that cannot be written stops the install (Retry or Cancel), never skipped.
AllowSkipFiles off
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "${FILES}"

!ifdef SIGN
  ; A signature that fails fails the build.
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "Orvane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Orvane"
RequestExecutionLevel user
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orvane Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 Orvane. All rights reserved."

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"
; The oldest Windows the client runs on: Windows 10 version 1809 (build 17763), as Qt 6 requires.
!define OLDEST_BUILD 17763
; How long a client that was asked to end may take to let go of its files.
!define FREE_WAIT_TENTHS 300

Var Upgrade         ; 1: an earlier version is installed in $INSTDIR
Var EndedClient     ; 1: a running client was ended, and is started again once installed

!define MUI_ICON "${SOURCE_ROOT}\host\resources\orvane.ico"
!define MUI_UNICON "${SOURCE_ROOT}\host\resources\orvane.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvane.exe"
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipWhenRestarted
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${AtLeastBuild} ${OLDEST_BUILD}
    MessageBox MB_OK|MB_ICONSTOP "Orvane needs Windows 10 version 1809 or later." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
  ; An upgrade goes where the earlier version is, whatever folder this installer would suggest.
  StrCpy $Upgrade 0
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\orvane.exe"
    StrCpy $INSTDIR $0
    StrCpy $Upgrade 1
  ${EndIf}
FunctionEnd

Function skipOnUpgrade
  ${If} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

Function skipWhenRestarted
  ${If} $EndedClient == 1
    Abort
  ${EndIf}
FunctionEnd

; Sets $R1 to the first of the given files that exists and cannot be opened for writing (a
; running program's image, or a DLL it has loaded), unless one was found already.
!macro CHECK_WRITABLE FILE
  ${If} $R1 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    FileOpen $R2 "$INSTDIR\${FILE}" a
    ${If} ${Errors}
      StrCpy $R1 "${FILE}"
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
!macroend

; $R8: one line of installed-files.txt. $R9: 1 when it names a file this version ships.
!macro IS_SHIPPED FILE
  StrCmp $R8 "${FILE}" 0 +2
    StrCpy $R9 1
!macroend

; Reads installed-files.txt of the version in $INSTDIR line by line and calls the function named
; by FUNCTION with each safe relative path in $R8 (never one that leaves the folder).
!macro FOR_EACH_EARLIER_FILE FUNCTION
  ; Read from a copy: the list itself is one of the files checked and replaced.
  InitPluginsDir
  Delete "$PLUGINSDIR\earlier-files.txt"
  ClearErrors
  CopyFiles /SILENT "$INSTDIR\installed-files.txt" "$PLUGINSDIR\earlier-files.txt"
  FileOpen $R7 "$PLUGINSDIR\earlier-files.txt" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R7 $R8
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ; Without the line end.
      ${Do}
        StrCpy $R6 $R8 1 -1
        ${If} $R6 == "$\n"
        ${OrIf} $R6 == "$\r"
          StrCpy $R8 $R8 -1
        ${Else}
          ${Break}
        ${EndIf}
      ${Loop}
      StrCpy $R6 $R8 1
      ${If} $R8 == ""
      ${OrIf} $R6 == "\"
      ${OrIf} $R6 == "/"
        ${Continue}
      ${EndIf}
      Push $R8
      Call isUnsafePath
      Pop $R6
      ${If} $R6 == 0
        Call ${FUNCTION}
      ${EndIf}
    ${Loop}
    FileClose $R7
  ${EndIf}
!macroend

; 1 on the stack when the path on the stack holds ".." or ":" (leaves the folder, names a drive
; or a stream).
Function isUnsafePath
  Exch $0
  Push $1
  Push $2
  StrLen $1 $0
  StrCpy $2 0
  ${DoWhile} $1 > 0
    IntOp $1 $1 - 1
    StrCpy $2 $0 2 $1
    ${If} $2 == ".."
      StrCpy $2 1
      ${Break}
    ${EndIf}
    StrCpy $2 $0 1 $1
    ${If} $2 == ":"
      StrCpy $2 1
      ${Break}
    ${EndIf}
    StrCpy $2 0
  ${Loop}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function checkEarlierFile
  !insertmacro CHECK_WRITABLE "$R8"
FunctionEnd

Function removeEarlierFile
  StrCpy $R9 0
  !insertmacro ORVANE_EACH_FILE IS_SHIPPED
  ${If} $R9 == 0
    Delete "$INSTDIR\$R8"
  ${EndIf}
FunctionEnd

; $R1 empty when every file this version writes and every file the earlier version left can be
; replaced; else the first that cannot.
Function findBusyFile
  StrCpy $R1 ""
  !insertmacro ORVANE_EACH_FILE CHECK_WRITABLE
  !insertmacro FOR_EACH_EARLIER_FILE checkEarlierFile
FunctionEnd

; A running client and its daemons hold their files: ask it to end ("--exit" returns once it has
; ended), then wait, boundedly, until every file can be replaced. Nothing is written before.
Function endRunningClient
  StrCpy $EndedClient 0
  retry:
  Call findBusyFile
  ${If} $R1 == ""
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\orvane.exe"
    ; Only a client that runs holds its own program file: that one comes back once installed.
    ; Files held by anything else (a program of the folder, a daemon ending) start no client.
    ClearErrors
    FileOpen $R2 "$INSTDIR\orvane.exe" a
    ${If} ${Errors}
      StrCpy $EndedClient 1
    ${Else}
      FileClose $R2
    ${EndIf}
    ExecWait '"$INSTDIR\orvane.exe" --exit'
  ${EndIf}
  ; An earlier client's "--exit" returns at once, before it has ended.
  StrCpy $R3 0
  ${Do}
    Call findBusyFile
    ${If} $R1 == ""
      Return
    ${EndIf}
    ${If} $R3 >= ${FREE_WAIT_TENTHS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R3 $R3 + 1
  ${Loop}
  ; Still in use: nothing has been changed.
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Orvane is still running and its files cannot be replaced ($R1). Close Orvane, then choose Retry." /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
FunctionEnd

Section "Orvane"
  Call endRunningClient
  ; What the earlier version shipped and this one does not goes; the user's data is elsewhere.
  ${If} $Upgrade == 1
    !insertmacro FOR_EACH_EARLIER_FILE removeEarlierFile
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Orvane.lnk" "$INSTDIR\orvane.exe"
  ; The client's own identity (AppUserModelID) on the shortcut, which NSIS cannot write: Windows
  ; names the client's notifications, with its icon, from the shortcut that carries it. The client
  ; run this way only writes the property and ends.
  ExecWait '"$INSTDIR\orvane.exe" --set-shortcut-id "$SMPROGRAMS\Orvane.lnk"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\orvane.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; An update replaced a running client: it comes back, signed in as before.
  ${If} $EndedClient == 1
    Exec '"$INSTDIR\orvane.exe"'
    SetAutoClose true
  ${EndIf}
SectionEnd

!macro UN_CHECK_WRITABLE FILE
  !insertmacro CHECK_WRITABLE "${FILE}"
!macroend

Function un.findBusyFile
  StrCpy $R1 ""
  !insertmacro ORVANE_EACH_FILE UN_CHECK_WRITABLE
FunctionEnd

Function un.endRunningClient
  retry:
  Call un.findBusyFile
  ${If} $R1 == ""
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\orvane.exe"
    ExecWait '"$INSTDIR\orvane.exe" --exit'
  ${EndIf}
  StrCpy $R3 0
  ${Do}
    Call un.findBusyFile
    ${If} $R1 == ""
      Return
    ${EndIf}
    ${If} $R3 >= ${FREE_WAIT_TENTHS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R3 $R3 + 1
  ${Loop}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Orvane is still running and its files cannot be removed ($R1). Close Orvane, then choose Retry." /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
FunctionEnd

!macro UN_DELETE FILE
  Delete "$INSTDIR\${FILE}"
!macroend

; Removes exactly the files the installer put there, then the folders that are left empty, so a
; folder chosen by the user keeps everything else. The user's data (the roaming Orvane folder,
; the planets) stays. The uninstall entry goes only once the files are gone.
Section "Uninstall"
  Call un.endRunningClient
  !insertmacro ORVANE_EACH_FILE UN_DELETE
  !insertmacro ORVANE_EACH_FOLDER_DEEPEST_FIRST
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Orvane"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "Orvane"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\Orvane.lnk"
SectionEnd
