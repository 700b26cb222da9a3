#include "ui/vesk_form.h"

#include "platform/socket_control.h"

#include <utility>

namespace {

constexpr std::chrono::hours kCountsInterval{1};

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

void VeskForm::startCountsLine() {
    m_countsLine.setSingleShot(true);
    connect(&m_countsLine, &QTimer::timeout, this,
            [this] { runHandler("counts line", [&] { logCounts(); }); });
    m_countsLine.start(kCountsInterval);
}

void VeskForm::logCounts() {
    m_countsLine.start(kCountsInterval);
    writeToLog(QStringLiteral("in the last hour: %1 samples sent, %2 readings received")
                   .arg(std::exchange(m_samplesSent, 0))
                   .arg(std::exchange(m_readingsReceived, 0)));
}

void VeskForm::advanceCountsLine(std::chrono::seconds elapsed) {
    if (elapsed >= kCountsInterval) {
        m_countsLine.start(0);
    }
}
