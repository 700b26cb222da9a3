#pragma once

#include "host/command_reader.h"
#include "host/host_connection_events.h"

#include <QPointer>
#include <QString>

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
    HostConnection(SocketControl* socket, HostConnectionEvents& events);

    SocketControl* socket() const { return m_socket; }
    bool ended() const { return m_ended; }
    /// Binds the socket to the local address and port, then takes over the pending
    /// connection; raises when either cannot be done.
    void accept(const QString& address, int port, qintptr handle);
    /// Writes one whole message; raises when it cannot.
    void write(const std::string& message);
    /// Writes a sample's message with its end marker; raises when it cannot.
    void writeSample(const std::string& message);
    /// Takes `byteCount` waiting bytes and runs the frames they complete.
    void readCommands(int byteCount, BridgeState& state, BridgeActions& actions);
    /// Frames not yet started never run; the socket is left as it is. The first
    /// end is the one that counts.
    void end(HostEnd how);
    /// Ends it, and its socket once what is queued for the peer has gone.
    void endInOrder(HostEnd how);

private:
    QPointer<SocketControl> m_socket;
    HostConnectionEvents& m_events;
    CommandReader m_commands;
    // The peer's address once taken over; kept, as the socket forgets it at the end.
    QString m_peer;
    bool m_accepted = false;
    bool m_ended = false;
};
