#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/failure.h"
#include "core/status_texts.h"
#include "platform/socket_control.h"

#include <QLineEdit>
#include <QTimer>

void VeskForm::VeskInit() {
    skipOnFailure([&] { m_state.LastReading.clear(); });
    skipOnFailure([&] { m_state.PollMode = 1; });
    skipOnFailure([&] { SocketUno->close(); });
    skipOnFailure([&] { SocketUno->setRemoteAddress(m_state.UnoIP); });
    skipOnFailure([&] { SocketUno->setRemotePort(m_state.UnoPort); });
    skipOnFailure([&] { SocketUno->connect(); });
}

void VeskForm::GetSendData(const std::string& text) {
    skipOnFailure([&] { m_samples.GetSendData(text, m_state, *this); });
}

std::string VeskForm::bandwidthText() {
    return m_ui.txtBW->text().toLatin1().toStdString();
}

void VeskForm::onTestClick() {
    setStatus(status_text::kAttemptingTest);
    VeskInit();
}

void VeskForm::onReceiverConnected() {
    cancelReceiverRetry();
    showStatusNow(*this, status_text::kReceiverConnected);
}

void VeskForm::onReceiverClosed() {
    showStatusNow(*this, status_text::kReceiverDisconnected);
    scheduleReceiverRetry();
}

void VeskForm::scheduleReceiverRetry() {
    if (m_unoRetrySeconds == 0) {
        return;
    }
    if (m_unoRetry == nullptr) {
        m_unoRetry = new QTimer(this);
        m_unoRetry->setObjectName(QStringLiteral("unoRetry"));
        m_unoRetry->setSingleShot(true);
        connect(m_unoRetry, &QTimer::timeout, this,
                [this] { runHandler("receiver retry", [&] { retryReceiverLink(); }); });
    }
    m_unoRetry->start(m_unoRetrySeconds * 1000);
}

// Never called from the timer's own timeout, so the timer can go at once.
void VeskForm::cancelReceiverRetry() {
    delete m_unoRetry;
    m_unoRetry = nullptr;
}

// Only the link is reopened: poll mode, the last reading and the host's readiness stay.
void VeskForm::retryReceiverLink() {
    try {
        SocketUno->close();
        SocketUno->setRemoteAddress(m_state.UnoIP);
        SocketUno->setRemotePort(m_state.UnoPort);
        SocketUno->connect();
    } catch (const SocketError&) {
        scheduleReceiverRetry();
        throw;
    }
}

void VeskForm::onReceiverData(int byteCount) {
    const std::string received = SocketUno->read(static_cast<std::int16_t>(byteCount));
    if (!received.empty() && m_state.HostReady != kFalse) {
        m_state.LastReading = received;
        if (m_state.PollMode == 0) {
            GetSendData(received);
        }
        return;
    }
    showStatusNow(*this, received);
}
