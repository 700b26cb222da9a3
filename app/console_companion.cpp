// tolvane-cli.exe, the bridge for a Command Prompt or PowerShell: they wait for a
// console program, not for the windowed tolvane.exe. It answers --help and --version
// itself; anything else runs tolvane.exe from its own folder with the same command
// line, on the same console and standard handles, and ends with its exit status.
#include "app/help_and_version.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kNotStarted = 1;

std::wstring bridgePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"tolvane.exe";
}

// The command line after this program's own name, untouched, so that the bridge
// parses the very arguments typed. The name ends at its closing quote, or at the
// first blank when it is not quoted.
const wchar_t* argumentsAfterName(const wchar_t* line) {
    if (*line == L'"') {
        do {
            ++line;
        } while (*line != L'\0' && *line != L'"');
        return *line == L'"' ? line + 1 : line;
    }
    while (*line != L'\0' && *line != L' ' && *line != L'\t') {
        ++line;
    }
    return line;
}

// The bridge writes where this program does; inherited handles stay valid there.
HANDLE inheritable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return handle;
}

// The bridge shares the console and ends on Ctrl+C or Ctrl+Break by itself: this one
// stays to pass on its exit status.
BOOL WINAPI keepWaiting(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = answerHelpOrVersion(argc, argv)) {
        return *status;
    }
    const std::wstring bridge = bridgePath();
    std::wstring commandLine = L"\"" + bridge + L"\"" + argumentsAfterName(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    SetConsoleCtrlHandler(keepWaiting, TRUE);
    if (!CreateProcessW(bridge.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started)) {
        std::fprintf(stderr, "tolvane: cannot start %ls (Windows error %lu)\n", bridge.c_str(),
                     GetLastError());
        return kNotStarted;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = kNotStarted;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    return static_cast<int>(status);
}
