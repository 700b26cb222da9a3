#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Takes the receiver link's deliveries as whole readings. A delivery is bounded,
/// so under a backlog it can end inside a reading. The bytes after a delivery's
/// last line end wait and go in front of the next delivery, and so does a delivery
/// without a line end while more bytes wait behind it; a delivery without a line
/// end that takes all there is, a plug-in's reading sent on its own, is whole.
class ReadingAssembler {
public:
    /// Held bytes that grow past this without a line end are dropped up to the next
    /// line end, or up to the end of the backlog they came in.
    static constexpr std::size_t kMaxHeld = 4096;

    /// What of the bytes so far is whole; empty while nothing is. `moreWaiting`
    /// tells that the delivery was cut short of the bytes already received.
    std::string take(std::string_view delivery, bool moreWaiting);
    /// A new link starts afresh.
    void reset();

private:
    void hold(std::string text);

    std::string m_held;
    bool m_discarding = false;
};
