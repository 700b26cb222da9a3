#pragma once

#include <stdexcept>

/// An option or option value that the program cannot take; it ends with status 2.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A failure of the run itself (a port in use, a file that cannot be read); status 1.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
