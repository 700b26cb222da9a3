#pragma once

#include "support/loopback.h"
#include "support/temp_settings.h"
#include "ui/vesk_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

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

    QLineEdit* field(const char* name) const { return form->findChild<QLineEdit*>(name); }
    QCheckBox* dBmBox() const { return form->findChild<QCheckBox*>("chkdBm"); }
    QString status() const { return form->findChild<QLabel*>("LBLstatus")->text(); }
    const BridgeState& state() const { return form->state(); }

    void click(const char* name) const {
        QTest::mouseClick(form->findChild<QAbstractButton*>(name), Qt::LeftButton);
    }

    /// Replaces a field's text by keystrokes, without applying it.
    void type(const char* name, const QString& text) const {
        QLineEdit* edit = field(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    /// A host that connects to `port` and is accepted by this window; null when not.
    std::unique_ptr<loopback::HostPeer> connectHost(quint16 port) const {
        // A connection made before leaves "Connected" standing; only a new one counts.
        form->findChild<QLabel*>("LBLstatus")->clear();
        auto host = std::make_unique<loopback::HostPeer>(port);
        const bool accepted =
            host->waitConnected() && loopback::waitFor([&] { return status() == "Connected"; });
        return accepted ? std::move(host) : nullptr;
    }

    TempSettings settings;
    std::unique_ptr<VeskForm> form;

private:
    void start(std::unique_ptr<SettingsStore> store) {
        form = store ? std::make_unique<VeskForm>(std::move(store)) : std::make_unique<VeskForm>();
        form->load();
        form->show();
        QApplication::setActiveWindow(form.get());
    }
};
