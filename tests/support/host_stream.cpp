/*
 * Checks the byte stream a host received and keeps a tally of its frames and faults. Bytes enter
 * through feed, the frame checker cuts them into frames, and take counts each one and passes any
 * broken rule to fault. When the stream is over, finish adds what was left open, so it must come
 * after the last feed and before the verdict is read.
 */
#include "support/host_stream.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

using Kind = HostStream::Kind;

constexpr std::size_t kFaultsKept = 5;
constexpr std::size_t kShownBytes = 40;

// Indexed by the numeric value of a kind, as m_counts is, so the order must follow
// BridgeFrame::Kind.
constexpr std::array<const char*, 6> kKindNames = {"status replies", "channel replies", "samples",
                                                   "end markers",    "text messages",   "other"};

// Printable, with other bytes as \xNN, cut short: a fault line stays one line.
std::string shown(std::string_view bytes) {
    std::string text = "\"";
    for (const char byte : bytes.substr(0, kShownBytes)) {
        // Without the cast a byte such as 0xFF could be negative where char is signed, and would
        // print as FFFFFFFF instead of FF. Quotes and backslashes are escaped too, so the text
        // stays unambiguous.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code < 0x7F && byte != '"' && byte != '\\') {
            text.push_back(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
            text += escaped;
        }
    }
    text += bytes.size() > kShownBytes ? "\"..." : "\"";
    return text;
}

SampleRule sentValues(std::vector<std::string> values) {
    // Compares texts, not numbers: "-95.50" does not match "-95.5".
    return {[values = std::move(values)](std::string_view value) {
                return std::find(values.begin(), values.end(), value) != values.end();
            },
            "a sample value that was never sent"};
}

}  // namespace

// The parameter is moved from first, so the later initialisers read the member, which is declared
// ahead of them.
HostStream::HostStream(std::vector<std::string> sampleValues)
    : m_sampleValues(std::move(sampleValues)),
      m_sampleCounts(m_sampleValues.size(), 0),
      m_frames(sentValues(m_sampleValues)) {}

void HostStream::feed(std::string_view bytes) {
    for (const BridgeFrame& frame : m_frames.read(bytes)) {
        take(frame);
    }
}

void HostStream::finish() {
    // A second call adds no faults.
    if (std::exchange(m_finished, true)) {
        return;
    }
    if (m_frames.sampleOpen()) {
        fault("the last sample message without its end marker", "at the end");
    }
    const std::string& tail = m_frames.pending();
    if (!tail.empty()) {
        fault("bytes without a terminator at the end",
              std::to_string(tail.size()) + " bytes: " + shown(tail));
    }
}

void HostStream::take(const BridgeFrame& frame) {
    // A piece that is not a whole frame gets no number and no kind; its fault names the last whole
    // frame before it.
    if (!frame.whole()) {
        fault(frame.problem,
              "after frame " + std::to_string(m_frameCount) + ": " + shown(frame.bytes));
        return;
    }
    ++m_frameCount;
    ++m_counts[static_cast<std::size_t>(frame.kind)];
    std::string problem = frame.problem;
    if (!frame.broken() && frame.kind == Kind::Sample) {
        // Relies on an unbroken sample having met the sentValues rule, so that the search finds
        // its value and the index stays within m_sampleCounts. A value listed twice counts at its
        // first place, where samplesOf looks too.
        const auto value = std::find(m_sampleValues.begin(), m_sampleValues.end(), frame.body);
        ++m_sampleCounts[static_cast<std::size_t>(value - m_sampleValues.begin())];
    } else if (!frame.broken() && frame.kind == Kind::ChannelReply && frame.body != "1") {
        problem = "a channel reply that does not count one channel";
    }
    if (!problem.empty()) {
        // Leaves out the last byte, the frame's terminator, so the frame must not be empty.
        const std::string_view content(frame.bytes.data(), frame.bytes.size() - 1);
        fault(problem, "frame " + std::to_string(m_frameCount) + " " + shown(content));
    }
}

std::size_t HostStream::samplesOf(std::string_view value) const {
    const auto found = std::find(m_sampleValues.begin(), m_sampleValues.end(), value);
    return found == m_sampleValues.end()
               ? 0
               : m_sampleCounts[static_cast<std::size_t>(found - m_sampleValues.begin())];
}

void HostStream::fault(const std::string& rule, const std::string& where) {
    ++m_faultCount;
    const auto tally = std::find_if(m_tallies.begin(), m_tallies.end(),
                                    [&](const auto& counted) { return counted.first == rule; });
    if (tally == m_tallies.end()) {
        m_tallies.emplace_back(rule, 1);
    } else {
        ++tally->second;
    }
    const std::string line = where + ": " + rule;
    // Of seven faults the first five are kept, the sixth goes to m_lastFault and the seventh
    // replaces it there, so memory stays bounded on a bad stream.
    if (m_faults.size() < kFaultsKept) {
        m_faults.push_back(line);
    } else {
        m_lastFault = line;
    }
}

std::string HostStream::summary() const {
    std::string text;
    for (std::size_t kind = 0; kind < m_counts.size(); ++kind) {
        text += (kind == 0 ? "" : ", ") + std::to_string(m_counts[kind]) + " " + kKindNames[kind];
    }
    text += "; " + std::to_string(m_faultCount) + (m_faultCount == 1 ? " fault" : " faults");
    for (std::size_t i = 0; i < m_tallies.size(); ++i) {
        text +=
            (i == 0 ? ": " : ", ") + std::to_string(m_tallies[i].second) + " " + m_tallies[i].first;
    }
    for (const std::string& line : m_faults) {
        text += "\n    " + line;
    }
    // The dots stand for lines dropped between the first faults and the last: six faults all show,
    // and from seven on some are missing.
    if (m_faultCount > m_faults.size() + 1) {
        text += "\n    ...";
    }
    if (!m_lastFault.empty()) {
        text += "\n    " + m_lastFault;
    }
    return text;
}
