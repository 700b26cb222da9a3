#pragma once

/// The bridge takes no configuration on its command line (--help and --version are
/// answered earlier, app/help_and_version.h). Whatever is left once QApplication has
/// taken its own options is named on standard error, one line each, and ignored: a
/// shortcut or launcher that passes a file name still opens the window.
void ignoreRemainingArguments();
