#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

/// Lets a line that repeats through at most once a second: a failure that a peer
/// can cause thousands of times a second must not flood the log. How many were
/// left out goes with the next line of that text, and with `flush`; a line with a
/// count N stands for itself and N more.
class RepeatLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(const std::string& line)>;

    /// Texts remembered at most; past it, those quiet for a second are forgotten.
    static constexpr std::size_t kMaxTexts = 64;

    explicit RepeatLimiter(Writer writer) : m_writer(std::move(writer)) {}

    void write(const std::string& line, Clock::time_point now);
    /// Writes the count of every text with repeats left out since its last line.
    void flush();

private:
    struct Seen {
        Clock::time_point written;
        long leftOut = 0;
    };

    void forgetQuiet(Clock::time_point now);
    void writeLeftOut(const std::string& line, long leftOut);

    Writer m_writer;
    std::map<std::string, Seen> m_seen;
};

/// A RepeatLimiter on the clock as it runs, that tells what it left out when it ends.
class LimitedLines {
public:
    explicit LimitedLines(RepeatLimiter::Writer writer) : m_limiter(std::move(writer)) {}
    ~LimitedLines() { m_limiter.flush(); }
    LimitedLines(const LimitedLines&) = delete;
    LimitedLines& operator=(const LimitedLines&) = delete;

    void write(const std::string& line) { m_limiter.write(line, RepeatLimiter::Clock::now()); }

private:
    RepeatLimiter m_limiter;
};
