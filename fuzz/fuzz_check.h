#pragma once

#include <cstdio>
#include <cstdlib>

/// Ends the run as a finding when an invariant does not hold.
inline void requireThat(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}
