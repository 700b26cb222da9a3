#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Takes the receiver link's arrivals as whole readings, however the plug-in frames
/// them. A line end is LF, CR LF or a lone CR. A link is line-ended from its first
/// arrival whose last byte ends a line; there, what follows an arrival's last line end
/// is the start of a reading and waits for its line end. Elsewhere each arrival is one
/// reading taken whole, unless more bytes already wait behind it (the arrival was cut
/// short of them): then its rest after the last line end waits for them.
class ReadingAssembler {
public:
    /// Held bytes that grow past this without a line end are dropped up to the next
    /// line end (or, on a link that is not line-ended, up to the end of their backlog).
    static constexpr std::size_t kMaxHeld = 4096;

    struct Taken {
        /// What is whole of the bytes so far; empty when it holds no reading.
        std::string text;
        /// The readings in it: its non-blank lines.
        std::size_t readings = 0;
    };

    /// `moreWaiting` tells that the arrival was cut short of bytes already received.
    Taken take(std::string_view arrival, bool moreWaiting);
    /// A link closed or opened anew starts afresh; what was held is dropped.
    void reset();

private:
    void hold(std::string text);

    std::string m_held;
    bool m_lineEnded = false;
    bool m_discarding = false;
};
