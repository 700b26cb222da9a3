#pragma once

#include "tools/tool_process.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

/// The bridge as its own process, offscreen, reading its ports from a settings
/// store of its own, with a log of its own; bandwidth and loss keep their defaults,
/// 3000 Hz and 0 dB. `program` is the bridge, or a program that starts it
/// (tolvane-cli.exe).
class BridgeProcess {
public:
    /// What a test puts beside the store before the bridge starts: in its
    /// configuration folder, in its environment.
    using Preparation = std::function<void(const QString& configHome, QProcessEnvironment&)>;

    explicit BridgeProcess(bool useDbm = false, const QStringList& arguments = {},
                           const Preparation& prepare = {},
                           const QString& program = QStringLiteral(TOLVANE_BRIDGE));

    /// The bridge says nothing on standard output: a connection that goes through
    /// shows that its listener is up. That probe is a host too: with a log of its own,
    /// the wait ends once the log has it gone, so that it never meets the test's host.
    [[nodiscard]] bool waitListening() const;
    QByteArray storeText() const;
    /// What its log says, without the time stamps; the log lies beside the store
    /// unless the preparation put it elsewhere.
    QStringList logEvents() const;
    ToolProcess& process() { return *m_process; }

    const quint16 hostPort = loopback::freePort();
    const quint16 unoPort = loopback::freePort();

private:
    QTemporaryDir m_config;
    QString m_logHome;
    std::unique_ptr<ToolProcess> m_process;
};
