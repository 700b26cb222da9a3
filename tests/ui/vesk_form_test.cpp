#include "ui/vesk_form.h"
#include "support/temp_settings.h"
#include "ui/control_table.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QtTest>

namespace {

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

QString shownText(const ControlSpec& spec) {
    return latin1(spec.text).remove(QLatin1Char('&'));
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
    void init() { m_settings = std::make_unique<TempSettings>(); }
    void cleanup() { m_settings.reset(); }

    void controlsStandAsDesigned() {
        VeskForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tolvane.exe"));
        QCOMPARE(form.size(), QSize(286, 304));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        for (const ControlSpec& spec : kControlTable) {
            auto* control = form.findChild<QWidget*>(latin1(spec.name));
            QVERIFY2(control != nullptr, spec.name);
            QCOMPARE(control->geometry(),
                     QRect(spec.left / 15, spec.top / 15, spec.width / 15, spec.height / 15));
            QCOMPARE(control->toolTip(),
                     spec.toolTip != nullptr ? latin1(spec.toolTip) : QString());
        }
        QCOMPARE(form.findChildren<QWidget*>().size(), int(kControlTable.size()));
    }

    void everyCaptionShowsWhole() {
        VeskForm form;
        for (const ControlSpec& spec : kControlTable) {
            auto* control = form.findChild<QWidget*>(latin1(spec.name));
            const int needed = control->fontMetrics().horizontalAdvance(shownText(spec));
            QVERIFY2(needed <= roomForText(control), spec.name);
            QVERIFY2(control->fontMetrics().height() <= control->contentsRect().height(),
                     spec.name);
        }
    }

    void startUpSetsOnlyTheChannelCount() {
        VeskForm form;
        form.load();
        const BridgeState& state = form.state();
        QCOMPARE(state.ChannelCount, std::optional<std::int16_t>(1));
        QCOMPARE(state.HostReady, kFalse);
        QCOMPARE(state.PollMode, 0);
        QVERIFY(state.LastReading.empty());
        QCOMPARE(form.findChild<QLabel*>("LBLstatus")->text(), QString());
    }

    void hostTextsReachTheStatusLineAsPlainText() {
        VeskForm form;
        form.load();
        form.ReadHostCommands("STAT\xFF");
        auto* status = form.findChild<QLabel*>("LBLstatus");
        QCOMPARE(status->text(), QStringLiteral("Status Request Received"));
        QCOMPARE(status->textFormat(), Qt::PlainText);
    }

private:
    std::unique_ptr<TempSettings> m_settings;
};

QTEST_MAIN(VeskFormTest)
#include "vesk_form_test.moc"
