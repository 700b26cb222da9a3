#pragma once

/// While it lives, Qt's failure to open its window platform ends the program with one
/// line on standard error that says how to run without a window, and status 1. What
/// Qt says meanwhile is held back, and passed on when the platform opened.
class MissingDisplayCatch {
public:
    MissingDisplayCatch();
    ~MissingDisplayCatch();
    MissingDisplayCatch(const MissingDisplayCatch&) = delete;
    MissingDisplayCatch& operator=(const MissingDisplayCatch&) = delete;
};
