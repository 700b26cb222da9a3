#pragma once

/// A Windows GUI program starts without a console: one started from a console
/// prints there (--help, --version, refusals, diagnostics) unless its output is
/// already redirected. Does nothing elsewhere.
void attachToParentConsole();
