#pragma once

#include "core/nested_scopes.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class QTcpServer;
class QTcpSocket;

/// One TCP socket as the bridge uses it: a listener, an accepted connection or a
/// client. Operations raise SocketError where they cannot be carried out; events
/// arrive on the thread that owns the control.
class SocketControl : public QObject {
    Q_OBJECT

public:
    /// A data-arrival event reports at most this many bytes unless the control is told
    /// otherwise, well below the 32767 of the 16-bit length: the work of one delivery
    /// stays short, so the event loop gets its turn often however fast a peer sends.
    /// The rest follows in more events.
    static constexpr int kDefaultMaxArrival = 4096;
    /// The most that one read, and so one data-arrival event, can take.
    static constexpr int kLargestArrival = 32767;
    /// A peer that stops reading cannot make the bridge queue more than this for it.
    static constexpr qint64 kMaxQueuedBytes = qint64{1024} * 1024;
    /// Nor can a peer that sends faster than the bridge works make it hold more
    /// than this of its data: past it, TCP flow control slows the peer.
    static constexpr qint64 kMaxReadBuffer = qint64{256} * 1024;

    enum class Kind { Listener, Connection };

    explicit SocketControl(Kind kind, QObject* parent = nullptr);
    ~SocketControl() override;

    bool isConnected() const;
    /// The peer's address while connected; empty otherwise.
    QString peerAddress() const;
    /// Bytes received and not yet taken.
    qint64 bytesWaiting() const;
    /// Whether bytes wait behind those taken so far: in the read buffer, or received
    /// by the system and not yet in it (the buffer is bounded).
    bool moreWaiting() const;
    /// Bounds what each data-arrival event reports, from 1 to kLargestArrival bytes.
    void setMaxArrival(int bytes);
    /// Takes up to `length` waiting bytes, one character each.
    std::string read(std::int16_t length);
    /// Sends every character of `text` as one byte; `length` must be its length.
    /// Refused while the queue for a peer that stopped reading would pass its bound.
    void write(const std::string& text, std::int16_t length);

    /// Takes the local address and port. A listener checks that it can have them; a
    /// connection takes its own from the listener that accepted it.
    void bind(const QString& address, int port);
    void listen();
    /// Ends the established connection in order, after what is queued for the peer;
    /// raises no closed event.
    void disconnectFromRemote();
    /// Ends whatever the socket holds, silently; it can be bound or connected again.
    void close();
    /// Takes over the pending connection that a connection request named.
    void acceptByHandle(qintptr handle);
    /// Closes a pending connection that no control has taken; one taken is left alone.
    static void refuseConnection(qintptr handle);

    void setRemoteAddress(const QString& address);
    void setRemotePort(int port);
    /// Where connectToRemote connects: "address:port".
    QString remoteName() const;
    void connectToRemote();

signals:
    /// The handle stays pending until a control takes it or it is refused.
    void connectionRequest(qintptr handle);
    void dataArrival(int byteCount);
    /// The peer closed the connection, it was lost, or an attempt to connect failed.
    void closed();
    void connected();

private:
    class Listener;

    /// Each link gets a socket of its own, so that nothing of an ended one reaches
    /// the next: a local end detaches the old socket before it acts.
    QTcpSocket& newSocket();
    /// Deletes the socket once none of this control's events is under way: a socket
    /// deleted while its own signal is on the stack would crash Qt.
    void releaseSocket();
    void send(const std::string& text);
    /// Raises an event of the current link: from the event loop when an operation
    /// of Qt's socket code reports it at once.
    void raise(void (SocketControl::*event)());
    void offerConnection(qintptr handle);
    void onReadyRead();
    void onErrorOccurred();

    std::unique_ptr<Listener> m_listener;
    QTcpSocket* m_socket = nullptr;
    QString m_remoteAddress;
    int m_remotePort = 0;
    bool m_connecting = false;
    int m_maxArrival = kDefaultMaxArrival;
    bool m_inArrival = false;
    // Set while an operation runs Qt's socket code, which may report a failure at once.
    bool m_inOperation = false;
    std::uint64_t m_bytesTaken = 0;
    // Around every event this control raises: a handler may release the socket whose
    // signal is still on the stack.
    NestedScopes m_events;
    // Fires at the event loop's next turn.
    QTimer m_nextArrival;
};
