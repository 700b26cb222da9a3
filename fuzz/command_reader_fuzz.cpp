// Feeds the command reader one stream cut into deliveries anywhere, optionally
// nested inside its own yields, and compares what ran with a plain split of the
// whole stream.
//
// Input: a header byte (low four bits: how many cut lengths follow; 0x10: deliver
// during yields, as nested events would; 0x60 both: a run longer than the reader
// keeps goes into the stream; 0x80: the connection ends just before the last
// delivery), then for that run its four code bytes, a filler byte, an extra length
// and where it goes in, then the cut lengths (below 128 in bytes, from 128 on in
// KiB), then the stream.

#include "core/bridge_state.h"
#include "fuzz_check.h"
#include "host/command_reader.h"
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

constexpr char kFF = '\xFF';
// The reader keeps an unterminated tail of up to 64 KiB.
constexpr std::size_t kKept = std::size_t{64} * 1024;

struct ExpectedFrame {
    std::string code;
    bool mayBeDropped;  // longer than the reader keeps: dropped unless it arrived whole
};

const std::map<std::string, Log>& actionsOfCodes() {
    static const std::map<std::string, Log> actions{
        {"INIT", {"status Init Request Received", "repaint", "VeskInit"}},
        {"POLL", {"status Polling Request Received", "repaint"}},
        {"PUSH", {"status Push Request Received", "repaint"}},
        {"GETC", {"status Channel Request Received", "repaint", "write ^^20131<FF>", "yield"}},
        {"GETD", {"GetSendData "}},
        {"STAT", {"status Status Request Received", "repaint", "write ^^1001<FF>", "yield"}},
    };
    return actions;
}

std::vector<ExpectedFrame> referenceFrames(std::string_view stream) {
    std::vector<ExpectedFrame> frames;
    for (std::size_t end = stream.find(kFF); end != std::string_view::npos;
         end = stream.find(kFF)) {
        const std::string code(stream.substr(0, std::min<std::size_t>(end, 4)));
        if (end >= 4 && actionsOfCodes().count(code) != 0) {
            frames.push_back({code, end > kKept});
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

// With `cutShort`, the run may stop after any frame: the rest is dropped.
bool sameExecution(const std::vector<ExpectedFrame>& expected, std::size_t i,
                   const std::vector<std::string>& executed, std::size_t j, bool cutShort) {
    for (; i < expected.size(); ++i, ++j) {
        if (cutShort && j == executed.size()) {
            return true;
        }
        if (expected[i].mayBeDropped && sameExecution(expected, i + 1, executed, j, cutShort)) {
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
    const bool endsEarly = (header & 0x80) != 0;

    std::string longRun;
    std::size_t longRunAt = 0;
    if (longRunIn) {
        for (int i = 0; i < 4; ++i) {
            longRun.push_back(static_cast<char>(input.take()));
        }
        const auto filler = static_cast<char>(input.take());
        longRun.append(kKept + input.take(), filler);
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
    std::size_t lastStart = 0;
    for (const std::size_t length : cuts) {
        lastStart = std::min(at, stream.size());
        deliveries.push_back(stream.substr(lastStart, length));
        at += length;
    }
    if (at < stream.size()) {
        lastStart = at;
        deliveries.push_back(stream.substr(at));
    }
    // What the connection carried before it ended; all of it when it never ends.
    const std::string_view carried = std::string_view(stream).substr(
        0, endsEarly && !deliveries.empty() ? lastStart : stream.size());

    BridgeState state;
    Recorder host;
    CommandReader reader;
    std::function<void()> deliverNext = [&] {
        if (deliveries.empty()) {
            return;
        }
        if (endsEarly && deliveries.size() == 1) {
            reader.close();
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
    // Ended inside a nested run, the frames that run had not yet started are dropped.
    requireThat(sameExecution(referenceFrames(carried), 0, executed, 0, endsEarly && nested),
                "every complete frame runs once, in stream order, and none after the end");

    std::vector<std::string> replies;
    bool anyStat = false;
    bool anyGetc = false;
    std::int32_t pollMode = 0;
    for (const std::string& code : executed) {
        anyStat = anyStat || code == "STAT";
        anyGetc = anyGetc || code == "GETC";
        pollMode = code == "POLL" ? 1 : code == "PUSH" ? 0 : pollMode;
        if (code == "STAT" || code == "GETC") {
            replies.emplace_back(code == "STAT" ? "^^1001\xFF" : "^^20131\xFF");
        }
    }
    requireThat(host.writes == replies, "replies are exact");
    requireThat(state.HostReady == toBoolean16(anyStat), "HostReady follows STAT");
    requireThat(state.PollMode == pollMode, "PollMode follows POLL and PUSH");
    requireThat(state.ChannelCount == (anyGetc ? std::optional<std::int16_t>(1) : std::nullopt),
                "ChannelCount follows GETC");

    const std::size_t lastEnd = stream.rfind(kFF);
    const std::size_t tail =
        lastEnd == std::string::npos ? stream.size() : stream.size() - lastEnd - 1;
    const std::size_t held = endsEarly || tail > kKept ? 0 : tail;
    requireThat(reader.pendingBytes() == held,
                "only the unterminated tail is held, only up to the cap, none after the end");
    return 0;
}
