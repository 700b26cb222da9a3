/*
 * Checks the main window as its operator meets it: layout, captions, accessible names, status line
 * drawing, keyboard handling and the state at start-up. Expected geometry and texts are written
 * out here, while the caption test walks kControlTable and measures each text against the room its
 * control has. Status line tests compare pixels with a plain QLabel given the same texts. Keyboard
 * tests wait for the window to become active before they send keys or read the focus.
 */
#include "ui/vesk_form.h"
#include "support/bridge_window.h"
#include "ui/control_table.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

namespace {

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

// The "&" that marks an access key isn't drawn, so "&Apply" is measured as "Apply".
QString shownText(const ControlDesign& design) {
    return latin1(design.text).remove(QLatin1Char('&'));
}

// Samples in both forms, blanks at either end, a text too wide for the line and
// texts that mix a sample's characters with others.
QStringList statusTexts() {
    // The order counts, since the tests put these one after another into the same label: "-96.5
    // dBm" follows the 60 eights, and the empty text comes last, so remains of a longer text would
    // show up as differing pixels.
    return {QStringLiteral("Connection Request Recieved"),
            QStringLiteral(" 2.41545893719807"),
            QStringLiteral("-96.5"),
            QStringLiteral(" .241545893719807"),
            QStringLiteral("-1.23456789012345e+15"),
            QStringLiteral(" 9.87654321098765E-07"),
            QStringLiteral("  0 "),
            QStringLiteral("-"),
            QString(60, QLatin1Char('8')),
            QStringLiteral("-96.5 dBm"),
            QStringLiteral("11.1"),
            QString()};
}

// The room a control gives its caption or text, in its own style.
int roomForText(QWidget* control) {
    // Asks the style for the area inside the button's bevel, as the widget's full width would
    // count pixels that the caption can't use.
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
        // initFrom() fills in only what every widget has; the frame width must be set by hand, or
        // the contents rectangle would be worked out without the frame.
        option.lineWidth =
            field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        // Qt's line edit keeps two pixels either side inside its frame.
        return field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() -
               4;
    }
    return control->contentsRect().width();
}

// A control's caption or text as the program holds it, "&" included.
QString textOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        return field->text();
    }
    // Only push buttons and check boxes should get this far. The cast's result is used unchecked,
    // so a control of another kind needs a branch of its own above.
    return qobject_cast<QAbstractButton*>(control)->text();
}

}  // namespace

// Each test builds its own window, so none depends on what another left behind. Four tests of
// looks alone make do with a bare VeskForm; the others go through BridgeWindow, which also gives
// them the status line, the state and the settings.
class VeskFormTest : public QObject {
    Q_OBJECT

private slots:
    void windowStandsAsDesigned() {
        VeskForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tolvane.exe"));
        QCOMPARE(form.size(), QSize(286, 304));
        // Equal minimum and maximum sizes mean that the operator can't resize the window, which
        // the fixed pixel positions of the controls rely on.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // The 21 direct children are the 21 rows of controlsStandAsDesigned_data(). A control
        // added to the form needs a row there and a higher count here; without the count, one that
        // has no row would go unnoticed.
        QCOMPARE(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 21);
        const auto* dBm = form.findChild<QCheckBox*>(QStringLiteral("chkdBm"));
        QVERIFY2(dBm != nullptr, "chkdBm");
        QVERIFY(!dBm->isChecked());
    }

    // Pixels are the design's twips over 15; the texts are the design's, blanks included.
    void controlsStandAsDesigned_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("toolTip");
        // The name serves twice: as the row's tag in the test output and as the object name by
        // which the test finds the control. A null toolTip stands for a control that must have
        // none.
        const struct {
            const char* name;
            const char* text;
            QRect geometry;
            const char* toolTip;
        } controls[] = {
            {"Label4", "Plotwell", QRect(40, 16, 105, 17), nullptr},
            {"Label1", "IP Address", QRect(20, 40, 59, 17), nullptr},
            {"txtIP", "127.0.0.1", QRect(86, 38, 75, 21), nullptr},
            {"Label2", "Port", QRect(32, 66, 43, 17), nullptr},
            {"txtPort", "1337", QRect(86, 64, 49, 19), nullptr},
            {"cmdGetDefaults", "&Get Defaults", QRect(176, 16, 79, 23),
             "Load defaults from the registry."},
            {"cmdSave", "&Save Defaults", QRect(176, 40, 79, 23),
             "Save the displayed parameters as the defaults."},
            {"cmdApply", "&Apply", QRect(176, 72, 79, 21), "Apply changes to parameter fields."},
            {"Label5", "SDRUno Plugin", QRect(40, 112, 99, 17), nullptr},
            {"Label6", "Address", QRect(32, 136, 49, 17), nullptr},
            {"txtUnoAddress", "127.0.0.1", QRect(88, 136, 75, 21), nullptr},
            {"Label3", "Port", QRect(36, 160, 43, 17), nullptr},
            {"txtUnoPort", "5555", QRect(88, 160, 49, 19), nullptr},
            {"Label7", "Bandwidth Hz", QRect(16, 184, 73, 17), nullptr},
            {"txtBW", "0", QRect(88, 184, 65, 19),
             "Bandwidth used in SDRuno for conversion to antenna temperature."},
            {"Label8", "Ant Loss dB", QRect(24, 208, 57, 17), nullptr},
            {"txtLoss", "0", QRect(88, 208, 65, 19),
             "Losses from antenna to receiver; used to calc antenna temperature"},
            {"chkdBm", "Use dBm", QRect(168, 176, 73, 25),
             "check to send dBm to Plotwell instead of antenna  temperature."},
            {"cmdDisconnect", "&Disconnect", QRect(16, 248, 75, 23),
             "Manually disconnects from Plotwell"},
            {"cmdTest", "Test", QRect(200, 248, 73, 21), nullptr},
            {"LBLstatus", "", QRect(8, 280, 271, 21), nullptr},
        };
        for (const auto& c : controls) {
            QTest::newRow(c.name) << latin1(c.text) << c.geometry
                                  << (c.toolTip != nullptr ? latin1(c.toolTip) : QString());
        }
    }

    void controlsStandAsDesigned() {
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(QString, toolTip);
        VeskForm form;
        // Only direct children are searched, because geometry() is relative to the parent and the
        // expected rectangles are relative to the form.
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()),
                                                 Qt::FindDirectChildrenOnly);
        QVERIFY(control != nullptr);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->toolTip(), toolTip);
        QCOMPARE(textOf(control), text);
    }

    // What a screen reader announces for each control that takes input.
    void screenReadersNameEveryInput_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // Held as an int because the "role" column is one; the test converts the role it reads in
        // the same way.
        const int field = QAccessible::EditableText;
        QTest::newRow("host address") << "txtIP" << field << "IP Address";
        // Two labels on the form read just "Port", so the accessible names of the port fields
        // carry the heading above them as well: "Plotwell Port" and "SDRUno Plugin Port".
        QTest::newRow("host port") << "txtPort" << field << "Plotwell Port";
        QTest::newRow("plug-in address") << "txtUnoAddress" << field << "Address";
        QTest::newRow("plug-in port") << "txtUnoPort" << field << "SDRUno Plugin Port";
        QTest::newRow("bandwidth") << "txtBW" << field << "Bandwidth Hz";
        QTest::newRow("loss") << "txtLoss" << field << "Ant Loss dB";
        QTest::newRow("dBm switch") << "chkdBm" << int(QAccessible::CheckBox) << "Use dBm";
    }

    void screenReadersNameEveryInput() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        BridgeWindow bridge;
        auto* widget = bridge.form->findChild<QWidget*>(control);
        QVERIFY2(widget != nullptr, qPrintable(control));
        // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(seen != nullptr);
        QCOMPARE(int(seen->role()), role);
        QCOMPARE(seen->text(QAccessible::Name), name);
    }

    // Font and style come from the machine, so this can fail on one desktop and pass on another
    // with the same design. Width is measured in the control's own font against roomForText(), and
    // the height of a text line against the control's contents.
    void everyCaptionShowsWhole() {
        VeskForm form;
        for (const ControlDesign& design : kControlTable) {
            auto* control = form.findChild<QWidget*>(latin1(design.name));
            QVERIFY2(control != nullptr, design.name);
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
        // The picture is taken from the screen further down, so the window must really be showing
        // before the first text is set.
        QVERIFY(QTest::qWaitForWindowExposed(bridge.form.get(), 30000));
        QLabel* status = bridge.statusLine();
        QWidget plainWindow;
        // The label inherits its font from its window, and with both windows the same size, one
        // rectangle picks out the same place in each.
        plainWindow.setFont(bridge.form->font());
        plainWindow.setFixedSize(bridge.form->size());
        // Declared after its parent, so it is destroyed first. The other way round, the parent
        // would try to delete a label that lives on the stack.
        QLabel plain(&plainWindow);
        plain.setTextFormat(Qt::PlainText);
        plain.setGeometry(status->geometry());
        for (const QString& text : statusTexts()) {
            status->setText(text);
            // setText() only schedules a paint; repaint() draws at once, so that the grab below
            // finds the new text.
            status->repaint();
            plain.setText(text);
            // Taking the window's pixels from the screen, not rendering the label afresh, is what
            // reveals leftovers of the text before. The plain window is never shown: grab()
            // renders it into a pixmap.
            const QImage shown = bridge.form->screen()
                                     ->grabWindow(bridge.form->winId())
                                     .toImage()
                                     .copy(status->geometry());
            QVERIFY2(shown == plainWindow.grab(plain.geometry()).toImage(), qPrintable(text));
        }
    }

    // A high-density screen draws through a scaled painter.
    void statusLineDrawsAsAPlainLabelWhenScaled() {
        VeskForm form;
        auto* status = form.findChild<QLabel*>(QStringLiteral("LBLstatus"));
        QVERIFY2(status != nullptr, "LBLstatus");
        // As a child of the same form, the plain label inherits the same font and palette as the
        // status line.
        QLabel plain(&form);
        plain.setTextFormat(Qt::PlainText);
        plain.setGeometry(status->geometry());
        // At 1.5 the 271 by 21 label needs an image of 407 by 32 pixels, both sides rounded up
        // from a half, so its edges fall between pixels; at 2.0 it is an even 542 by 42.
        for (const qreal ratio : {1.5, 2.0}) {
            for (const QString& text : statusTexts()) {
                status->setText(text);
                plain.setText(text);
                QImage shown(status->size() * ratio, QImage::Format_RGB32);
                shown.setDevicePixelRatio(ratio);
                // The copy has the same size, format, pixel ratio and starting pixels, so a
                // difference can come only from how the two labels paint.
                QImage expected = shown.copy();
                status->render(&shown);
                plain.render(&expected);
                QVERIFY2(shown == expected, qPrintable(QString::number(ratio) + u' ' + text));
            }
        }
    }

    void focusStartsInTheAddressAndTabsInTheDesignedOrder() {
        BridgeWindow bridge;
        // Until a window is active, QApplication::focusWidget() is null, and the lines below use
        // it unchecked.
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get(), 30000));
        const QStringList order{"txtIP",         "txtPort",       "cmdGetDefaults", "cmdSave",
                                "cmdApply",      "cmdDisconnect", "cmdTest",        "txtUnoPort",
                                "txtUnoAddress", "chkdBm",        "txtLoss",        "txtBW"};
        QStringList visited{QApplication::focusWidget()->objectName()};
        // Twelve Tabs from txtIP visit the other eleven controls and come back, which makes 13
        // names with the starting one. The closing txtIP proves that the order is a ring with no
        // further stop in it.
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
        // The captions "Test" and "Use dBm" carry no "&". The empty name matches none of the
        // form's named buttons, so each of them must stay at no clicks.
        QTest::newRow("T clicks nothing") << int(Qt::Key_T) << "";
        QTest::newRow("U clicks nothing") << int(Qt::Key_U) << "";
    }

    void accessKeysClickTheirButtons() {
        QFETCH(int, key);
        QFETCH(QString, button);
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get(), 30000));
        // Every button is watched, the check box included, so that a key which clicks the wrong
        // one, or two at once, is caught. The spies sit behind pointers because a QSignalSpy can
        // be neither copied nor moved.
        std::map<QString, std::unique_ptr<QSignalSpy>> clicks;
        for (QAbstractButton* each : bridge.form->findChildren<QAbstractButton*>()) {
            clicks[each->objectName()] =
                std::make_unique<QSignalSpy>(each, &QAbstractButton::clicked);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        // An access key holds its button down at once, and clicks it as it lets go.
        const QList<QAbstractButton*> buttons = bridge.form->findChildren<QAbstractButton*>();
        // The wait runs the event loop, which the timed release needs. For T and U no button goes
        // down, and it ends at once.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(buttons.begin(), buttons.end(),
                                              [](const QAbstractButton* b) { return b->isDown(); }),
                                 30000);
        for (const auto& [name, spy] : clicks) {
            QCOMPARE(spy->count(), name == button ? 1 : 0);
        }
    }

    // Escape is sent to the field and then to the form itself. A QDialog would close on it; this
    // window must stay, keep the typed text and still use the old address, since nothing was
    // applied.
    void escapeChangesNothing() {
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get(), 30000));
        bridge.type("txtIP", "typed");
        QTest::keyClick(bridge.field("txtIP"), Qt::Key_Escape);
        QTest::keyClick(bridge.form.get(), Qt::Key_Escape);
        QVERIFY(bridge.form->isVisible());
        QCOMPARE(bridge.field("txtIP")->text(), QStringLiteral("typed"));
        QCOMPARE(bridge.state().HostIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(bridge.status(), QString());
    }

    // The operator learns of a field that cannot be taken by the focus moving there,
    // and from the status line what it takes.
    void failedClickPointsAtTheField_data() {
        // The rows cover a text that is no number, a number above the range and an empty field.
        // The two ports differ in their highest value, 32766 for the host's and 32767 for the
        // plug-in's, so their messages can't be shared.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        const QString listener = QStringLiteral("Plotwell Port takes a port from 1 to 32766");
        QTest::newRow("Apply, host port") << "cmdApply"
                                          << "txtPort"
                                          << "12ab" << listener;
        QTest::newRow("Apply, receiver port")
            << "cmdApply"
            << "txtUnoPort"
            << "40000" << QStringLiteral("SDRUno Plugin Port takes a port from 1 to 32767");
        QTest::newRow("Save, host port") << "cmdSave"
                                         << "txtPort"
                                         << "" << listener;
    }

    void failedClickPointsAtTheField() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get(), 30000));
        bridge.type(field.toLatin1().constData(), text);
        bridge.click(button.toLatin1().constData());
        auto* edit = bridge.field(field.toLatin1().constData());
        QCOMPARE(QApplication::focusWidget(), edit);
        // The whole text must be selected, so that the operator's next keystroke replaces it. It
        // must also still be there, not cleared or put back to the old value.
        QCOMPARE(edit->selectedText(), text);
        QCOMPARE(edit->text(), text);
        QFETCH(QString, status);
        QCOMPARE(bridge.status(), status);
    }

    // Here the trouble lies in the stored settings and not in what was typed, so there is no field
    // to point at, and the focus must stay on the button just clicked.
    void storeFailureLeavesTheFocusAlone() {
        BridgeWindow bridge;
        QVERIFY(QTest::qWaitForWindowActive(bridge.form.get(), 30000));
        BLOCK_STORE_OR_SKIP(bridge.settings);
        bridge.click("cmdSave");
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdSave"));
        bridge.settings.removeFile();
        // 40000 is above 32766, the highest port the host field takes, so this stored value is one
        // that the form can't use.
        bridge.settings.writeFile("[Settings]\nPort=40000\n");
        bridge.click("cmdGetDefaults");
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdGetDefaults"));
    }

    void startUpSetsTheChannelCountAndLeavesTheLinkStateAlone() {
        BridgeWindow bridge;
        const BridgeState& state = bridge.state();
        // The expected value is itself an optional, so a count that was never set fails the
        // comparison just as a wrong number does.
        QCOMPARE(state.ChannelCount, std::optional<std::int16_t>(1));
        QCOMPARE(state.HostReady, kFalse);
        QCOMPARE(state.PollMode, 0);
        QVERIFY(state.LastReading.empty());
        QCOMPARE(bridge.status(), QString());
    }
};

// Creates the QApplication that widgets need before it runs the tests. The moc file is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(VeskFormTest)
#include "vesk_form_test.moc"
