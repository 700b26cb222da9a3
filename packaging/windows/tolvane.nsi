; The Windows installer, made by make-packages.sh, which also defines STAGE (the
; folder of the files to install) and UNINSTALLER (uninstall.exe, made from
; uninstaller.nsi); the rest is in common.nsh.
; A per-machine install into Program Files\Tolvane with Start Menu entries for the
; bridge and its manual and an uninstaller in Apps & Features. An install over an earlier one goes into that one's
; folder, found in its uninstall entry, and keeps its choice of "Start at log-in";
; the earlier one's own uninstaller removes it first. "/S" installs silently,
; "/STARTUP" also ticks "Start Tolvane at log-in" (a silent install keeps the earlier
; choice, off for a first install). Files in use stop the installation before any
; is changed; a silent run then ends with a non-zero status.

!include "common.nsh"

InstallDir "$PROGRAMFILES64\Tolvane"
!insertmacro VersionResource "Tolvane ${VERSION} setup" "${SETUP_NAME}"

Var previousFolder
Var previousVersion
Var directoryText

!define MUI_COMPONENTSPAGE_NODESC
!define MUI_DIRECTORYPAGE_TEXT_TOP "$directoryText"
; The installer runs elevated, and so would what it started: no "Start Tolvane now",
; the Start Menu starts it as the user.
!define MUI_FINISHPAGE_TEXT "Tolvane ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\nStart it from the Start Menu, where its manual is too."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

!insertmacro RunningProgramFunctions "" "nothing has been changed."

; Stops the installation unless no program runs in folder $R0.
!macro StopWhileRunning
    Call CloseRunningPrograms
    Pop $0
    ${If} $0 != closed
        Abort "Tolvane is still running in $R0; nothing has been changed."
    ${EndIf}
!macroend

Section "Tolvane" SectionProgram
    SectionIn RO
    StrCpy $R0 "$INSTDIR"
    !insertmacro StopWhileRunning
    ${If} $previousFolder != ""
        ${If} $previousFolder != $INSTDIR
            StrCpy $R0 "$previousFolder"
            !insertmacro StopWhileRunning
        ${EndIf}
        DetailPrint "Removing Tolvane $previousVersion from $previousFolder"
        ; In place ("_?="), so that ExecWait waits for its end and its status.
        ExecWait '"$previousFolder\uninstall.exe" /S _?=$previousFolder' $0
        ${If} $0 != 0
            MessageBox MB_OK|MB_ICONSTOP \
                "Tolvane $previousVersion in $previousFolder could not be removed (status $0).$\r$\n$\r$\nClose what uses its files, then install again." \
                /SD IDOK
            Abort "Tolvane $previousVersion could not be removed."
        ${EndIf}
        Delete "$previousFolder\uninstall.exe"
        RMDir "$previousFolder"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    File "${UNINSTALLER}"
    CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\tolvane.exe"
    CreateShortcut "$SMPROGRAMS\${MANUAL_SHORTCUT}" "$INSTDIR\${MANUAL}"
    ; This install's choice of "Start at log-in" counts, whatever the earlier one's was.
    Delete "$SMSTARTUP\${SHORTCUT}"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tolvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; For unattended recordings: the bridge opens with every user's session.
Section /o "Start Tolvane at log-in" SectionStartup
    CreateShortcut "$SMSTARTUP\${SHORTCUT}" "$INSTDIR\tolvane.exe"
SectionEnd

Function .onInit
    SetShellVarContext all
    StrCpy $directoryText "Setup will install Tolvane ${VERSION} in the following folder."
    ReadRegStr $previousFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $previousVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $previousFolder != ""
    ${AndIf} ${FileExists} "$previousFolder\uninstall.exe"
        ; A folder given with /D counts, unless it is the default one (NSIS keeps no
        ; trace of /D itself); otherwise the earlier one's.
        ${If} $INSTDIR == "$PROGRAMFILES64\Tolvane"
            StrCpy $INSTDIR "$previousFolder"
        ${EndIf}
        StrCpy $directoryText "Tolvane $previousVersion is installed in $previousFolder. Setup will replace it with Tolvane ${VERSION} in the following folder."
        ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT}"
            !insertmacro SelectSection ${SectionStartup}
        ${EndIf}
    ${Else}
        StrCpy $previousFolder ""
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/STARTUP" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SectionStartup}
    ${EndIf}
FunctionEnd
