/*
 * Ties one socket to one command reader for the life of a host connection. Socket signals are
 * passed on to the owner, who calls readCommands to fetch the bytes and run their frames. end
 * reports the end, closes the reader and only then disconnects, so no waiting frame runs
 * afterwards.
 */
#include "host/host_connection.h"

#include "core/errors.h"
#include "host/messages.h"
#include "platform/socket_control.h"

#include <cstdint>

namespace {

void writeWhole(SocketControl& socket, const std::string& bytes) {
    socket.write(bytes, static_cast<std::int16_t>(bytes.size()));
}

}  // namespace

HostConnection::HostConnection(QObject* parent)
    : QObject(parent), m_socket(new SocketControl(SocketControl::Kind::Connection, this)) {
    connect(m_socket, &SocketControl::dataArrival, this, &HostConnection::dataArrival);
    connect(m_socket, &SocketControl::closed, this, &HostConnection::closedByPeer);
}

bool HostConnection::isConnected() const {
    return m_socket->isConnected();
}

void HostConnection::accept(const QString& address, int port, qintptr handle) {
    m_socket->bind(address, port);
    m_socket->acceptByHandle(handle);
    // Reached only when bind and takeover did not raise; otherwise end emits no gone for this
    // connection.
    m_accepted = true;
    m_peer = m_socket->peerAddress();
    emit connected(m_peer);
}

void HostConnection::write(const std::string& message) {
    // Checked before the length is narrowed to 16 bits, where 32768 would turn negative.
    if (message.size() > kMaxMessageLength) {
        throw SocketError("a message must fit 32767 bytes");
    }
    writeWhole(*m_socket, message);
}

void HostConnection::writeSample(const std::string& message) {
    writeWhole(*m_socket, message + endMarker());
}

void HostConnection::readCommands(int byteCount, BridgeState& state, BridgeActions& actions) {
    const std::string delivery = m_socket->read(static_cast<std::int16_t>(byteCount));
    m_commands.ReadHostCommands(delivery, state, actions);
}

HostConnection::Ending HostConnection::end(HostEnd how) {
    // Read before gone is emitted, so the answer does not depend on what a receiver does to the
    // socket.
    const Ending ending = m_socket->isConnected() ? Ending::InOrder : Ending::AtOnce;
    if (m_accepted && !m_ended) {
        emit gone(m_peer, how);
    }
    m_ended = true;
    m_commands.close();
    if (ending == Ending::InOrder) {
        m_socket->disconnectFromRemote();
    }
    return ending;
}

void HostConnection::close() {
    m_socket->close();
}
