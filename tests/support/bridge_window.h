#pragma once

#include "support/loopback.h"
#include "support/temp_settings.h"
#include "ui/vesk_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

/// A settings line that puts the receiver plug-in on a port of the window's own.
inline QByteArray ownPluginPort() {
    return "unoPort=" + QByteArray::number(loopback::freePort()) + '\n';
}

/// The window after start-up, shown so that clicks and keys arrive as the
/// operator's would, over a real store in a fresh folder.
class BridgeWindow {
public:
    /// Nothing stored: the listener takes the default port.
    struct FirstStart {};

    explicit BridgeWindow(FirstStart) { start(nullptr); }

    /// Stores `lines` of the settings section first; a host port of the window's own
    /// unless they name one, so that windows of parallel tests never meet.
    explicit BridgeWindow(const QByteArray& lines = {}) {
        QByteArray file = "[Settings]\n";
        if (!lines.startsWith("Port=") && !lines.contains("\nPort=")) {
            file += "Port=" + QByteArray::number(loopback::freePort()) + '\n';
        }
        settings.writeFile(file + lines);
        start(nullptr);
    }

    explicit BridgeWindow(std::unique_ptr<SettingsStore> store) { start(std::move(store)); }

    /// The store's file made by hand first, as `prepare` makes it.
    explicit BridgeWindow(const std::function<void(const TempSettings&)>& prepare) {
        prepare(settings);
        start(nullptr);
    }

    quint16 hostPort() const { return static_cast<quint16>(state().HostPort); }
    quint16 unoPort() const { return static_cast<quint16>(state().UnoPort); }

    QLineEdit* field(const char* name) const { return control<QLineEdit>(name); }
    QCheckBox* dBmBox() const { return control<QCheckBox>("chkdBm"); }
    QLabel* statusLine() const { return control<QLabel>("LBLstatus"); }
    QString status() const { return statusLine()->text(); }
    const BridgeState& state() const { return form->state(); }

    void click(const char* name) const {
        QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    }
    [[nodiscard]] bool waitStatus(const QString& text) const {
        return loopback::waitFor([&] { return status() == text; });
    }

    void apply() const { form->GetParamsFromDisplay(); }
    void useDbm(bool on) const {
        dBmBox()->setChecked(on);
        apply();
    }

    /// The window's own socket for the connection whose other end is `peer`; null when
    /// it holds none.
    QTcpSocket* socketFacing(const QTcpSocket& peer) const {
        if (peer.state() != QAbstractSocket::ConnectedState) {
            return nullptr;
        }
        for (QTcpSocket* own : form->findChildren<QTcpSocket*>()) {
            if (own->peerPort() == peer.localPort() && own->localPort() == peer.peerPort()) {
                return own;
            }
        }
        return nullptr;
    }

    /// Sends `bytes` from `peer` and waits until the window's socket has read them in.
    /// Sent in a row this way, each reaches the window as a delivery of its own.
    [[nodiscard]] bool sendAlone(QTcpSocket& peer, const QByteArray& bytes) const {
        QTcpSocket* own = socketFacing(peer);
        if (own == nullptr) {
            return false;
        }
        QSignalSpy taken(own, &QIODevice::readyRead);
        peer.write(bytes);
        peer.flush();
        return loopback::waitFor([&] { return !taken.isEmpty(); });
    }

    /// Replaces a field's text by keystrokes, without applying it.
    void type(const char* name, const QString& text) const {
        QLineEdit* edit = field(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    /// Clicks `button` with the host port set to one that `holder` takes first, so that
    /// the listener cannot have it; false when `holder` could not listen.
    bool listenWhereHeld(QTcpServer& holder, const char* button) const {
        if (!holder.listen(loopback::kAddress, loopback::freePort())) {
            return false;
        }
        type("txtPort", QString::number(holder.serverPort()));
        click(button);
        return true;
    }

    /// A host that connects to `port` and is accepted by this window; null when not.
    [[nodiscard]] std::unique_ptr<loopback::HostPeer> connectHost(quint16 port) const {
        // A connection made before leaves "Connected" standing; only a new one counts.
        statusLine()->clear();
        auto host = std::make_unique<loopback::HostPeer>(port);
        const bool accepted =
            host->waitConnected() && loopback::waitFor([&] { return status() == "Connected"; });
        return accepted ? std::move(host) : nullptr;
    }

    /// A host that has connected and announced itself ready; null when it has not.
    [[nodiscard]] std::unique_ptr<loopback::HostPeer> readyHost() const {
        auto host = std::make_unique<loopback::HostPeer>(hostPort());
        if (!host->waitConnected() || !waitStatus(QStringLiteral("Connected"))) {
            return nullptr;
        }
        host->command("STAT");
        if (host->take(7) != QByteArray("^^1001\xFF") ||
            !loopback::waitFor([&] { return state().HostReady == kTrue; })) {
            return nullptr;
        }
        return host;
    }

    /// A ready host that has opened the receiver link to `plugin` (the bridge is in poll
    /// mode); null when it has not.
    template <typename Plugin>
    [[nodiscard]] std::unique_ptr<loopback::HostPeer> linkedHost(Plugin& plugin) const {
        auto host = readyHost();
        if (!host) {
            return nullptr;
        }
        host->command("INIT");
        if (!plugin.waitConnected() || !waitStatus(QStringLiteral("SDRuno Connected."))) {
            return nullptr;
        }
        return host;
    }

    /// A linked host that has asked for push mode; null when it has not.
    template <typename Plugin>
    [[nodiscard]] std::unique_ptr<loopback::HostPeer> pushingHost(Plugin& plugin) const {
        auto host = linkedHost(plugin);
        if (!host) {
            return nullptr;
        }
        host->command("PUSH");
        if (!waitStatus(QStringLiteral("Push Request Received"))) {
            return nullptr;
        }
        return host;
    }

    TempSettings settings;
    std::unique_ptr<VeskForm> form;

private:
    // Stand-ins for controls that a test looked for and the window lacks.
    mutable std::vector<std::unique_ptr<QWidget>> m_spares;

    /// The window's control of that name. One that is missing fails the test with its
    /// name, and a spare stands in for it, so that the test ends without a crash.
    template <typename Control>
    Control* control(const char* name) const {
        if (auto* found = form->findChild<Control*>(QString::fromLatin1(name))) {
            return found;
        }
        QTest::qFail((QByteArray("the window has no control ") + name).constData(), __FILE__,
                     __LINE__);
        auto spare = std::make_unique<Control>();
        Control* standIn = spare.get();
        m_spares.push_back(std::move(spare));
        return standIn;
    }

    void start(std::unique_ptr<SettingsStore> store) {
        form = store ? std::make_unique<VeskForm>(std::move(store)) : std::make_unique<VeskForm>();
        form->load();
        form->show();
        QApplication::setActiveWindow(form.get());
    }
};
