#include "core/failure.h"

#include <cstdio>

void reportHandlerFailure(const char* handler, const std::exception* failure) noexcept {
    std::fprintf(stderr, "tolvane: %s failed: %s\n", handler,
                 failure != nullptr ? failure->what() : "unknown failure");
}
