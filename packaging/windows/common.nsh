; What the installer (tolvane.nsi) and the uninstaller (uninstaller.nsi) share. Both
; are made by make-packages.sh, which defines VERSION, PUBLISHER, COPYRIGHT, ICON,
; OUTFILE, WINDOW_TITLE (the caption of the bridge's window), MANUAL (the name of the
; manual's file, made from README.md), PROGRAMS (a list of
; the installed programs, as ProgramInUse lines) and REMOVE (the uninstaller's list
; of the installed files, as RemoveFile and RemoveFolder lines).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; NSIS's windows scale with the system's DPI, not with each monitor's.
ManifestDPIAware true
RequestExecutionLevel admin
; A file that cannot be written stops the installation (Retry or Cancel), never
; goes unwritten.
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
!define SHORTCUT "Tolvane.lnk"
!define MANUAL_SHORTCUT "Tolvane manual.lnk"
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
; How long a bridge gets to end after the close request: 40 looks, 250 ms apart.
!define CLOSE_LOOKS 40

Name "Tolvane ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Tolvane ${VERSION}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

; The version resource of the installer or of the uninstaller.
!macro VersionResource DESCRIPTION FILE_NAME
    VIProductVersion "${VERSION}.0"
    VIFileVersion "${VERSION}.0"
    VIAddVersionKey "ProductName" "Tolvane"
    VIAddVersionKey "ProductVersion" "${VERSION}"
    VIAddVersionKey "FileVersion" "${VERSION}"
    VIAddVersionKey "FileDescription" "${DESCRIPTION}"
    VIAddVersionKey "OriginalFilename" "${FILE_NAME}"
    VIAddVersionKey "CompanyName" "${PUBLISHER}"
    VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"
!macroend

; One line of PROGRAMS: sets $R1 to NAME when $R0\NAME cannot be opened for writing,
; as Windows refuses for a running program, whoever's session it runs in.
!macro ProgramInUse NAME
    ${If} $R1 == ""
    ${AndIf} ${FileExists} "$R0\${NAME}"
        ClearErrors
        FileOpen $R2 "$R0\${NAME}" a
        ${If} ${Errors}
            StrCpy $R1 "${NAME}"
        ${Else}
            FileClose $R2
        ${EndIf}
    ${EndIf}
!macroend

; The functions that meet a running Tolvane, for the installer (PREFIX "") and for
; the uninstaller (PREFIX "un.", as NSIS names the uninstaller's functions). They
; take the folder in $R0 and use $R1 to $R4.
!macro RunningProgramFunctions PREFIX STOPPED
    ; $R1: the first of the programs in folder $R0 that runs, or "".
    Function ${PREFIX}FirstProgramInUse
        StrCpy $R1 ""
        !include "${PROGRAMS}"
    FunctionEnd

    ; Sends a close request, as taskkill does without /F, to each window with the
    ; bridge's caption whose program is $R0\tolvane.exe; $R4: how many were asked.
    ; Windows in other users' sessions are out of reach.
    Function ${PREFIX}AskBridgesToClose
        Push $0
        Push $1
        Push $2
        Push $3
        Push $4
        StrCpy $R4 0
        StrCpy $0 0
        ${Do}
            System::Call 'user32::FindWindowExW(p 0, p r0, p 0, w "${WINDOW_TITLE}") p .r0'
            ${If} $0 P= 0
                ${ExitDo}
            ${EndIf}
            System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
            System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r1) p .r2'
            ${If} $2 P<> 0
                StrCpy $3 ${NSIS_MAX_STRLEN}
                System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r4, *i r3)'
                System::Call 'kernel32::CloseHandle(p r2)'
                ${If} $4 == "$R0\tolvane.exe"
                    System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
                    IntOp $R4 $R4 + 1
                ${EndIf}
            ${EndIf}
        ${Loop}
        Pop $4
        Pop $3
        Pop $2
        Pop $1
        Pop $0
    FunctionEnd

    ; Leaves no program running in folder $R0: asks the bridge to close and waits for
    ; it, then asks the user to close what still runs (Retry) or to stop (Cancel,
    ; also what a silent run does). Pushes "closed" or "cancelled".
    Function ${PREFIX}CloseRunningPrograms
        ${Do}
            Call ${PREFIX}FirstProgramInUse
            ${If} $R1 == ""
                Push closed
                Return
            ${EndIf}
            Call ${PREFIX}AskBridgesToClose
            ${If} $R4 > 0
                DetailPrint "Waiting for Tolvane to close"
                StrCpy $R3 0
                ${Do}
                    Sleep 250
                    IntOp $R3 $R3 + 1
                    Call ${PREFIX}FirstProgramInUse
                    ${IfThen} $R1 == "" ${|} ${ExitDo} ${|}
                ${LoopUntil} $R3 >= ${CLOSE_LOOKS}
            ${EndIf}
            ${If} $R1 != ""
                DetailPrint "Still running: $R0\$R1"
                MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                    "$R1 is still running from $R0, in this or in another user's session.$\r$\n$\r$\nClose it, then choose Retry. Cancel stops here: ${STOPPED}" \
                    /SD IDCANCEL IDRETRY retry
                Push cancelled
                Return
                retry:
            ${EndIf}
        ${Loop}
    FunctionEnd
!macroend
