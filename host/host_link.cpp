/*
 * Runs the form's listener and host connection, kept in Socket1 as element 0 and, while there is
 * one, element 1. A request on the listener replaces the present connection, data goes through the
 * command reader, and a close removes the element. Several steps yield, and handlers running
 * meanwhile may remove or replace element 1, so it is looked up again after a yield. A removed
 * socket is parked in m_removedSockets until no handler is running.
 */
#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/status_texts.h"
#include "host/messages.h"
#include "platform/socket_control.h"

#include <limits>

// The leading :: reaches the free function, which this method's own name would otherwise hide.
void VeskForm::SendMsgToPlotwell(const std::string& text) {
    ::SendMsgToPlotwell(text, *this);
}

bool VeskForm::hostConnectionExists() {
    return Socket1.size() >= 2;
}

SocketControl& VeskForm::hostConnection() {
    if (!hostConnectionExists()) {
        throw SocketError("no host connection");
    }
    return *Socket1[1];
}

bool VeskForm::hostConnectionConnected() {
    return hostConnection().isConnected();
}

void VeskForm::writeToHost(const std::string& message) {
    if (message.size() > kMaxMessageLength) {
        throw SocketError("a message must fit 32767 bytes");
    }
    hostConnection().write(message, static_cast<std::int16_t>(message.size()));
}

// A yield may replace the connection between the two: the cork comes off the one it went on.
void VeskForm::corkHostConnection(bool on) {
    // An earlier cork comes off even when a new one is asked for, so this method never leaves two
    // connections corked.
    if (m_corked) {
        m_corked->setCorked(false);
        m_corked = nullptr;
    }
    if (on) {
        m_corked = &hostConnection();
        m_corked->setCorked(true);
    }
}

void VeskForm::createHostConnection() {
    auto* connection = new SocketControl(SocketControl::Kind::Connection, this);
    connect(connection, &SocketControl::dataArrival, this, [this](int byteCount) {
        runHandler("host data arrival", [&] { ReadHostCommands(1, byteCount); });
    });
    connect(connection, &SocketControl::closed, this,
            [this] { runHandler("host closed", [&] { EndHostConnection(1); }); });
    Socket1.push_back(connection);
    // A new reader for each connection keeps half a frame from the previous host from joining the
    // new host's first bytes.
    m_hostCommands = std::make_shared<CommandReader>();
}

// A handler further up the stack may still be inside this element: detach it now,
// delete it once no handler is running.
void VeskForm::removeHostConnection() {
    SocketControl* connection = Socket1.back();
    Socket1.pop_back();
    // From here on the old socket's signals no longer reach the form, so a late close cannot end
    // its successor.
    QObject::disconnect(connection, nullptr, this, nullptr);
    m_removedSockets.emplace_back(connection);
    if (m_handlerDepth == 0) {
        releaseRemovedSockets();
    }
}

void VeskForm::RestartListener() {
    SocketControl* listener = Socket1[0];
    listener->close();
    // The address and port are read from the state at this moment, so changed settings take effect
    // with the restart.
    listener->bind(m_state.HostIP, m_state.HostPort);
    listener->listen();
}

void VeskForm::DropHostConnection() {
    if (!hostConnectionExists()) {
        return;
    }
    // A connected socket is only told to disconnect and stays in Socket1; EndHostConnection
    // removes it when the socket reports its close.
    if (Socket1[1]->isConnected()) {
        Socket1[1]->disconnect();
        return;
    }
    Socket1[1]->close();
    removeHostConnection();
}

void VeskForm::AcceptHost(int index, qintptr handle) {
    if (index != 0) {
        return;
    }
    showStatusNow(*this, status_text::kConnectionRequest);
    if (hostConnectionExists()) {
        if (Socket1[1]->isConnected()) {
            Socket1[1]->disconnect();
        }
        yieldToEvents();
        // Asked again because the old connection's close may have been handled during the yield,
        // with the element already removed.
        if (hostConnectionExists()) {
            removeHostConnection();
        }
    }
    createHostConnection();
    // Ports are 16-bit signed: past 32767 the sum cannot be bound, and the request is refused.
    const int localPort = m_state.HostPort + 1;
    if (localPort > std::numeric_limits<std::int16_t>::max()) {
        throw SocketError("the host connection's port overflows 16 bits");
    }
    Socket1[1]->bind(m_state.HostIP, localPort);
    Socket1[1]->acceptByHandle(handle);
    setStatus(status_text::kConnected);
}

void VeskForm::ReadHostCommands(int /*index*/, int byteCount) {
    const std::string delivery = hostConnection().read(static_cast<std::int16_t>(byteCount));
    // This copy keeps the reader alive through the call, even if a command yields and a newly
    // accepted host replaces m_hostCommands.
    const std::shared_ptr<CommandReader> reader = m_hostCommands;
    reader->ReadHostCommands(delivery, m_state, *this);
}

void VeskForm::EndHostConnection(int /*index*/) {
    if (hostConnectionExists()) {
        // A QPointer turns null if the socket is deleted during the yield, so the comparison below
        // then fails instead of using a dead object.
        const QPointer<SocketControl> ended = Socket1[1];
        if (ended->isConnected()) {
            ended->disconnect();
        }
        yieldToEvents();
        // A host accepted during the yield is not the connection that ended.
        if (hostConnectionExists() && Socket1[1] == ended) {
            ended->close();
            removeHostConnection();
        }
    }
    // Also reached when no connection was left to remove, so the status and HostReady are reset
    // either way.
    setStatus(status_text::kDisconnected);
    m_state.HostReady = kFalse;
}

void VeskForm::onDisconnectClick() {
    if (hostConnectionExists() && Socket1[1]->isConnected()) {
        Socket1[1]->disconnect();
    }
    // SocketUno is checked on its own, so it is disconnected with or without a host.
    if (SocketUno->isConnected()) {
        SocketUno->disconnect();
    }
}
