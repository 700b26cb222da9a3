#include "app/parent_console.h"

#ifdef _WIN32

#include <windows.h>

#include <cstdio>

namespace {

// A handle value passed on without the handle (one not inherited) is no handle here:
// nothing written to it would show.
bool usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

}  // namespace

void attachToParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!usable(STD_OUTPUT_HANDLE)) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!usable(STD_ERROR_HANDLE)) {
        std::freopen("CONOUT$", "w", stderr);
    }
}

#else

void attachToParentConsole() {}

#endif
