#pragma once

/// A Windows GUI program starts without a console. One started from a console joins
/// it, so that Ctrl+C there ends it (as through tolvane-cli.exe), and prints there
/// (--help, --version, ignored arguments, diagnostics) what has nowhere else to go:
/// standard handles it was given, redirected or tolvane-cli.exe's, are kept. Does
/// nothing elsewhere.
void attachToParentConsole();
