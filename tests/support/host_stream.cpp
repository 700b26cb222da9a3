#include "support/host_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

using Kind = HostStream::Kind;

constexpr char kTerminator = '\xFF';
// No message of the bridge is longer, terminator included.
constexpr std::size_t kLongestMessage = 32767;
constexpr std::size_t kFaultsKept = 5;
constexpr std::size_t kShownBytes = 40;

struct Code {
    std::string_view head;
    Kind kind;
    bool bodyAllowed;
};

constexpr std::array<Code, 5> kCodes = {{
    {"#0", Kind::Sample, true},
    {"^^3001", Kind::EndMarker, false},
    {"^^1001", Kind::StatusReply, false},
    {"^^2013", Kind::ChannelReply, true},
    {"^^1002", Kind::TextMessage, true},
}};

constexpr std::array<const char*, 6> kKindNames = {
    "samples", "end markers", "status replies", "channel replies", "text messages", "other"};

// Printable, with other bytes as \xNN, cut short: a fault line stays one line.
std::string shown(std::string_view bytes) {
    std::string text = "\"";
    for (const char byte : bytes.substr(0, kShownBytes)) {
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

}  // namespace

HostStream::HostStream(std::vector<std::string> sampleValues)
    : m_sampleValues(std::move(sampleValues)), m_sampleCounts(m_sampleValues.size(), 0) {}

void HostStream::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), kTerminator, bytes.size());
        if (found == nullptr) {
            if (!m_discarding) {
                m_tail.append(bytes);
            }
            break;
        }
        const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (std::exchange(m_discarding, false)) {
            // The rest of a frame already reported as too long.
        } else if (m_tail.empty()) {
            take(bytes.substr(0, end));
        } else {
            m_tail.append(bytes.substr(0, end));
            take(m_tail);
            m_tail.clear();
        }
        bytes.remove_prefix(end + 1);
    }
    if (m_tail.size() >= kLongestMessage) {
        fault("no terminator within 32767 bytes",
              "after frame " + std::to_string(m_frames) + ": " + shown(m_tail));
        m_tail.clear();
        m_discarding = true;
    }
}

void HostStream::finish() {
    if (std::exchange(m_finished, true)) {
        return;
    }
    if (m_sampleOpen) {
        fault("the last sample message without its end marker", "at the end");
    }
    if (!m_tail.empty()) {
        fault("bytes without a terminator at the end",
              std::to_string(m_tail.size()) + " bytes: " + shown(m_tail));
    }
}

void HostStream::take(std::string_view frame) {
    ++m_frames;
    const auto code = std::find_if(kCodes.begin(), kCodes.end(), [&](const Code& candidate) {
        return frame.substr(0, candidate.head.size()) == candidate.head &&
               (candidate.bodyAllowed || frame.size() == candidate.head.size());
    });
    const Kind kind = code == kCodes.end() ? Kind::Other : code->kind;
    const std::string_view body = code == kCodes.end() ? frame : frame.substr(code->head.size());
    ++m_counts[static_cast<std::size_t>(kind)];
    switch (kind) {
        case Kind::Sample: {
            if (m_sampleOpen) {
                frameFault(frame, "a sample message before the end marker of the one before");
            }
            m_sampleOpen = true;
            const auto value = std::find(m_sampleValues.begin(), m_sampleValues.end(), body);
            if (value == m_sampleValues.end()) {
                frameFault(frame, "a sample value that was never sent");
            } else {
                ++m_sampleCounts[static_cast<std::size_t>(value - m_sampleValues.begin())];
            }
            return;
        }
        case Kind::EndMarker:
            if (!std::exchange(m_sampleOpen, false)) {
                frameFault(frame, "an end marker without a sample message before it");
            }
            return;
        case Kind::ChannelReply:
            if (body != "1") {
                frameFault(frame, "a channel reply that does not count one channel");
            }
            break;
        case Kind::Other:
            frameFault(frame, "no message of the bridge's");
            break;
        case Kind::StatusReply:
        case Kind::TextMessage:
            break;
    }
    if (m_sampleOpen) {
        frameFault(frame, "between a sample message and its end marker");
    }
}

std::size_t HostStream::samplesOf(std::string_view value) const {
    const auto found = std::find(m_sampleValues.begin(), m_sampleValues.end(), value);
    return found == m_sampleValues.end()
               ? 0
               : m_sampleCounts[static_cast<std::size_t>(found - m_sampleValues.begin())];
}

void HostStream::frameFault(std::string_view frame, const char* rule) {
    fault(rule, "frame " + std::to_string(m_frames) + " " + shown(frame));
}

void HostStream::fault(const char* rule, const std::string& where) {
    ++m_faultCount;
    const auto tally = std::find_if(m_tallies.begin(), m_tallies.end(),
                                    [&](const auto& counted) { return counted.first == rule; });
    if (tally == m_tallies.end()) {
        m_tallies.emplace_back(rule, 1);
    } else {
        ++tally->second;
    }
    const std::string line = where + ": " + rule;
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
    if (m_faultCount > m_faults.size() + 1) {
        text += "\n    ...";
    }
    if (!m_lastFault.empty()) {
        text += "\n    " + m_lastFault;
    }
    return text;
}
