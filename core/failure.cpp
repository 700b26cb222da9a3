/*
 * Writes a caught failure as one line naming the handler, through a limiter shared by all calls;
 * if that throws, a shorter line without the failure's text bypasses the limiter.
 */
#include "core/failure.h"

#include "core/event_log.h"
#include "core/repeat_limiter.h"

void reportHandlerFailure(const char* handler, const std::exception* failure) noexcept {
    // What was left out is told at exit too.
    static LimitedLines lines(writeErrorLine);
    try {
        lines.write(std::string("tolvane: ") + handler +
                    " failed: " + (failure != nullptr ? failure->what() : "unknown failure"));
    } catch (...) {
        try {
            writeErrorLine(std::string("tolvane: ") + handler + " failed");
        } catch (...) {
        }
    }
}
