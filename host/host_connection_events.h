#pragma once

#include <QString>

/// How a host connection came to its end.
enum class HostEnd { ClosedByHost, Disconnect, ApplyOrSave, TakenOver };

/// Told once that a host connection was taken, and once how it ended.
class HostConnectionEvents {
public:
    virtual ~HostConnectionEvents() = default;
    virtual void hostConnected(const QString& address) = 0;
    virtual void hostGone(const QString& address, HostEnd how) = 0;

protected:
    HostConnectionEvents() = default;
    HostConnectionEvents(const HostConnectionEvents&) = default;
    HostConnectionEvents& operator=(const HostConnectionEvents&) = default;
};
