#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/failure.h"
#include "core/status_texts.h"
#include "host/host_connection.h"
#include "host/messages.h"
#include "platform/socket_control.h"

#include <QPointer>

#include <limits>
#include <utility>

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

bool VeskForm::hostConnectionConnected() {
    return host().isConnected();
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
    m_host = new HostConnection(this);
    connect(m_host, &HostConnection::dataArrival, this, [this](int byteCount) {
        runArrivalHandler("host data arrival", [&] { ReadHostCommands(1, byteCount); });
    });
    connect(m_host, &HostConnection::closedByPeer, this,
            [this] { runHandler("host closed", [&] { EndHostConnection(1); }); });
    connect(m_host, &HostConnection::connected, this, &VeskForm::hostConnected);
    connect(m_host, &HostConnection::gone, this, &VeskForm::hostGone);
    Socket1.push_back(m_host->socket());
}

// A handler further up the stack may still be inside this element: detach it now,
// delete it once no handler is running.
void VeskForm::removeHostConnection(HostEnd how) {
    HostConnection* const removed = std::exchange(m_host, nullptr);
    removed->end(how);
    Socket1.pop_back();
    QObject::disconnect(removed, nullptr, this, nullptr);
    m_handlers.whenOutermostCloses([removed = QPointer<HostConnection>(removed)] {
        if (removed) {
            removed->deleteLater();
        }
    });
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
    // One that ends in order stays, not connected, until the next drop.
    if (host().end(HostEnd::ApplyOrSave) == HostConnection::Ending::InOrder) {
        return;
    }
    host().close();
    removeHostConnection(HostEnd::ApplyOrSave);
}

void VeskForm::AcceptHost(int index, qintptr handle) {
    if (index != 0) {
        return;
    }
    showStatusNow(*this, status_text::kConnectionRequest);
    if (hostConnectionExists()) {
        // One no longer connected is not ended here: its peer's close, or the removal
        // after the yield, ends it.
        if (hostConnectionConnected()) {
            host().end(HostEnd::TakenOver);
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

// A handler that runs meanwhile may remove the connection; it is deleted only once
// this handler has left.
void VeskForm::ReadHostCommands(int /*index*/, int byteCount) {
    host().readCommands(byteCount, m_state, *this);
}

void VeskForm::EndHostConnection(int /*index*/) {
    ++m_peerCloses;
    if (hostConnectionExists()) {
        const QPointer<HostConnection> ended = m_host;
        ended->end(HostEnd::ClosedByHost);
        yieldToEvents(YieldPoint::EndHostConnection);
        // A host accepted during the yield is not the connection that ended.
        if (ended == m_host) {
            ended->close();
            removeHostConnection(HostEnd::ClosedByHost);
        }
    }
    setStatus(status_text::kDisconnected);
    m_state.HostReady = kFalse;
}

void VeskForm::onDisconnectClick() {
    // One no longer connected is left as it is: its peer's close ends it.
    if (hostConnectionExists() && hostConnectionConnected()) {
        host().end(HostEnd::Disconnect);
    }
    if (SocketUno->isConnected()) {
        logReceiverDown(ReceiverEnd::Disconnect);
        SocketUno->disconnectFromRemote();
    }
    // The operator wants the receiver link down: it is not tried again either.
    cancelReceiverRetry();
}
