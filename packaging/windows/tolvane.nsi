; The Windows installer, made by make-packages.sh, which also defines STAGE (the
; folder of the files to install) and UNINSTALLER (uninstall.exe, made from
; uninstaller.nsi); the rest is in common.nsh.
; A per-machine install into Program Files\Tolvane with Start Menu entries for the
; bridge and its manual and an uninstaller in Apps & Features. An install over an
; earlier one goes into that one's folder, found in its uninstall entry, and keeps its
; choice of "Start at log-in" (a shortcut in the installing user's own Startup folder);
; the earlier one's own uninstaller removes it first. "/S" installs silently,
; "/STARTUP" also ticks "Start Tolvane at log-in" (a silent install keeps the earlier
; choice, off for a first install). A running program of the folder that cannot be
; closed stops the installation before anything is closed or changed; a running
; Tolvane is closed once the user agreed (a silent run agrees), and started again at
; the end. A silent run that stops ends with a non-zero status.

!include "common.nsh"

InstallDir "$PROGRAMFILES64\Tolvane"
!insertmacro VersionResource "Tolvane ${VERSION} setup" "${SETUP_NAME}"

Var previousFolder
Var previousVersion
Var directoryText
Var finishText
Var stoppedText

; The GPL asks for no acceptance: a notice, with Next.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "Tolvane is free software."
!define MUI_LICENSEPAGE_TEXT_TOP "Tolvane comes under the GNU General Public License:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept it to install or use Tolvane; it says what you may do when you pass Tolvane on. Choose Next to go on."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Start at log-in puts Tolvane in your own Startup folder: it opens when you log in, not for other users of this PC. You can remove it there (Win+R, shell:startup) without administrator rights; uninstalling removes it too."
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "$directoryText"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Tolvane was not installed"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$stoppedText"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$finishText"
; Offered when no Tolvane was started again; started as the user, not elevated.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Tolvane now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartBridge
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShown
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

!insertmacro RunningProgramFunctions "" "Setup" \
    "Tolvane is running from $R0.$\r$\n$\r$\nSetup closes it to replace its files: a recording through it stops until Tolvane runs again. Setup starts it again when it is done.$\r$\n$\r$\nChoose OK to close Tolvane and go on, or Cancel to stop here and change nothing." \
    "nothing has been closed or changed."

Function StartBridge
    !insertmacro StartAsDesktopUser "$INSTDIR\tolvane.exe"
FunctionEnd

Function FinishPageShown
    ${If} $bridgeClosed != ""
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
        ShowWindow $mui.FinishPage.Run ${SW_HIDE}
    ${EndIf}
FunctionEnd

; Stops the installation unless no program runs in folder $R0.
!macro StopWhileRunning
    Call CloseRunningPrograms
    Pop $0
    ${If} $0 != closed
        ${If} $bridgeClosed == ""
            StrCpy $stoppedText "Nothing has been closed or changed."
        ${Else}
            StrCpy $stoppedText "Nothing has been changed, and Tolvane is started again."
        ${EndIf}
        Abort "$R1 is running from $R0. $stoppedText"
    ${EndIf}
!macroend

Section "Tolvane" SectionProgram
    SectionIn RO
    ; The earlier install first: its folder is where a Tolvane runs.
    ${If} $previousFolder != ""
        StrCpy $R0 "$previousFolder"
        !insertmacro StopWhileRunning
    ${EndIf}
    ${If} $previousFolder != $INSTDIR
        StrCpy $R0 "$INSTDIR"
        !insertmacro StopWhileRunning
    ${EndIf}
    ${If} $previousFolder != ""
        DetailPrint "Removing Tolvane $previousVersion from $previousFolder"
        ; In place ("_?="), so that ExecWait waits for its end and its status.
        ExecWait '"$previousFolder\uninstall.exe" /S _?=$previousFolder' $0
        ${If} $0 != 0
            MessageBox MB_OK|MB_ICONSTOP \
                "Tolvane $previousVersion in $previousFolder could not be removed (status $0).$\r$\n$\r$\nClose what uses its files, then install again." \
                /SD IDOK
            StrCpy $stoppedText "Tolvane $previousVersion in $previousFolder could not be removed."
            Abort "$stoppedText"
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
    SetShellVarContext current
    Delete "$SMSTARTUP\${SHORTCUT}"
    SetShellVarContext all

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tolvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    ; Ends at once, its copy in the temporary folder going on: NSIS's own way, the one
    ; that removes uninstall.exe too.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; For unattended recordings: the bridge opens when the installing user logs in.
Section /o "Start Tolvane at log-in" SectionStartup
    SetShellVarContext current
    CreateShortcut "$SMSTARTUP\${SHORTCUT}" "$INSTDIR\tolvane.exe"
    SetShellVarContext all
SectionEnd

; A Tolvane that was closed runs again, from the new files.
Section "-Start again"
    StrCpy $finishText "Tolvane ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\nStart it from the Start Menu, where its manual is too."
    ${If} $bridgeClosed != ""
        DetailPrint "Starting Tolvane again"
        Call StartBridge
        StrCpy $finishText "Tolvane ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\nTolvane was closed for the update and has been started again. Its manual is in the Start Menu."
    ${EndIf}
SectionEnd

; What was closed runs again, as it was.
Function .onInstFailed
    ${If} $bridgeClosed != ""
    ${AndIf} ${FileExists} "$bridgeClosed\tolvane.exe"
        !insertmacro StartAsDesktopUser "$bridgeClosed\tolvane.exe"
    ${EndIf}
FunctionEnd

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
        ; An earlier version's shortcut was every user's; this install's is the user's own.
        ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT}"
            !insertmacro SelectSection ${SectionStartup}
        ${EndIf}
        SetShellVarContext current
        ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT}"
            !insertmacro SelectSection ${SectionStartup}
        ${EndIf}
        SetShellVarContext all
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
