#pragma once

#include <optional>

/// --help and --version, answered before any window or display exists: by the bridge,
/// and on Windows by its console companion tolvane-cli.exe in the same words. The
/// exit status when one was answered, nothing when the program goes on.
std::optional<int> answerHelpOrVersion(int argc, const char* const* argv);
