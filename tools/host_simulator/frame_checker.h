#pragma once

#include <cstddef>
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
    /// As received, terminator included.
    std::string bytes;
    /// The channel count, the sample value text or the message text.
    std::string body;
    /// Empty for a frame that keeps to the protocol.
    std::string problem;

    bool broken() const { return !problem.empty(); }
};

/// Reassembles the bridge's byte stream into frames, however TCP splits it, and
/// checks each one against the protocol's message forms and the order sample,
/// end marker.
class FrameChecker {
public:
    /// The frames that the bytes complete, in order; a tail without terminator waits.
    std::vector<BridgeFrame> read(std::string_view bytes);

private:
    BridgeFrame check(std::string frame);
    void checkOrder(BridgeFrame& frame);

    std::string m_pending;
    // An over-long frame has been reported; its rest is dropped up to the next terminator.
    bool m_discarding = false;
    bool m_sampleOpen = false;
};

/// "5E 5E 31 30 30 31 FF"; past limit bytes, the rest is only counted.
std::string hexBytes(std::string_view bytes, std::size_t limit = 64);
