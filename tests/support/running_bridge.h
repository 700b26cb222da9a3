#pragma once

#include "support/loopback.h"
#include "support/temp_settings.h"
#include "ui/vesk_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

/// A started bridge window on loopback ports of its own, with its settings store
/// in a temporary folder.
class RunningBridge {
public:
    /// `moreSettings`: further lines of the settings section.
    explicit RunningBridge(quint16 hostPort = loopback::freePort(),
                           quint16 unoPort = loopback::freePort(),
                           const QByteArray& moreSettings = {})
        : hostPort(hostPort), unoPort(unoPort) {
        // Start-up listens on the stored port: one of its own, never the shared default.
        m_settings.writeFile("[Settings]\nPort=" + QByteArray::number(hostPort) +
                             "\nunoPort=" + QByteArray::number(unoPort) + "\n" + moreSettings);
        form = std::make_unique<VeskForm>();
        form->load();
        field("txtIP")->setText(QStringLiteral("127.0.0.1"));
        field("txtPort")->setText(QString::number(hostPort));
        field("txtUnoAddress")->setText(QStringLiteral("127.0.0.1"));
        field("txtUnoPort")->setText(QString::number(unoPort));
        field("txtBW")->setText(QStringLiteral("3000"));
        apply();
    }

    void apply() { form->GetParamsFromDisplay(); }
    void useDbm(bool on) {
        form->findChild<QCheckBox*>(QStringLiteral("chkdBm"))->setChecked(on);
        apply();
    }
    QLineEdit* field(const char* name) const {
        return form->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    void click(const char* button) const {
        form->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    QString status() const { return form->findChild<QLabel*>(QStringLiteral("LBLstatus"))->text(); }
    bool waitStatus(const QString& text) const {
        return loopback::waitFor([&] { return status() == text; });
    }
    const BridgeState& state() const { return form->state(); }

    /// A host that has connected and announced itself ready; in push mode when asked.
    std::unique_ptr<loopback::HostPeer> readyHost() {
        auto host = std::make_unique<loopback::HostPeer>(hostPort);
        host->waitConnected();
        loopback::waitFor([&] { return status() == QLatin1String("Connected"); });
        host->command("STAT");
        host->take(7);
        loopback::waitFor([&] { return state().HostReady == kTrue; });
        return host;
    }

    /// A ready host that has opened the receiver link to `plugin` (the bridge is in poll mode).
    std::unique_ptr<loopback::HostPeer> linkedHost(loopback::PluginPeer& plugin) {
        auto host = readyHost();
        host->command("INIT");
        plugin.waitConnected();
        waitStatus(QStringLiteral("SDRuno Connected."));
        return host;
    }

    /// A linked host that has asked for push mode.
    std::unique_ptr<loopback::HostPeer> pushingHost(loopback::PluginPeer& plugin) {
        auto host = linkedHost(plugin);
        host->command("PUSH");
        waitStatus(QStringLiteral("Push Request Received"));
        return host;
    }

    const quint16 hostPort;
    const quint16 unoPort;
    std::unique_ptr<VeskForm> form;

private:
    TempSettings m_settings;
};
