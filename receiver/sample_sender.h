#pragma once

#include <cstddef>
#include <deque>
#include <string>

class BridgeActions;
struct BridgeState;

/// Turns the last reading into one sample and sends it to the host: status line,
/// sample message with its end marker, yield. A step that fails is skipped.
class SampleSender {
public:
    /// Samples made during a pair's yield wait for it; past this many the oldest goes.
    static constexpr std::size_t kMaxWaiting = 4;

    void GetSendData(const std::string& text, const BridgeState& state, BridgeActions& actions);
    /// Writes the oldest sample still waiting, unless a pair is under way.
    void writeWaiting(BridgeActions& actions);

private:
    void writePairs(BridgeActions& actions);

    // Samples made during the yield of the pair under way, written after its end marker.
    std::deque<std::string> m_waiting;
    bool m_writing = false;
};
