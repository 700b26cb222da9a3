// The sample output on arbitrary readings, bandwidth texts and losses: whatever
// is sent is a sample message in the SignColumnText form directly followed by
// its end marker, never a non-finite or malformed value.
//
// Input: a flags byte (low bits: 1 dBm, 2 a second reading arrives during the
// yield, 4 the text handed in is "Aborted", 8 writes fail), then the fields
// reading|bandwidth|loss|second reading, separated by "|".

#include "core/bridge_state.h"
#include "core/number_rules.h"
#include "fuzz_check.h"
#include "host/messages.h"
#include "receiver/sample_computation.h"
#include "receiver/sample_sender.h"
#include "sign_column_form.h"
#include "support/recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> fields(std::string_view text, std::size_t count) {
    std::vector<std::string> parts;
    while (parts.size() + 1 < count) {
        const std::size_t bar = std::min(text.find('|'), text.size());
        parts.emplace_back(text.substr(0, bar));
        text.remove_prefix(std::min(bar + 1, text.size()));
    }
    parts.emplace_back(text);
    return parts;
}

void checkSamples(const Recorder& host) {
    const std::string marker = endMarker();
    std::vector<std::string> shown;
    for (const std::string& line : host.log) {
        if (line.rfind("status ", 0) == 0) {
            shown.push_back(line.substr(7));
        }
    }
    for (std::size_t i = 0; i < host.writes.size(); ++i) {
        const std::string& pair = host.writes[i];
        requireThat(pair.size() > marker.size() + 3 &&
                        pair.compare(pair.size() - marker.size(), marker.size(), marker) == 0,
                    "every sample goes with its end marker in one write");
        const std::string message = pair.substr(0, pair.size() - marker.size());
        requireThat(message.compare(0, 2, "#0") == 0 && message.back() == kTerminator,
                    "a sample message is #0, a value and the terminator");
        const std::string value = message.substr(2, message.size() - 3);
        requireThat(isSignColumnForm(value), "a sample value has the SignColumnText form");
        requireThat(i < shown.size() && shown[i] == value,
                    "the status line shows each sample before it is sent");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const std::vector<std::string> parts =
        fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 4);

    BridgeState state;
    state.HostReady = kTrue;
    state.UseDbm = toBoolean16((flags & 1) != 0);
    state.AntLoss = LeadingNumber(parts[2]);
    Recorder host;
    host.bandwidth = parts[1];
    host.failWrites = (flags & 8) != 0;
    SampleSender sender;
    if ((flags & 2) != 0) {
        host.onYield = [&] {
            state.LastReading = parts[3];
            sender.GetSendData(parts[3], state, host);
        };
    }
    state.LastReading = parts[0];
    sender.GetSendData((flags & 4) != 0 ? "Aborted" : parts[0], state, host);

    if ((flags & 4) != 0 && (flags & 2) == 0) {
        requireThat(host.log.empty(), "Aborted sends and shows nothing");
    }
    if (ReadingNumber(parts[0]) == 0 && (flags & 2) == 0) {
        requireThat(host.log.empty(), "a reading of 0 sends and shows nothing");
    }
    checkSamples(host);
    return 0;
}
