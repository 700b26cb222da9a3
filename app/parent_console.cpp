/*
 * Joins the parent's console, if there is one, and points there whichever of stdout and stderr had
 * no handle.
 */
#include "app/parent_console.h"

#ifdef _WIN32

#include <windows.h>

#include <cstdio>

namespace {

bool hasHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void attachToParentConsole() {
    // Both are asked before attaching, so the answers tell what the program was started with.
    const bool output = hasHandle(STD_OUTPUT_HANDLE);
    const bool errors = hasHandle(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!output) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!errors) {
        std::freopen("CONOUT$", "w", stderr);
    }
}

#else

void attachToParentConsole() {}

#endif
