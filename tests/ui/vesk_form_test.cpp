#include "ui/vesk_form.h"
#include "support/bridge_window.h"
#include "ui/control_table.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QtTest>

#include <map>
#include <memory>

namespace {

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

QString shownText(const ControlDesign& design) {
    return latin1(design.text).remove(QLatin1Char('&'));
}

// The room a control gives its caption or text, in its own style.
int roomForText(QWidget* control) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth =
            field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        // Qt's line edit keeps two pixels either side inside its frame.
        return field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() -
               4;
    }
    return control->contentsRect().width();
}

}  // namespace

class VeskFormTest : public QObject {
    Q_OBJECT

private slots:
    void controlsStandAsDesigned() {
        VeskForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tolvane.exe"));
        QCOMPARE(form.size(), QSize(286, 304));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        for (const ControlDesign& design : kControlTable) {
            auto* control = form.findChild<QWidget*>(latin1(design.name));
            QVERIFY2(control != nullptr, design.name);
            QCOMPARE(control->geometry(), QRect(design.left / 15, design.top / 15,
                                                design.width / 15, design.height / 15));
            QCOMPARE(control->toolTip(),
                     design.toolTip != nullptr ? latin1(design.toolTip) : QString());
        }
        QCOMPARE(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                 int(kControlTable.size()));
    }

    void everyCaptionShowsWhole() {
        VeskForm form;
        for (const ControlDesign& design : kControlTable) {
            auto* control = form.findChild<QWidget*>(latin1(design.name));
            const int needed = control->fontMetrics().horizontalAdvance(shownText(design));
            QVERIFY2(needed <= roomForText(control), design.name);
            QVERIFY2(control->fontMetrics().height() <= control->contentsRect().height(),
                     design.name);
        }
    }

    // The status line paints its own background and repaints alone: on the screen
    // each text must look as on a plain label, nothing of the one before left over.
    void statusLineRepaintsAsAPlainLabel() {
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowExposed(bridge.form.get()));
        auto* status = bridge.form->findChild<QLabel*>(QStringLiteral("LBLstatus"));
        QWidget plainWindow;
        plainWindow.setFont(bridge.form->font());
        plainWindow.setFixedSize(bridge.form->size());
        QLabel plain(&plainWindow);
        plain.setTextFormat(Qt::PlainText);
        plain.setGeometry(status->geometry());
        for (const QString& text : {QStringLiteral("Connection Request Recieved"),
                                    QStringLiteral(" 2.41545893719807"), QString()}) {
            status->setText(text);
            status->repaint();
            plain.setText(text);
            const QImage shown = bridge.form->screen()
                                     ->grabWindow(bridge.form->winId())
                                     .toImage()
                                     .copy(status->geometry());
            QCOMPARE(shown, plainWindow.grab(plain.geometry()).toImage());
        }
    }

    void focusStartsInTheAddressAndTabsInTheDesignedOrder() {
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get()));
        const QStringList order{"txtIP",         "txtPort",       "cmdGetDefaults", "cmdSave",
                                "cmdApply",      "cmdDisconnect", "cmdTest",        "txtUnoPort",
                                "txtUnoAddress", "chkdBm",        "txtLoss",        "txtBW"};
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int step = 0; step < order.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, order + QStringList{"txtIP"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtBW"));
    }

    void accessKeysClickTheirButtons_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::newRow("G") << int(Qt::Key_G) << "cmdGetDefaults";
        QTest::newRow("S") << int(Qt::Key_S) << "cmdSave";
        QTest::newRow("A") << int(Qt::Key_A) << "cmdApply";
        QTest::newRow("D") << int(Qt::Key_D) << "cmdDisconnect";
        QTest::newRow("T clicks nothing") << int(Qt::Key_T) << "";
        QTest::newRow("U clicks nothing") << int(Qt::Key_U) << "";
    }

    void accessKeysClickTheirButtons() {
        QFETCH(int, key);
        QFETCH(QString, button);
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get()));
        std::map<QString, std::unique_ptr<QSignalSpy>> clicks;
        for (QAbstractButton* each : bridge.form->findChildren<QAbstractButton*>()) {
            clicks[each->objectName()] =
                std::make_unique<QSignalSpy>(each, &QAbstractButton::clicked);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        // An access key's click is animated and arrives some 110 ms later.
        if (button.isEmpty()) {
            QTest::qWait(500);
        } else {
            QVERIFY(clicks.at(button)->wait(2000));
        }
        for (const auto& [name, spy] : clicks) {
            QCOMPARE(spy->count(), name == button ? 1 : 0);
        }
    }

    void escapeChangesNothing() {
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get()));
        bridge.type("txtIP", "typed");
        QTest::keyClick(bridge.field("txtIP"), Qt::Key_Escape);
        QTest::keyClick(bridge.form.get(), Qt::Key_Escape);
        QVERIFY(bridge.form->isVisible());
        QCOMPARE(bridge.field("txtIP")->text(), QStringLiteral("typed"));
        QCOMPARE(bridge.state().HostIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(bridge.status(), QString());
    }

    // The operator learns of a field that cannot be taken by the focus moving there.
    void failedClickPointsAtTheField_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("Apply, host port") << "cmdApply"
                                          << "txtPort"
                                          << "12ab";
        QTest::newRow("Apply, receiver port") << "cmdApply"
                                              << "txtUnoPort"
                                              << "40000";
        QTest::newRow("Save, host port") << "cmdSave"
                                         << "txtPort"
                                         << "";
    }

    void failedClickPointsAtTheField() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get()));
        bridge.type(field.toLatin1().constData(), text);
        bridge.click(button.toLatin1().constData());
        auto* edit = bridge.field(field.toLatin1().constData());
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->selectedText(), text);
        QCOMPARE(edit->text(), text);
        QCOMPARE(bridge.status(), QString());
    }

    void storeFailureLeavesTheFocusAlone() {
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get()));
        QVERIFY(bridge.settings.blockFile());
        bridge.click("cmdSave");
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdSave"));
        bridge.settings.unblockFile();
        bridge.settings.writeFile("[Settings]\nPort=40000\n");
        bridge.click("cmdGetDefaults");
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdGetDefaults"));
    }

    void startUpSetsTheChannelCountAndLeavesTheLinkStateAlone() {
        BridgeWindow bridge;
        const BridgeState& state = bridge.state();
        QCOMPARE(state.ChannelCount, std::optional<std::int16_t>(1));
        QCOMPARE(state.HostReady, kFalse);
        QCOMPARE(state.PollMode, 0);
        QVERIFY(state.LastReading.empty());
        QCOMPARE(bridge.status(), QString());
    }
};

QTEST_MAIN(VeskFormTest)
#include "vesk_form_test.moc"
