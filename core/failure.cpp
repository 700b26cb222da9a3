#include "core/failure.h"

#include "core/repeat_limiter.h"

#include <cstdio>

namespace {

// Written to standard error; what was left out is told at exit too.
class FailureLog {
public:
    ~FailureLog() { m_limiter.flush(); }
    void write(const std::string& line) { m_limiter.write(line, RepeatLimiter::Clock::now()); }

private:
    RepeatLimiter m_limiter{
        [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }};
};

}  // namespace

void reportHandlerFailure(const char* handler, const std::exception* failure) noexcept {
    static FailureLog log;
    try {
        log.write(std::string("tolvane: ") + handler +
                  " failed: " + (failure != nullptr ? failure->what() : "unknown failure"));
    } catch (...) {
        std::fprintf(stderr, "tolvane: %s failed\n", handler);
    }
}
