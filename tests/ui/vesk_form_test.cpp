#include "ui/vesk_form.h"

#include <QLabel>
#include <QtTest>

class VeskFormTest : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_MAIN(VeskFormTest)
#include "vesk_form_test.moc"
