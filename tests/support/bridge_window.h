#pragma once

#include "support/temp_settings.h"
#include "ui/vesk_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include <memory>

/// The window after start-up, over a real store in a fresh folder, shown so that
/// clicks and keys arrive as the operator's would.
class BridgeWindow {
public:
    explicit BridgeWindow(const QByteArray& storedFile = {},
                          std::unique_ptr<SettingsStore> store = nullptr) {
        if (!storedFile.isEmpty()) {
            settings.writeFile(storedFile);
        }
        form = store ? std::make_unique<VeskForm>(std::move(store)) : std::make_unique<VeskForm>();
        form->load();
        form->show();
        QApplication::setActiveWindow(form.get());
    }

    QLineEdit* field(const char* name) const { return form->findChild<QLineEdit*>(name); }
    QCheckBox* dBmBox() const { return form->findChild<QCheckBox*>("chkdBm"); }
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

    TempSettings settings;
    std::unique_ptr<VeskForm> form;
};
