#pragma once

#include "host/command_reader.h"

#include <QPointer>

#include <string>

class BridgeActions;
class SocketControl;
struct BridgeState;

/// One host connection owns what goes out on it: its socket, its command reader
/// and its end, however that comes (the peer's close, Disconnect, Apply, Save
/// Defaults, a newer host). A sample's message and its end marker go out in one
/// write, so nothing can stand between them, and a host that shuts only its
/// writing side still gets both. Once ended, it runs no more frames.
class HostConnection {
public:
    explicit HostConnection(SocketControl* socket);

    SocketControl* socket() const { return m_socket; }
    bool ended() const { return m_ended; }
    /// Writes one whole message; raises when it cannot.
    void write(const std::string& message);
    /// Writes a sample's message with its end marker; raises when it cannot.
    void writeSample(const std::string& message);
    /// Takes `byteCount` waiting bytes and runs the frames they complete.
    void readCommands(int byteCount, BridgeState& state, BridgeActions& actions);
    /// Frames not yet started never run; the socket is left as it is.
    void end();
    /// Ends it, and its socket once what is queued for the peer has gone.
    void endInOrder();

private:
    QPointer<SocketControl> m_socket;
    CommandReader m_commands;
    bool m_ended = false;
};
