/*
 * Cuts a byte stream into messages at the 0xFF terminators and judges them. read() gathers the
 * bytes in m_pending and hands complete frames to check(), which finds the kind by the head, has
 * shapeProblem() test the body and lets checkOrder() test the position. The unfinished tail, the
 * dropping of an over-long frame and an open sample carry over from one read to the next, so a
 * checker serves a single stream, fed in the order of arrival.
 */
#include "tools/common/frame_checker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

using Kind = BridgeFrame::Kind;

// Written out here, not taken from the bridge: a host is a peer of its own.
struct Shape {
    Kind kind;
    std::string_view head;
};

constexpr std::array<Shape, 5> kShapes = {{
    {Kind::StatusReply, "^^1001"},
    {Kind::ChannelReply, "^^2013"},
    {Kind::Sample, "#0"},
    {Kind::EndMarker, "^^3001"},
    {Kind::TextMessage, "^^1002"},
}};

// Digits without blanks, sign or leading zeros.
bool isChannelCount(const std::string& body) {
    // from_chars stops at the first character that is no digit and still reports success, so "2x"
    // parses as 2; writing the number back and comparing refuses it, and "02" as well. 32768 does
    // not fit the 16 bits and gives an error.
    std::int16_t count = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), count);
    return result.ec == std::errc() && count >= 1 && std::to_string(count) == body;
}

}  // namespace

// The rule needs a callable holds, since calling an empty std::function throws, and a non-empty
// problem, since broken() goes by that text alone.
FrameChecker::FrameChecker(SampleRule sampleRule) : m_sampleRule(std::move(sampleRule)) {}

std::string FrameChecker::shapeProblem(const BridgeFrame& frame) const {
    switch (frame.kind) {
        case Kind::StatusReply:
        case Kind::EndMarker:
            return frame.body.empty() ? std::string() : "bytes after the code";
        case Kind::ChannelReply:
            return isChannelCount(frame.body) ? std::string()
                                              : "channel count is not a positive number";
        case Kind::Sample:
            return m_sampleRule.holds(frame.body) ? std::string() : m_sampleRule.problem;
        case Kind::TextMessage:
            return {};
        case Kind::Unknown:
            break;
    }
    return "unknown message";
}

std::vector<BridgeFrame> FrameChecker::read(std::string_view bytes) {
    std::vector<BridgeFrame> frames;
    m_pending.append(bytes);
    // The frames are cut from the front once at the end: a flood's reads hold thousands.
    std::size_t start = 0;
    for (std::size_t end = m_pending.find(kFrameEnd); end != std::string::npos;
         end = m_pending.find(kFrameEnd, start)) {
        std::string frame = m_pending.substr(start, end + 1 - start);
        start = end + 1;
        // The first terminator after a reported over-long run only ends that run: the piece is
        // skipped, the flag is cleared and the next frame is checked as usual.
        if (std::exchange(m_discarding, false)) {
            continue;
        }
        frames.push_back(check(std::move(frame)));
    }
    m_pending.erase(0, start);
    // With 32767 bytes pending, even a terminator arriving next would make 32768, so the run is
    // reported without waiting for one.
    if (!m_discarding && m_pending.size() >= kMaxFrameLength) {
        BridgeFrame frame;
        frame.bytes = std::move(m_pending);
        frame.problem = "no terminator within 32767 bytes";
        frames.push_back(std::move(frame));
        m_discarding = true;
    }
    if (m_discarding) {
        m_pending.clear();
    }
    return frames;
}

BridgeFrame FrameChecker::check(std::string frame) {
    BridgeFrame checked;
    checked.bytes = std::move(frame);
    const std::string_view content(checked.bytes.data(), checked.bytes.size() - 1);
    // Over-long and empty frames return before checkOrder(), so they leave m_sampleOpen as it was.
    if (checked.bytes.size() > kMaxFrameLength) {
        checked.problem = "longer than 32767 bytes";
        return checked;
    }
    if (content.empty()) {
        checked.problem = "empty frame";
        return checked;
    }
    // No head is a prefix of another, so the order of the table does not matter. "^^20134" gives a
    // ChannelReply with the body "4".
    const auto shape = std::find_if(kShapes.begin(), kShapes.end(), [&](const Shape& candidate) {
        return content.substr(0, candidate.head.size()) == candidate.head;
    });
    if (shape != kShapes.end()) {
        checked.kind = shape->kind;
        checked.body = std::string(content.substr(shape->head.size()));
    }
    checked.problem = shapeProblem(checked);
    checkOrder(checked);
    return checked;
}

// A frame with a bad body still moves the order state, so the end marker after a refused sample is
// not reported as stray. The body's problem is kept over one of order.
void FrameChecker::checkOrder(BridgeFrame& frame) {
    const char* problem = nullptr;
    if (frame.kind == Kind::Sample) {
        if (std::exchange(m_sampleOpen, true)) {
            problem = "sample before the end marker of the previous one";
        }
    } else if (frame.kind == Kind::EndMarker) {
        if (!std::exchange(m_sampleOpen, false)) {
            problem = "end marker without a sample";
        }
    } else if (m_sampleOpen) {
        problem = "message between a sample and its end marker";
    }
    if (problem != nullptr && !frame.broken()) {
        frame.problem = problem;
    }
}

std::string hexBytes(std::string_view bytes, std::size_t limit) {
    std::string hex;
    const std::size_t shown = std::min(bytes.size(), limit);
    for (std::size_t i = 0; i < shown; ++i) {
        std::array<char, 4> digits{};
        std::snprintf(digits.data(), digits.size(), "%02X", static_cast<unsigned char>(bytes[i]));
        if (!hex.empty()) {
            hex.push_back(' ');
        }
        hex.append(digits.data());
    }
    if (shown < bytes.size()) {
        hex.append(" ... (" + std::to_string(bytes.size()) + " bytes)");
    }
    return hex;
}
