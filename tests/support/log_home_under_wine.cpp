// Wine sets LOCALAPPDATA from its prefix for a program started from Linux, whatever
// the caller's environment says: the test's own folder for the bridge's log comes as
// TOLVANE_TEST_LOG_HOME, and takes its place before main() runs.
#include <cstdlib>

namespace {

const bool g_logHomeTaken = [] {
    if (const wchar_t* home = _wgetenv(L"TOLVANE_TEST_LOG_HOME")) {
        _wputenv_s(L"LOCALAPPDATA", home);
    }
    return true;
}();

}  // namespace
