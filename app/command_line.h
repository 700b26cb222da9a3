#pragma once

#include <optional>

// The bridge takes no configuration on its command line. Each returns the exit status
// when the program ends there, nothing when it goes on.

/// --help and --version, answered before any window or display exists.
std::optional<int> answerHelpOrVersion(int argc, const char* const* argv);

/// Whatever is left once QApplication has taken its own options is refused.
std::optional<int> refuseRemainingArguments();
