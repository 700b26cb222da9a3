/*
 * Keeps the receiver link open and passes its data on. VeskInit and the timed retry share
 * reopenReceiverLink; a close schedules a retry and a connection cancels it. Bytes go through
 * m_readings first, and what it returns is counted, then stored and perhaps sent, or shown while
 * no host is ready.
 */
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
    reopenReceiverLink([](const std::function<void()>& step) { skipOnFailure(step); });
}

// `run` decides what a failure does: VeskInit's skips the failed step and goes on, the retry's
// lets the exception end the sequence. Address and port are set between close and connect.
void VeskForm::reopenReceiverLink(const std::function<void(const std::function<void()>&)>& run) {
    run([&] {
        logReceiverDown(ReceiverEnd::OpenedAnew);
        SocketUno->close();
        m_readings.reset();
    });
    run([&] { SocketUno->setRemoteAddress(m_state.UnoIP); });
    run([&] { SocketUno->setRemotePort(m_state.UnoPort); });
    run([&] { SocketUno->connectToRemote(); });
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
    logHostMode("Test");
}

void VeskForm::onReceiverConnected() {
    cancelReceiverRetry();
    logReceiverUp();
    showStatusNow(*this, status_text::kReceiverConnected);
}

void VeskForm::onReceiverClosed() {
    m_readings.reset();
    logReceiverClosed();
    showStatusNow(*this, status_text::kReceiverDisconnected);
    scheduleReceiverRetry();
}

void VeskForm::scheduleReceiverRetry() {
    // Zero seconds turns the retry off.
    if (m_unoRetrySeconds != 0) {
        m_unoRetry.start(std::chrono::seconds(m_unoRetrySeconds));
    }
}

void VeskForm::cancelReceiverRetry() {
    m_unoRetry.stop();
}

// Counted from the schedule, not from the timer, whose long waits Qt rounds to seconds.
void VeskForm::advanceReceiverRetry(std::chrono::seconds elapsed) {
    if (m_unoRetry.isActive() && elapsed.count() >= m_unoRetrySeconds) {
        // A zero delay fires from the event loop, not inside this call.
        m_unoRetry.start(0);
    }
}

// Only the link is reopened: poll mode, the last reading and the host's readiness stay.
// Unlike VeskInit, the first step that fails ends the attempt and another is scheduled.
void VeskForm::retryReceiverLink() {
    try {
        reopenReceiverLink([](const std::function<void()>& step) { step(); });
    } catch (const SocketError&) {
        scheduleReceiverRetry();
        // The caller still gets the error; other exceptions schedule nothing here.
        throw;
    }
}

void VeskForm::onReceiverData(int byteCount) {
    const std::string delivery = SocketUno->read(static_cast<std::int16_t>(byteCount));
    // moreWaiting() is asked after the read, so it tells of bytes the read left behind.
    ReadingAssembler::Taken taken = m_readings.take(delivery, SocketUno->moreWaiting());
    // A held part or bare line ends leave the last reading and status line untouched.
    if (taken.readings == 0) {
        return;
    }
    m_readingsReceived += static_cast<long long>(taken.readings);
    const std::string& received = taken.text;
    if (m_state.HostReady != kFalse) {
        // Readings that came together stay together: "-95.5\n-80\n" counts as two, and
        // ReadingNumber takes -95.5 from it.
        m_state.LastReading = received;
        if (m_state.PollMode == 0) {
            GetSendData(received);
        }
        return;
    }
    showStatusNow(*this, received);
}
