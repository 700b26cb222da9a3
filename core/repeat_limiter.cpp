#include "core/repeat_limiter.h"

namespace {

constexpr RepeatLimiter::Clock::duration kInterval = std::chrono::seconds(1);

std::string withRepeats(const std::string& line, long leftOut) {
    return line + " (" + std::to_string(leftOut) + " more like it left out)";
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
    m_writer(seen.leftOut == 0 ? line : withRepeats(line, seen.leftOut));
    seen = Seen{now, 0};
}

void RepeatLimiter::flush() {
    for (auto& [line, seen] : m_seen) {
        if (seen.leftOut != 0) {
            m_writer(withRepeats(line, seen.leftOut));
            seen.leftOut = 0;
        }
    }
}

void RepeatLimiter::forgetQuiet(Clock::time_point now) {
    if (m_seen.size() < kMaxTexts) {
        return;
    }
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        const bool quiet = now - it->second.written >= kInterval;
        if (quiet && it->second.leftOut != 0) {
            m_writer(withRepeats(it->first, it->second.leftOut));
        }
        it = quiet ? m_seen.erase(it) : std::next(it);
    }
}
