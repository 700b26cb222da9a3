#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// Every message between host and bridge ends with this byte.
inline constexpr char kFrameEnd = '\xFF';
/// The bridge writes no message longer than this, terminator included.
inline constexpr std::size_t kMaxFrameLength = 32767;

/// One message from the bridge as the host sees it.
struct BridgeFrame {
    enum class Kind { StatusReply, ChannelReply, Sample, EndMarker, TextMessage, Unknown };

    Kind kind = Kind::Unknown;
    /// As received, terminator included; a run of bytes that reached the longest
    /// frame without one has none.
    std::string bytes;
    /// The channel count, the sample value text or the message text.
    std::string body;
    /// Empty for a frame that keeps to the protocol.
    std::string problem;

    bool broken() const { return !problem.empty(); }
    bool whole() const { return !bytes.empty() && bytes.back() == kFrameEnd; }
};

/// Which sample values a host takes, and what it says of any other.
struct SampleRule {
    std::function<bool(std::string_view value)> holds;
    std::string problem;
};

/// Reassembles the bridge's byte stream into frames, however TCP splits it, and
/// checks each one against the protocol's message forms and their order: each sample
/// message followed at once by its end marker, each end marker after one. It knows
/// nothing of the bridge's code: its table of codes is its own.
class FrameChecker {
public:
    explicit FrameChecker(SampleRule sampleRule);

    /// The frames that the bytes complete, in order; a tail without terminator waits.
    std::vector<BridgeFrame> read(std::string_view bytes);
    /// The bytes of a frame not yet ended.
    const std::string& pending() const { return m_pending; }
    /// Whether the last sample message still waits for its end marker.
    bool sampleOpen() const { return m_sampleOpen; }

private:
    BridgeFrame check(std::string frame);
    std::string shapeProblem(const BridgeFrame& frame) const;
    void checkOrder(BridgeFrame& frame);

    SampleRule m_sampleRule;
    std::string m_pending;
    // An over-long frame has been reported; its rest is dropped up to the next terminator.
    bool m_discarding = false;
    bool m_sampleOpen = false;
};

/// "5E 5E 31 30 30 31 FF"; past limit bytes, the rest is only counted.
std::string hexBytes(std::string_view bytes, std::size_t limit = 64);
