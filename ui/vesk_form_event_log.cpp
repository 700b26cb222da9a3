#include "ui/vesk_form.h"

#include "core/number_rules.h"
#include "platform/socket_control.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace {

constexpr std::chrono::hours kCountsInterval{1};
// A host that switches its mode fast gets a line about it at most this often.
constexpr std::chrono::seconds kHostModeQuiet{1};

const char* endText(HostEnd how) {
    switch (how) {
        case HostEnd::ClosedByHost:
            return "closed by the host";
        case HostEnd::Disconnect:
            return "Disconnect";
        case HostEnd::ApplyOrSave:
            return "Apply or Save Defaults";
        case HostEnd::TakenOver:
            return "another host took over";
    }
    return "";
}

}  // namespace

void VeskForm::writeToLog(const QString& event) {
    m_logLines.write(event.toStdString());
}

// What only the operator's clicks make, or what is bounded already, goes at once and in
// its order: a line held back for its repeats would come later than what followed it.
void VeskForm::writeToLogInOrder(const QString& event) {
    logEvent(event);
}

void VeskForm::hostConnected(const QString& address) {
    writeToLog(QStringLiteral("host %1 connected").arg(address));
}

void VeskForm::hostGone(const QString& address, HostEnd how) {
    writeToLog(QStringLiteral("host %1 gone: %2").arg(address, QLatin1String(endText(how))));
}

void VeskForm::logReceiverUp() {
    m_receiverLinkUp = true;
    m_receiverNotMadeLine.clear();
    writeToLog(QStringLiteral("plug-in link up: ") + SocketUno->remoteName());
}

void VeskForm::logReceiverDown(ReceiverEnd how) {
    if (!std::exchange(m_receiverLinkUp, false)) {
        return;
    }
    writeToLog(how == ReceiverEnd::Disconnect ? QStringLiteral("plug-in link down: Disconnect")
                                              : QStringLiteral("plug-in link down: opened anew "
                                                               "(INIT or Test)"));
}

void VeskForm::logReceiverClosed() {
    if (std::exchange(m_receiverLinkUp, false)) {
        writeToLog(QStringLiteral("plug-in link down: closed by the plug-in"));
        return;
    }
    const QString line =
        QStringLiteral("plug-in link to %1 could not be made").arg(SocketUno->remoteName());
    if (line != std::exchange(m_receiverNotMadeLine, line)) {
        writeToLog(line);
    }
}

void VeskForm::logFailureLine(const QString& text) {
    writeToLog(QStringLiteral("status line: ") + text);
}

void VeskForm::logListening() {
    QString line = QStringLiteral("listening on %1:%2").arg(m_state.HostIP).arg(m_state.HostPort);
    // The host connection needs the port after it.
    if (m_state.HostPort == std::numeric_limits<std::int16_t>::max()) {
        line += QStringLiteral(", where no host can connect");
    }
    if (line != std::exchange(m_listenerLogLine, line)) {
        writeToLogInOrder(line);
    }
}

// The listener was closed before the attempt: it listens nowhere now.
void VeskForm::logNotListening() {
    m_listenerLogLine.clear();
    writeToLogInOrder(QStringLiteral("not listening: cannot listen on %1:%2")
                          .arg(m_state.HostIP)
                          .arg(m_state.HostPort));
}

// Within the quiet second after a line, a change waits for its end; the mode that
// holds then is told, so that the last line is always the mode in force.
void VeskForm::logHostMode(const char* by) {
    m_hostModeBy = by;
    if (!m_hostModeQuiet.isActive()) {
        writeHostModeLine();
    }
}

void VeskForm::writeHostModeLine() {
    const bool pollMode = m_state.PollMode != 0;
    if (pollMode == std::exchange(m_pollModeLogged, pollMode)) {
        return;
    }
    const QLatin1String by(m_hostModeBy);
    writeToLogInOrder(
        pollMode
            ? QStringLiteral("poll mode after %1: a push host gets nothing until it sends PUSH")
                  .arg(by)
            : QStringLiteral("push mode after %1").arg(by));
    m_hostModeQuiet.start(kHostModeQuiet);
}

// Named as in the store; the bandwidth is the field's, which samples take at once.
void VeskForm::logSettings(const char* after) {
    const auto number = [](double value) { return QString::fromStdString(PlainNumberText(value)); };
    writeToLogInOrder(
        QStringLiteral("settings after %1: Loss %2, useDBm %3, IP %4, Port %5, unoIP %6, "
                       "unoPort %7, BW %8, unoRetry %9")
            .arg(QLatin1String(after), number(m_state.AntLoss), TrueFalseText(m_state.UseDbm),
                 m_state.HostIP, QString::number(m_state.HostPort), m_state.UnoIP,
                 QString::number(m_state.UnoPort), number(LeadingNumber(bandwidthText())),
                 QString::number(m_unoRetrySeconds)));
}

void VeskForm::startLogTimers() {
    m_countsLine.setSingleShot(true);
    connect(&m_countsLine, &QTimer::timeout, this,
            [this] { runHandler("counts line", [&] { logCounts(); }); });
    m_countsLine.start(kCountsInterval);
    m_hostModeQuiet.setSingleShot(true);
    connect(&m_hostModeQuiet, &QTimer::timeout, this,
            [this] { runHandler("host mode line", [&] { writeHostModeLine(); }); });
}

void VeskForm::logCounts() {
    m_countsLine.start(kCountsInterval);
    writeToLog(QStringLiteral("in the last hour: %1 samples sent, %2 readings received")
                   .arg(std::exchange(m_samplesSent, 0))
                   .arg(std::exchange(m_readingsReceived, 0)));
}

// Only a line that is due: a timer that was not started again stays stopped. Counted
// from the last line, not from the timer, whose long waits Qt rounds to seconds.
void VeskForm::advanceCountsLine(std::chrono::seconds elapsed) {
    if (m_countsLine.isActive() && elapsed >= kCountsInterval) {
        m_countsLine.start(0);
    }
}
