#include "core/repeat_limiter.h"

namespace {

constexpr RepeatLimiter::Clock::duration kInterval = std::chrono::seconds(1);

// The line stands for itself and `leftOut` more like it.
std::string withRepeats(const std::string& line, long leftOut) {
    return leftOut == 0 ? line : line + " (" + std::to_string(leftOut) + " more like it left out)";
}

}  // namespace

void RepeatLimiter::write(const std::string& line, Clock::time_point now) {
    const auto found = m_seen.find(line);
    if (found == m_seen.end()) {
        forgetQuiet(now);
        // So many texts at once are not remembered: each goes as it comes.
        if (m_seen.size() < kMaxTexts) {
            m_seen.emplace(line, Seen{now, 0});
        }
        m_writer(line);
        return;
    }
    Seen& seen = found->second;
    if (now - seen.written < kInterval) {
        ++seen.leftOut;
        return;
    }
    m_writer(withRepeats(line, seen.leftOut));
    seen = Seen{now, 0};
}

void RepeatLimiter::flush() {
    for (auto& [line, seen] : m_seen) {
        writeLeftOut(line, seen.leftOut);
        seen.leftOut = 0;
    }
}

void RepeatLimiter::forgetQuiet(Clock::time_point now) {
    if (m_seen.size() < kMaxTexts) {
        return;
    }
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        const bool quiet = now - it->second.written >= kInterval;
        if (quiet) {
            writeLeftOut(it->first, it->second.leftOut);
        }
        it = quiet ? m_seen.erase(it) : std::next(it);
    }
}

// With no line of its own to carry the count, the last one left out goes now, with
// the count of those before it: a count means the same wherever it stands.
void RepeatLimiter::writeLeftOut(const std::string& line, long leftOut) {
    if (leftOut != 0) {
        m_writer(withRepeats(line, leftOut - 1));
    }
}
