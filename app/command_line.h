#pragma once

#include <string_view>

/// Whether an argument asks for the help: --help, and on Windows also its console's
/// own /? (and -?, which Qt's parser takes there).
constexpr bool asksForHelp(std::string_view argument) {
#ifdef _WIN32
    return argument == "--help" || argument == "/?" || argument == "-?";
#else
    return argument == "--help";
#endif
}

/// The bridge takes no configuration on its command line (--help and --version are
/// answered earlier, app/help_and_version.h). Whatever is left once QApplication has
/// taken its own options is named on standard error, one line each, and ignored: a
/// shortcut or launcher that passes a file name still opens the window.
void ignoreRemainingArguments();
