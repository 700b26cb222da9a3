#pragma once

#include <optional>

/// The bridge takes no configuration on its command line: it answers --help and
/// --version, passes Qt's own options on, and refuses anything else. This runs
/// before any window or display exists.
/// Returns the exit status when the program ends here, nothing when it goes on.
std::optional<int> answerCommandLine(int argc, const char* const* argv);
