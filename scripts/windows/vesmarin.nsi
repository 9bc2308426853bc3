; The Windows installer of the package (scripts/windows/package.sh makes it with makensis):
; installs the unpacked package's folder into Program Files and puts it on the system's PATH,
; where Regina and ooRexx find vesmarin.dll and the DLLs beside it; the uninstaller removes both.
; makensis -DVERSION=... -DSTAGE=<the package's folder> -DOUTFILE=<installer> vesmarin.nsi
; A 64-bit installer, as the package is: it runs where 32-bit programs cannot (Wine without
; its 32-bit part).
Target amd64-unicode
!include "LogicLib.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
!include "x64.nsh"
${StrStr}
${UnStrRep}

Name "vesmarin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\vesmarin"
RequestExecutionLevel admin
ShowInstDetails show

!define ENVIRONMENT 'SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
!define UNINSTALL 'Software\Microsoft\Windows\CurrentVersion\Uninstall\vesmarin'

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "vesmarin"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL}" "DisplayName" "vesmarin ${VERSION} (REXX functions)"
  WriteRegStr HKLM "${UNINSTALL}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; The folder at the end of PATH, once.
  ReadRegStr $0 HKLM "${ENVIRONMENT}" "Path"
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${If} $1 == ""
    ${If} $0 == ""
      WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" "$0;$INSTDIR"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetRegView 64
  ; The folder's entry out of PATH: between separators on both ends, then those ends cut off.
  ReadRegStr $0 HKLM "${ENVIRONMENT}" "Path"
  ${UnStrRep} $0 ";$0;" ";$INSTDIR;" ";"
  StrCpy $0 $0 "" 1
  StrCpy $0 $0 -1
  WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" "$0"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  DeleteRegKey HKLM "${UNINSTALL}"
  RMDir /r "$INSTDIR"
SectionEnd
