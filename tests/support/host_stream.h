#pragma once

#include "tools/common/frame_checker.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What a host received from the bridge, held as a whole to the rules every such
/// stream keeps: each frame as the host simulator checks it (FrameChecker: message
/// forms, a sample message followed at once by its end marker), and beside that each
/// sample a value that the test expects, each channel reply one channel, and nothing
/// left open at the end.
class HostStream {
public:
    using Kind = BridgeFrame::Kind;

    /// `sampleValues`: the value texts that a sample may carry ("-95.5").
    explicit HostStream(std::vector<std::string> sampleValues);

    /// The next bytes as they came; a frame may be split anywhere.
    void feed(std::string_view bytes);
    /// The stream has ended: an open sample or bytes without their terminator are faults.
    void finish();

    /// How many frames of the kind came, sound or not.
    std::size_t count(Kind kind) const { return m_counts[static_cast<std::size_t>(kind)]; }
    /// How many samples carried `value`.
    std::size_t samplesOf(std::string_view value) const;
    /// Whether the stream has kept to the rules so far.
    bool sound() const { return m_faultCount == 0; }
    std::size_t faultCount() const { return m_faultCount; }
    /// The first few faults, each naming the frame by its number and bytes.
    const std::vector<std::string>& faults() const { return m_faults; }
    /// The count of each kind and of each rule broken, the first faults and the last,
    /// for a report.
    std::string summary() const;

private:
    void take(const BridgeFrame& frame);
    void fault(const std::string& rule, const std::string& where);

    std::vector<std::string> m_sampleValues;
    std::vector<std::size_t> m_sampleCounts;
    FrameChecker m_frames;
    std::array<std::size_t, 6> m_counts{};
    bool m_finished = false;
    std::size_t m_frameCount = 0;
    std::size_t m_faultCount = 0;
    // How often each rule was broken, in the order first broken.
    std::vector<std::pair<std::string, std::size_t>> m_tallies;
    std::vector<std::string> m_faults;
    std::string m_lastFault;
};
