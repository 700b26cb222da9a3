#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What a host received from the bridge, split into frames at 0xFF and held to the
/// rules every such stream keeps: each sample message is followed at once by its end
/// marker, and each end marker follows one; each sample carries a value that the test
/// expects; nothing comes that the bridge never sends. It knows nothing of the
/// bridge's code: its table of codes is its own.
class HostStream {
public:
    enum class Kind { Sample, EndMarker, StatusReply, ChannelReply, TextMessage, Other };

    /// `sampleValues`: the value texts that a sample may carry ("-95.5").
    explicit HostStream(std::vector<std::string> sampleValues);

    /// The next bytes as they came; a frame may be split anywhere.
    void feed(std::string_view bytes);
    /// The stream has ended: an open sample or bytes without their terminator are faults.
    void finish();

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
    void take(std::string_view frame);
    /// A fault of the frame just taken.
    void frameFault(std::string_view frame, const char* rule);
    void fault(const char* rule, const std::string& where);

    std::vector<std::string> m_sampleValues;
    std::vector<std::size_t> m_sampleCounts;
    std::array<std::size_t, 6> m_counts{};
    std::string m_tail;
    // A tail past the longest message was reported; the rest is dropped up to a terminator.
    bool m_discarding = false;
    bool m_sampleOpen = false;
    bool m_finished = false;
    std::size_t m_frames = 0;
    std::size_t m_faultCount = 0;
    // How often each rule was broken, in the order first broken.
    std::vector<std::pair<std::string, std::size_t>> m_tallies;
    std::vector<std::string> m_faults;
    std::string m_lastFault;
};
