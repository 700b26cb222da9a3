// Feeds the command reader one stream cut into deliveries anywhere, optionally
// nested inside its own yields, and compares what ran with a plain split of the
// whole stream.
//
// Input: a header byte (low four bits: how many cut lengths follow; 0x10: deliver
// during yields, as nested events would; 0x60 both: a run longer than the reader
// keeps goes into the stream), then for that run its four code bytes, a filler byte, an
// extra length and where it goes in, then the cut lengths (below 128 in bytes,
// from 128 on in KiB), then the stream.

#include "core/bridge_state.h"
#include "core/status_texts.h"
#include "fuzz_check.h"
#include "host/command_reader.h"
#include "host/messages.h"
#include "support/recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Log = std::vector<std::string>;

struct ExpectedFrame {
    std::string code;
    bool mayBeDropped;  // longer than the reader keeps: dropped unless it arrived whole
};

const std::map<std::string, Log>& actionsOfCodes() {
    static const std::map<std::string, Log> actions{
        {"INIT", {"status " + std::string(status_text::kInitRequest), "repaint", "VeskInit"}},
        {"POLL", {"status " + std::string(status_text::kPollingRequest), "repaint"}},
        {"PUSH", {"status " + std::string(status_text::kPushRequest), "repaint"}},
        {"GETC",
         {"status " + std::string(status_text::kChannelRequest), "repaint",
          "write " + Recorder::readable(channelReply(1)), "yield"}},
        {"GETD", {"GetSendData "}},
        {"STAT",
         {"status " + std::string(status_text::kStatusRequest), "repaint",
          "write " + Recorder::readable(statusReply()), "yield"}},
    };
    return actions;
}

std::vector<ExpectedFrame> referenceFrames(std::string_view stream) {
    std::vector<ExpectedFrame> frames;
    for (std::size_t end = stream.find(kTerminator); end != std::string_view::npos;
         end = stream.find(kTerminator)) {
        const std::string code(stream.substr(0, std::min<std::size_t>(end, 4)));
        if (end >= 4 && actionsOfCodes().count(code) != 0) {
            frames.push_back({code, end > CommandReader::kMaxPending});
        }
        stream.remove_prefix(end + 1);
    }
    return frames;
}

// Reads the log back as whole commands; anything else in it is a finding.
std::vector<std::string> executedCodes(const Log& log) {
    std::vector<std::string> codes;
    auto at = log.begin();
    while (at != log.end()) {
        bool matched = false;
        for (const auto& [code, actions] : actionsOfCodes()) {
            if (log.end() - at >= static_cast<std::ptrdiff_t>(actions.size()) &&
                std::equal(actions.begin(), actions.end(), at)) {
                codes.push_back(code);
                at += static_cast<std::ptrdiff_t>(actions.size());
                matched = true;
                break;
            }
        }
        requireThat(matched, "every action belongs to one of the six commands, in its order");
    }
    return codes;
}

bool sameExecution(const std::vector<ExpectedFrame>& expected, std::size_t i,
                   const std::vector<std::string>& executed, std::size_t j) {
    for (; i < expected.size(); ++i, ++j) {
        if (expected[i].mayBeDropped && sameExecution(expected, i + 1, executed, j)) {
            return true;
        }
        if (j == executed.size() || executed[j] != expected[i].code) {
            return false;
        }
    }
    return j == executed.size();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t take() {
        if (m_rest.empty()) {
            return 0;
        }
        const auto byte = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return byte;
    }
    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t header = input.take();
    const bool nested = (header & 0x10) != 0;
    const bool longRunIn = (header & 0x60) == 0x60;

    std::string longRun;
    std::size_t longRunAt = 0;
    if (longRunIn) {
        for (int i = 0; i < 4; ++i) {
            longRun.push_back(static_cast<char>(input.take()));
        }
        const auto filler = static_cast<char>(input.take());
        longRun.append(CommandReader::kMaxPending + input.take(), filler);
        longRunAt = input.take();
    }
    std::vector<std::size_t> cuts;
    for (int i = 0; i < (header & 0x0F); ++i) {
        const std::size_t length = input.take();
        cuts.push_back(length < 128 ? length : (length - 127) * 1024);
    }
    std::string stream(input.rest());
    stream.insert(std::min(longRunAt, stream.size()), longRun);

    std::deque<std::string> deliveries;
    std::size_t at = 0;
    for (const std::size_t length : cuts) {
        deliveries.push_back(stream.substr(std::min(at, stream.size()), length));
        at += length;
    }
    if (at < stream.size()) {
        deliveries.push_back(stream.substr(at));
    }

    BridgeState state;
    Recorder host;
    CommandReader reader;
    std::function<void()> deliverNext = [&] {
        if (deliveries.empty()) {
            return;
        }
        const std::string delivery = std::move(deliveries.front());
        deliveries.pop_front();
        if (nested) {
            host.onYield = deliverNext;
        }
        reader.ReadHostCommands(delivery, state, host);
    };
    if (nested) {
        host.onGetSendData = [&](const std::string&) { deliverNext(); };
    }
    while (!deliveries.empty()) {
        deliverNext();
    }

    const std::vector<std::string> executed = executedCodes(host.log);
    requireThat(sameExecution(referenceFrames(stream), 0, executed, 0),
                "every complete frame runs once, in stream order");

    std::vector<std::string> replies;
    bool anyStat = false;
    bool anyGetc = false;
    std::int32_t pollMode = 0;
    for (const std::string& code : executed) {
        anyStat = anyStat || code == "STAT";
        anyGetc = anyGetc || code == "GETC";
        pollMode = code == "POLL" ? 1 : code == "PUSH" ? 0 : pollMode;
        if (code == "STAT" || code == "GETC") {
            replies.push_back(code == "STAT" ? statusReply() : channelReply(1));
        }
    }
    requireThat(host.writes == replies, "replies are exact");
    requireThat(state.HostReady == toBoolean16(anyStat), "HostReady follows STAT");
    requireThat(state.PollMode == pollMode, "PollMode follows POLL and PUSH");
    requireThat(state.ChannelCount == (anyGetc ? std::optional<std::int16_t>(1) : std::nullopt),
                "ChannelCount follows GETC");

    const std::size_t lastEnd = stream.rfind(kTerminator);
    const std::size_t tail =
        lastEnd == std::string::npos ? stream.size() : stream.size() - lastEnd - 1;
    requireThat(reader.pendingBytes() == (tail <= CommandReader::kMaxPending ? tail : 0),
                "only the unterminated tail is held, and only up to the cap");
    return 0;
}
