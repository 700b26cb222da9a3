/*
 * Drives the receiver link from the form. A test click runs VeskInit, which reopens the socket;
 * connecting and closing are told on the status line. Data is stored, sent on or shown, depending
 * on the host's readiness and the poll mode.
 */
#include "ui/vesk_form.h"

#include "core/failure.h"
#include "core/status_texts.h"
#include "platform/socket_control.h"

#include <QLineEdit>

void VeskForm::VeskInit() {
    // Each step has its own guard, so a failing close still lets the address, port and connect
    // steps run.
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
    showStatusNow(*this, status_text::kReceiverConnected);
}

void VeskForm::onReceiverClosed() {
    showStatusNow(*this, status_text::kReceiverDisconnected);
}

void VeskForm::onReceiverData(int byteCount) {
    const std::string received = SocketUno->read(static_cast<std::int16_t>(byteCount));
    if (!received.empty() && m_state.HostReady != kFalse) {
        m_state.LastReading = received;
        // In another mode, such as the 1 that VeskInit sets, the reading is only stored.
        if (m_state.PollMode == 0) {
            GetSendData(received);
        }
        return;
    }
    showStatusNow(*this, received);
}
