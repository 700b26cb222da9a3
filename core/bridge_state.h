#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

/// The bridge's Booleans are 16-bit: False is 0, True is -1, nothing else occurs.
using Boolean16 = std::int16_t;
inline constexpr Boolean16 kFalse = 0;
inline constexpr Boolean16 kTrue = -1;

constexpr Boolean16 toBoolean16(bool value) {
    return value ? kTrue : kFalse;
}

/// Everything the bridge remembers from one event to the next.
struct BridgeState {
    double AntLoss = 0;
    Boolean16 UseDbm = kFalse;
    Boolean16 HostReady = kFalse;
    std::int32_t PollMode = 0;
    double Bandwidth = 0;
    std::optional<std::int16_t> ChannelCount;
    std::string LastReading;  // bytes as received, one character each
    QString HostIP;
    std::int16_t HostPort = 0;
    QString UnoIP;
    std::int16_t UnoPort = 0;
};
