#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

struct HostSettings {
    QHostAddress address;
    quint16 port = 0;
    /// Poll mode with a "GETD" at this interval; push mode when empty.
    std::optional<int> pollIntervalMs;
    /// The run ends after the end marker of this many samples.
    std::optional<qint64> count;
    int timeoutMs = 0;
    /// "dBm" or "kK", printed after each value; the wire does not say which.
    QString unit;
    /// A line with the count, the rate and the last value at this interval.
    std::optional<int> everyMs;
    /// One verdict line on a few samples instead of the running output.
    bool check = false;
};
