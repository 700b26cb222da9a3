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

HostConnection::HostConnection(SocketControl* socket, HostConnectionEvents& events)
    : m_socket(socket), m_events(events) {}

void HostConnection::accept(const QString& address, int port, qintptr handle) {
    m_socket->bind(address, port);
    m_socket->acceptByHandle(handle);
    m_accepted = true;
    m_peer = m_socket->peerAddress();
    m_events.hostConnected(m_peer);
}

void HostConnection::write(const std::string& message) {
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

void HostConnection::end(HostEnd how) {
    if (m_accepted && !m_ended) {
        m_events.hostGone(m_peer, how);
    }
    m_ended = true;
    m_commands.close();
}

void HostConnection::endInOrder(HostEnd how) {
    end(how);
    m_socket->disconnectFromRemote();
}
