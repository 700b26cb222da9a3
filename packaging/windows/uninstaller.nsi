; The uninstaller's maker: an installer that only writes uninstall.exe beside itself.
; make-packages.sh runs it once under Wine, so that uninstall.exe carries a version
; resource of its own, and the installer (tolvane.nsi) ships it as one of its files.
; The uninstaller removes the files, shortcuts and registry keys that the installer
; made, and keeps the user's settings (HKCU\Software\Tolvane\Tolvane). With "/S" it
; runs silently; it then ends with a non-zero status when Tolvane runs or a file stays.
; Run in place ("_?=FOLDER", last and unquoted, as an upgrade does), its caller can
; wait for its end and status, and then removes uninstall.exe and the folder.

!include "common.nsh"

!insertmacro VersionResource "Tolvane ${VERSION} uninstaller" "uninstall.exe"
SilentInstall silent

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!insertmacro RunningProgramFunctions "un." "the uninstaller" \
    "Tolvane is running from $R0.$\r$\n$\r$\nThe uninstaller closes it to remove it: a recording through it stops.$\r$\n$\r$\nChoose OK to close Tolvane and go on, or Cancel to stop here and change nothing." \
    "Tolvane stays installed; nothing has been closed or removed."

Section
    WriteUninstaller "$EXEDIR\uninstall.exe"
SectionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

; What was closed runs again, as it was, as the user of the desktop.
Function un.onUninstFailed
    ${If} $bridgeClosed != ""
    ${AndIf} ${FileExists} "$bridgeClosed\tolvane.exe"
        !insertmacro StartAsDesktopUser "$bridgeClosed\tolvane.exe"
    ${EndIf}
FunctionEnd

; One line of REMOVE: deletes $INSTDIR\NAME and keeps in $R1 the first that stays.
!macro RemoveFile NAME
    Delete "$INSTDIR\${NAME}"
    ${If} $R1 == ""
    ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
        StrCpy $R1 "${NAME}"
    ${EndIf}
!macroend

; One line of REMOVE, deepest folders first: a folder goes once it is empty, so that
; files that the installer did not put there stay.
!macro RemoveFolder NAME
    RMDir "$INSTDIR\${NAME}"
!macroend

Section "Uninstall"
    StrCpy $R0 "$INSTDIR"
    Call un.CloseRunningPrograms
    Pop $0
    ${If} $0 != closed
        Abort "$R1 is running from $R0; nothing has been closed or removed."
    ${EndIf}

    StrCpy $R1 ""
    !include "${REMOVE}"
    ; Run in place ("_?="), the uninstaller cannot delete itself and leaves that to its
    ; caller; otherwise it runs as a copy in the temporary folder.
    ${If} $EXEPATH != "$INSTDIR\uninstall.exe"
        !insertmacro RemoveFile "uninstall.exe"
    ${EndIf}
    ${If} $R1 != ""
        MessageBox MB_OK|MB_ICONSTOP \
            "Tolvane could not remove $INSTDIR\$R1, perhaps because a program still uses it.$\r$\n$\r$\nTolvane stays in Apps & Features: close that program, then uninstall again." \
            /SD IDOK
        SetErrorLevel 2
        Abort "Not removed: $INSTDIR\$R1"
    ${EndIf}
    RMDir "$INSTDIR"

    SetShellVarContext current
    Delete "$SMSTARTUP\${SHORTCUT}"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${SHORTCUT}"
    Delete "$SMPROGRAMS\${MANUAL_SHORTCUT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
