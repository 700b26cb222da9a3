#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/failure.h"
#include "core/status_texts.h"
#include "host/host_connection.h"
#include "host/messages.h"
#include "platform/socket_control.h"

#include <limits>

void VeskForm::SendMsgToPlotwell(const std::string& text) {
    if (!hostConnectionExists() || !hostConnectionConnected()) {
        return;
    }
    writeToHost(textMessage(text));
    yieldToEvents(YieldPoint::TextMessage);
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

HostConnection& VeskForm::host() {
    if (!m_host) {
        throw SocketError("no host connection");
    }
    return *m_host;
}

void VeskForm::writeToHost(const std::string& message) {
    host().write(message);
}

void VeskForm::writeSample(const std::string& message) {
    host().writeSample(message);
    ++m_samplesSent;
}

void VeskForm::createHostConnection() {
    auto* connection = new SocketControl(SocketControl::Kind::Connection, this);
    connect(connection, &SocketControl::dataArrival, this, [this](int byteCount) {
        runArrivalHandler("host data arrival", [&] { ReadHostCommands(1, byteCount); });
    });
    connect(connection, &SocketControl::closed, this,
            [this] { runHandler("host closed", [&] { EndHostConnection(1); }); });
    Socket1.push_back(connection);
    m_host = std::make_shared<HostConnection>(connection,
                                              static_cast<HostConnectionEvents&>(*this));
}

// A handler further up the stack may still be inside this element: detach it now,
// delete it once no handler is running.
void VeskForm::removeHostConnection(HostEnd how) {
    m_host->end(how);
    SocketControl* connection = Socket1.back();
    Socket1.pop_back();
    m_host.reset();
    QObject::disconnect(connection, nullptr, this, nullptr);
    m_removedSockets.emplace_back(connection);
    if (m_frameDepth == 0) {
        releaseRemovedSockets();
    }
}

void VeskForm::RestartListener() {
    // A request that waits came to the listener being closed.
    refuseWaitingRequest();
    SocketControl* listener = Socket1[0];
    try {
        listener->close();
        listener->bind(m_state.HostIP, m_state.HostPort);
        listener->listen();
        logListening();
    } catch (const SocketError&) {
        showFailureStatus(FailureCause::Listener, QString::fromLatin1(status_text::kCannotListen)
                                                      .arg(m_state.HostIP)
                                                      .arg(m_state.HostPort));
        logNotListening();
        throw;
    }
}

void VeskForm::DropHostConnection() {
    if (!hostConnectionExists()) {
        return;
    }
    if (Socket1[1]->isConnected()) {
        m_host->endInOrder(HostEnd::ApplyOrSave);
        return;
    }
    Socket1[1]->close();
    removeHostConnection(HostEnd::ApplyOrSave);
}

void VeskForm::AcceptHost(int index, qintptr handle) {
    if (index != 0) {
        return;
    }
    showStatusNow(*this, status_text::kConnectionRequest);
    if (hostConnectionExists()) {
        if (Socket1[1]->isConnected()) {
            m_host->endInOrder(HostEnd::TakenOver);
        }
        yieldToEvents(YieldPoint::AcceptHost);
        // A newer request waits behind this one: it is the host, and this older one is
        // closed without being taken.
        if (m_waitingRequest) {
            return;
        }
        if (hostConnectionExists()) {
            removeHostConnection(HostEnd::TakenOver);
        }
    }
    // Ports are 16-bit signed: past 32767 the sum cannot be bound, and the request is refused.
    const int localPort = m_state.HostPort + 1;
    if (localPort > std::numeric_limits<std::int16_t>::max()) {
        showFailureStatus(FailureCause::HostRefused,
                          QString::fromLatin1(status_text::kHostRefused));
        throw SocketError("a host connection needs Port + 1, and 32767 is the last port");
    }
    createHostConnection();
    m_host->accept(m_state.HostIP, localPort, handle);
    setStatus(status_text::kConnected);
}

void VeskForm::ReadHostCommands(int /*index*/, int byteCount) {
    // Held here: a handler that runs meanwhile may replace the connection.
    const std::shared_ptr<HostConnection> reading = m_host;
    if (!reading) {
        throw SocketError("no host connection");
    }
    reading->readCommands(byteCount, m_state, *this);
}

void VeskForm::EndHostConnection(int /*index*/) {
    ++m_peerCloses;
    if (hostConnectionExists()) {
        const std::shared_ptr<HostConnection> ended = m_host;
        if (ended->socket()->isConnected()) {
            ended->endInOrder(HostEnd::ClosedByHost);
        }
        ended->end(HostEnd::ClosedByHost);
        yieldToEvents(YieldPoint::EndHostConnection);
        // A host accepted during the yield is not the connection that ended.
        if (m_host == ended) {
            ended->socket()->close();
            removeHostConnection(HostEnd::ClosedByHost);
        }
    }
    setStatus(status_text::kDisconnected);
    m_state.HostReady = kFalse;
}

void VeskForm::onDisconnectClick() {
    if (hostConnectionExists() && Socket1[1]->isConnected()) {
        m_host->endInOrder(HostEnd::Disconnect);
    }
    if (SocketUno->isConnected()) {
        logReceiverDown(ReceiverEnd::Disconnect);
        SocketUno->disconnectFromRemote();
    }
    // The operator wants the receiver link down: it is not tried again either.
    cancelReceiverRetry();
}
