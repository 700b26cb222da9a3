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
!define TH32CS_SNAPPROCESS 2
; A PROCESSENTRY32W of 64-bit Windows.
!define PROCESSENTRY32W_SIZE 568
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

; Starts PROGRAM as the user of the desktop, not elevated: the installer and the
; uninstaller run elevated, and so would what they started themselves; the shell's
; own process, handed the program by a second explorer.exe, starts it as its user.
!macro StartAsDesktopUser PROGRAM
    Exec '"$WINDIR\explorer.exe" "${PROGRAM}"'
!macroend

; One line of PROGRAMS: adds NAME to $R1 when $R0\NAME cannot be opened for writing,
; as Windows refuses for a running program, whoever's session it runs in, unless it
; is one that can be closed: the bridge when each of its processes ($R5 of them seen
; without a window in reach) has its window in reach ($R4 of them), and the console
; companion, which ends with its bridge.
!macro ProgramInUse NAME
    ${If} ${FileExists} "$R0\${NAME}"
        ClearErrors
        FileOpen $R2 "$R0\${NAME}" a
        ${If} ${Errors}
            !if "${NAME}" == "tolvane.exe"
                ${If} $R4 == 0
                ${OrIf} $R5 > 0
                    !insertmacro AddName "${NAME}"
                ${EndIf}
            !else if "${NAME}" == "tolvane-cli.exe"
                ${IfThen} $R4 == 0 ${|} !insertmacro AddName "${NAME}" ${|}
            !else
                !insertmacro AddName "${NAME}"
            !endif
        ${Else}
            FileClose $R2
        ${EndIf}
    ${EndIf}
!macroend
!macro AddName NAME
    ${If} $R1 == ""
        StrCpy $R1 "${NAME}"
    ${Else}
        StrCpy $R1 "$R1, ${NAME}"
    ${EndIf}
!macroend

; The functions that meet running programs of the folder, for the installer (PREFIX "")
; and for the uninstaller (PREFIX "un.", as NSIS names the uninstaller's functions):
; ACTOR is who closes ("Setup"), ASK the question before Tolvane is closed and
; NOTHING what a stop leaves. They take the folder in $R0 and use $R1 to $R5.
!macro RunningProgramFunctions PREFIX ACTOR ASK NOTHING
    ; "yes" once the user agreed to close Tolvane; the folder of the bridges asked to close.
    Var /GLOBAL closeAgreed
    Var /GLOBAL bridgeClosed

    ; Whether process $1 has a window with the bridge's caption that this session
    ; reaches: $2 "yes" or "no".
    Function ${PREFIX}HasBridgeWindow
        Push $0
        Push $3
        StrCpy $2 no
        StrCpy $0 0
        ${Do}
            System::Call 'user32::FindWindowExW(p 0, p r0, p 0, w "${WINDOW_TITLE}") p .r0'
            ${IfThen} $0 P= 0 ${|} ${ExitDo} ${|}
            System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r3)'
            ${If} $3 = $1
                StrCpy $2 yes
                ${ExitDo}
            ${EndIf}
        ${Loop}
        Pop $3
        Pop $0
    FunctionEnd

    ; The bridges running from folder $R0: $R4 with a window in reach, $R5 without
    ; (in another session, or started without a window).
    Function ${PREFIX}CountBridges
        Push $0
        Push $1
        Push $2
        Push $3
        Push $4
        Push $5
        StrCpy $R4 0
        StrCpy $R5 0
        System::Call 'kernel32::CreateToolhelp32Snapshot(i ${TH32CS_SNAPPROCESS}, i 0) p .r5'
        ${If} $5 P<> -1
            System::Alloc ${PROCESSENTRY32W_SIZE}
            Pop $4
            System::Call '*$4(i ${PROCESSENTRY32W_SIZE})'
            System::Call 'kernel32::Process32FirstW(p r5, p r4) i .r0'
            ${DoWhile} $0 <> 0
                ; th32ProcessID at 8, szExeFile at 44.
                System::Call '*$4(i, i, i .r1, i, p, i, i, i, i, i, &w260 .r3)'
                ${If} $3 == "tolvane.exe"
                    System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r1) p .r2'
                    ${If} $2 P<> 0
                        StrCpy $0 ${NSIS_MAX_STRLEN}
                        System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i r0)'
                        System::Call 'kernel32::CloseHandle(p r2)'
                        ${If} $3 == "$R0\tolvane.exe"
                            Call ${PREFIX}HasBridgeWindow
                            ${If} $2 == yes
                                IntOp $R4 $R4 + 1
                            ${Else}
                                IntOp $R5 $R5 + 1
                            ${EndIf}
                        ${EndIf}
                    ${EndIf}
                ${EndIf}
                System::Call 'kernel32::Process32NextW(p r5, p r4) i .r0'
            ${Loop}
            System::Free $4
            System::Call 'kernel32::CloseHandle(p r5)'
        ${EndIf}
        Pop $5
        Pop $4
        Pop $3
        Pop $2
        Pop $1
        Pop $0
    FunctionEnd

    ; Looks at every program of folder $R0 before anything is closed. $R1: those that
    ; run and cannot be closed, as "a.exe, b.exe", or ""; $R4: the bridges to close.
    Function ${PREFIX}RunningPrograms
        StrCpy $R1 ""
        Call ${PREFIX}CountBridges
        !include "${PROGRAMS}"
    FunctionEnd

    ; Sends a close request, as taskkill does without /F, to each window with the
    ; bridge's caption whose program is $R0\tolvane.exe.
    Function ${PREFIX}AskBridgesToClose
        Push $0
        Push $1
        Push $2
        Push $3
        Push $4
        StrCpy $0 0
        ${Do}
            System::Call 'user32::FindWindowExW(p 0, p r0, p 0, w "${WINDOW_TITLE}") p .r0'
            ${IfThen} $0 P= 0 ${|} ${ExitDo} ${|}
            System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
            System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r1) p .r2'
            ${If} $2 P<> 0
                StrCpy $3 ${NSIS_MAX_STRLEN}
                System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r4, *i r3)'
                System::Call 'kernel32::CloseHandle(p r2)'
                ${If} $4 == "$R0\tolvane.exe"
                    System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
                ${EndIf}
            ${EndIf}
        ${Loop}
        Pop $4
        Pop $3
        Pop $2
        Pop $1
        Pop $0
    FunctionEnd

    ; Leaves no program running in folder $R0. A program that cannot be closed stops
    ; it before anything is closed (Retry, or Cancel, which a silent run takes); the
    ; bridge is closed once the user agreed (a silent run agrees), and waited for.
    ; Pushes "closed" or "cancelled"; $R1 then names what runs.
    Function ${PREFIX}CloseRunningPrograms
        ${Do}
            Call ${PREFIX}RunningPrograms
            ${If} $R1 != ""
                DetailPrint "Running where ${ACTOR} cannot close it: $R1"
                MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                    "$R1 is running from $R0, where ${ACTOR} cannot close it: in another user's session, or without a window.$\r$\n$\r$\nClose it, then choose Retry. Cancel stops here: ${NOTHING}" \
                    /SD IDCANCEL IDRETRY retry
                Push cancelled
                Return
                retry:
                ${Continue}
            ${EndIf}
            ${If} $R4 = 0
                Push closed
                Return
            ${EndIf}
            ${If} $closeAgreed != yes
                MessageBox MB_OKCANCEL|MB_ICONQUESTION "${ASK}" /SD IDOK IDOK agreed
                StrCpy $R1 "tolvane.exe"
                Push cancelled
                Return
                agreed:
                StrCpy $closeAgreed yes
            ${EndIf}
            DetailPrint "Closing Tolvane"
            Call ${PREFIX}AskBridgesToClose
            StrCpy $bridgeClosed "$R0"
            StrCpy $R3 0
            ${Do}
                Sleep 250
                IntOp $R3 $R3 + 1
                Call ${PREFIX}RunningPrograms
                ${If} $R1 == ""
                ${AndIf} $R4 = 0
                    ${ExitDo}
                ${EndIf}
            ${LoopUntil} $R3 >= ${CLOSE_LOOKS}
            ${If} $R4 > 0
                DetailPrint "Tolvane did not close"
                MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                    "Tolvane did not close within 10 seconds of the request.$\r$\n$\r$\nClose its window, then choose Retry. Cancel stops here: ${NOTHING}" \
                    /SD IDCANCEL IDRETRY again
                StrCpy $R1 "tolvane.exe"
                Push cancelled
                Return
                again:
            ${EndIf}
        ${Loop}
    FunctionEnd
!macroend
