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

HostConnection::HostConnection(SocketControl* socket) : m_socket(socket) {}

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

void HostConnection::end() {
    m_ended = true;
    m_commands.close();
}

void HostConnection::endInOrder() {
    end();
    m_socket->disconnectFromRemote();
}
