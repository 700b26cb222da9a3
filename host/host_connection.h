#pragma once

#include "host/command_reader.h"

#include <QPointer>

class SocketControl;

/// One host connection: its socket, its command reader, and whether it has ended
/// (closed by its peer, disconnected or removed by the bridge, or replaced).
struct HostConnection {
    explicit HostConnection(SocketControl* connection) : socket(connection) {}

    QPointer<SocketControl> socket;
    CommandReader commands;
    bool ended = false;
    /// A sample's message went out and its end marker has not yet followed.
    bool endMarkerOwed = false;
};
