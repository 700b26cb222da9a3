/* verify.sh's hand on the installer's pages and message boxes under Wine:
 *   dialog_driver.exe press TEXT BUTTON   waits for a shown window that holds TEXT
 *                                         and an enabled button BUTTON, prints its
 *                                         texts and presses the button
 *   dialog_driver.exe show TEXT           waits for it and prints its texts
 *   dialog_driver.exe run COMMAND_LINE    runs the command line as Windows is given
 *                                         it (a registry value, quotes and all) and
 *                                         ends with its exit status
 * TEXT is any part of the window's caption or of one of its controls' texts; BUTTON
 * is a button's whole text, without its "&". Ends with 0, or after 120 s with 1 and
 * the texts of every shown window. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

enum { kLimitMs = 120000, kLookMs = 200, kTextChars = 4096, kPrintedChars = 400 };

struct Look {
    const wchar_t* text;
    const wchar_t* button;
    BOOL textFound;
    HWND buttonFound;
};

static void textOf(HWND window, wchar_t* text) {
    DWORD_PTR copied = 0;
    text[0] = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, kTextChars, (LPARAM)text, SMTO_ABORTIFHUNG,
                             2000, &copied)) {
        text[0] = 0;
    }
    text[kTextChars - 1] = 0;
}

/* The text as a button shows it: without the "&" that marks its key. */
static void withoutAmpersands(wchar_t* text) {
    wchar_t* to = text;
    for (const wchar_t* from = text; *from; ++from) {
        if (*from != L'&') {
            *to++ = *from;
        }
    }
    *to = 0;
}

static void lookAt(HWND window, struct Look* look) {
    static wchar_t text[kTextChars];
    if (!IsWindowVisible(window)) {
        return;
    }
    textOf(window, text);
    if (look->text && wcsstr(text, look->text)) {
        look->textFound = TRUE;
    }
    wchar_t kind[32];
    GetClassNameW(window, kind, 32);
    if (look->button && _wcsicmp(kind, L"Button") == 0 && IsWindowEnabled(window)) {
        withoutAmpersands(text);
        if (wcscmp(text, look->button) == 0) {
            look->buttonFound = window;
        }
    }
    if (!look->text) {
        text[kPrintedChars] = 0;
        for (wchar_t* end = text; *end; ++end) {
            if (*end == L'\r' || *end == L'\n') {
                *end = L' ';
            }
        }
        if (text[0]) {
            printf("  | %ls\n", text);
        }
    }
}

static BOOL CALLBACK lookAtChild(HWND window, LPARAM look) {
    lookAt(window, (struct Look*)look);
    return TRUE;
}

/* The window and all it holds. */
static void lookAtAll(HWND window, struct Look* look) {
    lookAt(window, look);
    EnumChildWindows(window, lookAtChild, (LPARAM)look);
}

struct Search {
    const wchar_t* text;
    const wchar_t* button;
    HWND window;
    HWND buttonWindow;
    BOOL printAll;
};

static BOOL CALLBACK lookAtTop(HWND window, LPARAM param) {
    struct Search* search = (struct Search*)param;
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    if (search->printAll) {
        printf("window:\n");
        struct Look print = {NULL, NULL, FALSE, NULL};
        lookAtAll(window, &print);
        return TRUE;
    }
    struct Look look = {search->text, search->button, FALSE, NULL};
    lookAtAll(window, &look);
    if (look.textFound && (!search->button || look.buttonFound)) {
        search->window = window;
        search->buttonWindow = look.buttonFound;
        return FALSE;
    }
    return TRUE;
}

static int run(wchar_t* commandLine) {
    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &start, &started)) {
        fprintf(stderr, "cannot run %ls (Windows error %lu)\n", commandLine, GetLastError());
        return 255;
    }
    DWORD status = 255;
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return (int)status;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"run") == 0) {
        return run(argv[2]);
    }
    const BOOL press = argc == 4 && wcscmp(argv[1], L"press") == 0;
    if (!press && !(argc == 3 && wcscmp(argv[1], L"show") == 0)) {
        fprintf(stderr, "usage: dialog_driver.exe press TEXT BUTTON | show TEXT | run COMMAND_LINE\n");
        return 2;
    }
    struct Search search = {argv[2], press ? argv[3] : NULL, NULL, NULL, FALSE};
    for (DWORD waited = 0; waited < kLimitMs; waited += kLookMs) {
        EnumWindows(lookAtTop, (LPARAM)&search);
        if (search.window) {
            printf("window with \"%ls\":\n", search.text);
            struct Look print = {NULL, NULL, FALSE, NULL};
            lookAtAll(search.window, &print);
            if (press) {
                printf("pressing %ls\n", search.button);
                PostMessageW(GetParent(search.buttonWindow), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(search.buttonWindow), BN_CLICKED),
                             (LPARAM)search.buttonWindow);
            }
            fflush(stdout);
            return 0;
        }
        Sleep(kLookMs);
    }
    printf("no window with \"%ls\"%s%ls within %d s; the windows shown:\n", search.text,
           press ? " and a button " : "", press ? search.button : L"", kLimitMs / 1000);
    search.printAll = TRUE;
    EnumWindows(lookAtTop, (LPARAM)&search);
    fflush(stdout);
    return 1;
}
