#pragma once

#include "host/command_reader.h"

#include <QObject>
#include <QString>

#include <string>

class BridgeActions;
class SocketControl;
struct BridgeState;

/// How a host connection came to its end.
enum class HostEnd { ClosedByHost, Disconnect, ApplyOrSave, TakenOver };

/// One host connection owns what goes out on it: its socket, its command reader
/// and its end, however that comes (the peer's close, Disconnect, Apply, Save
/// Defaults, a newer host). A sample's message and its end marker go out in one
/// write, so nothing can stand between them, and a host that shuts only its
/// writing side still gets both. Once ended, it runs no more frames.
class HostConnection : public QObject {
    Q_OBJECT

public:
    /// How `end` ended a connection.
    enum class Ending {
        /// It was connected: what is queued for the peer goes first.
        InOrder,
        /// It was not: nothing of it can still go out.
        AtOnce,
    };

    explicit HostConnection(QObject* parent = nullptr);

    SocketControl* socket() const { return m_socket; }
    bool isConnected() const;
    /// Binds the socket to the local address and port, then takes over the pending
    /// connection; raises when either cannot be done.
    void accept(const QString& address, int port, qintptr handle);
    /// Writes one whole message; raises when it cannot.
    void write(const std::string& message);
    /// Writes a sample's message with its end marker; raises when it cannot.
    void writeSample(const std::string& message);
    /// Takes `byteCount` waiting bytes and runs the frames they complete.
    void readCommands(int byteCount, BridgeState& state, BridgeActions& actions);
    /// Ends it, in order when it is connected and at once when not, and says which.
    /// Frames not yet started never run; the first end is the one that counts.
    Ending end(HostEnd how);
    /// Closes its socket at once, whatever the socket holds.
    void close();

signals:
    /// The pending connection is taken: `address` is its peer's.
    void connected(const QString& address);
    /// Once, at the first end of a connection that `accept` took.
    void gone(const QString& address, HostEnd how);
    void dataArrival(int byteCount);
    void closedByPeer();

private:
    SocketControl* const m_socket;
    CommandReader m_commands;
    // The peer's address once taken over; kept, as the socket forgets it at the end.
    QString m_peer;
    bool m_accepted = false;
    bool m_ended = false;
};
