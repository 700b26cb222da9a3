#include "support/bridge_window.h"
#include "support/memory_store.h"

#include <QLocale>
#include <QtTest>

namespace {

// What a control shows: a field's text, or whether the box is checked.
QString shown(const BridgeWindow& bridge, const QString& control) {
    if (control == QLatin1String("chkdBm")) {
        return bridge.dBmBox()->isChecked() ? QStringLiteral("checked") : QStringLiteral("clear");
    }
    return bridge.field(control.toLatin1().constData())->text();
}

QStringList shownTexts(const BridgeWindow& bridge) {
    QStringList texts;
    for (const char* name :
         {"txtLoss", "chkdBm", "txtIP", "txtPort", "txtUnoAddress", "txtUnoPort", "txtBW"}) {
        texts << shown(bridge, QString::fromLatin1(name));
    }
    return texts;
}

// The numeric settings that a field's rule writes, by field.
double numericSetting(const BridgeState& state, const QString& field) {
    if (field == QLatin1String("txtLoss")) {
        return state.AntLoss;
    }
    if (field == QLatin1String("txtPort")) {
        return state.HostPort;
    }
    if (field == QLatin1String("txtUnoPort")) {
        return state.UnoPort;
    }
    return state.Bandwidth;
}

// The seven settings in one line, so that a mismatch shows them all.
QString settingsOf(const BridgeState& state) {
    return QStringLiteral("loss %1, dBm %2, host %3:%4, receiver %5:%6, bandwidth %7")
        .arg(state.AntLoss)
        .arg(state.UseDbm)
        .arg(state.HostIP)
        .arg(state.HostPort)
        .arg(state.UnoIP)
        .arg(state.UnoPort)
        .arg(state.Bandwidth);
}

const QStringList kDefaultTexts{" 0", "clear", "127.0.0.1", " 1377", "127.0.0.1", "5555", " 3000"};

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void startUpWithAnEmptyStoreShowsTheDefaults() {
        BridgeWindow bridge;
        QCOMPARE(settingsOf(bridge.state()),
                 "loss 0, dBm 0, host 127.0.0.1:1377, receiver 127.0.0.1:5555, bandwidth 3000");
        QCOMPARE(shownTexts(bridge), kDefaultTexts);
    }

    void storedTextsLoadByTheirRules_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");

        QTest::newRow("port") << QByteArray("Port=1377") << "txtPort"
                              << " 1377";
        QTest::newRow("port with blank") << QByteArray("Port=\" 1377\"") << "txtPort"
                                         << " 1377";
        QTest::newRow("empty port") << QByteArray("Port=") << "txtPort"
                                    << " 0";
        QTest::newRow("port fraction") << QByteArray("Port=1376.5") << "txtPort"
                                       << " 1376";
        QTest::newRow("half loss") << QByteArray("Loss=0.5") << "txtLoss"
                                   << " .5";
        QTest::newRow("negative loss") << QByteArray("Loss=-2.25") << "txtLoss"
                                       << "-2.25";
        QTest::newRow("receiver port of letters") << QByteArray("unoPort=abc") << "txtUnoPort"
                                                  << "0";
        QTest::newRow("receiver port half") << QByteArray("unoPort=5555.5") << "txtUnoPort"
                                            << "5556";
        QTest::newRow("receiver address") << QByteArray("unoIP=host.invalid") << "txtUnoAddress"
                                          << "host.invalid";
        QTest::newRow("bandwidth with comma") << QByteArray("BW=3,000") << "txtBW"
                                              << " 3";
        QTest::newRow("switch True") << QByteArray("useDBm=True") << "chkdBm"
                                     << "checked";
        QTest::newRow("switch true") << QByteArray("useDBm=true") << "chkdBm"
                                     << "checked";
        QTest::newRow("switch 1") << QByteArray("useDBm=1") << "chkdBm"
                                  << "checked";
        QTest::newRow("switch 0") << QByteArray("useDBm=0") << "chkdBm"
                                  << "clear";
    }

    void storedTextsLoadByTheirRules() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        BridgeWindow bridge("[Settings]\n" + stored + "\n");
        QCOMPARE(::shown(bridge, control), shown);
        QCOMPARE(bridge.state().UseDbm, toBoolean16(::shown(bridge, "chkdBm") == "checked"));
    }

    // A stored value that fails ends the load; Apply then takes the design-time texts,
    // replacing even what was loaded before the failure.
    void failedLoadFallsBackToTheDesignTimeTexts_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("port above 32767")
            << QByteArray("[Settings]\nuseDBm=True\nLoss=2\nPort=40000\nBW=500\n");
        QTest::newRow("switch neither") << QByteArray("[Settings]\nuseDBm=maybe\nLoss=2\nBW=500\n");
    }

    void failedLoadFallsBackToTheDesignTimeTexts() {
        QFETCH(QByteArray, stored);
        BridgeWindow bridge(stored);
        QCOMPARE(settingsOf(bridge.state()),
                 "loss 0, dBm 0, host 127.0.0.1:1337, receiver 127.0.0.1:5555, bandwidth 0");
        QCOMPARE(shownTexts(bridge),
                 QStringList({"0", "clear", "127.0.0.1", "1337", "127.0.0.1", "5555", "0"}));
    }

    void loadStopsAtTheFailingKey() {
        auto store = std::make_unique<MemoryStore>();
        MemoryStore& memory = *store;
        BridgeWindow bridge({}, std::move(store));
        QCOMPARE(memory.reads,
                 QStringList({"useDBm", "Loss", "IP", "Port", "unoIP", "unoPort", "BW"}));
        memory.reads.clear();
        memory.values = {{"Loss", "2"}, {"IP", "typed.invalid"}, {"Port", "40000"}, {"BW", "9"}};
        bridge.click("cmdGetDefaults");
        QCOMPARE(memory.reads, QStringList({"useDBm", "Loss", "IP", "Port"}));
        QCOMPARE(bridge.state().AntLoss, 2.0);
        QCOMPARE(bridge.state().HostIP, QStringLiteral("typed.invalid"));
        QCOMPARE(bridge.state().HostPort, 1377);
        QCOMPARE(bridge.state().Bandwidth, 3000.0);
        QCOMPARE(shownTexts(bridge), kDefaultTexts);
    }

    void getDefaultsRewritesEveryFieldAndKeepsAnUnstoredSwitch() {
        BridgeWindow bridge;
        for (const char* name :
             {"txtLoss", "txtIP", "txtPort", "txtUnoAddress", "txtUnoPort", "txtBW"}) {
            bridge.type(name, QStringLiteral("typed"));
        }
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        bridge.settings.writeFile(
            "[Settings]\nLoss=1.5\nIP=stored.invalid\nPort=2000\nunoPort=7000\nBW=500\n");
        bridge.click("cmdGetDefaults");
        QCOMPARE(shownTexts(bridge), QStringList({" 1.5", "checked", "stored.invalid", " 2000",
                                                  "127.0.0.1", "7000", " 500"}));
        QCOMPARE(bridge.state().UseDbm, kTrue);
        QCOMPARE(bridge.state().HostPort, 2000);
    }

    void applyTakesEachFieldByItsRule_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("setting");

        QTest::newRow("port with blanks") << "txtPort"
                                          << " 1377 " << true << 1377.0;
        QTest::newRow("port half down") << "txtPort"
                                        << "1376.5" << true << 1376.0;
        QTest::newRow("port half up") << "txtPort"
                                      << "1377.5" << true << 1378.0;
        QTest::newRow("port negative") << "txtPort"
                                       << "-5" << true << -5.0;
        QTest::newRow("port empty") << "txtPort"
                                    << "" << false << 0.0;
        QTest::newRow("port of letters") << "txtPort"
                                         << "abc" << false << 0.0;
        QTest::newRow("port digits and letters") << "txtPort"
                                                 << "12ab" << false << 0.0;
        QTest::newRow("port above 32767") << "txtPort"
                                          << "32768" << false << 0.0;
        QTest::newRow("receiver port of letters") << "txtUnoPort"
                                                  << "abc" << true << 0.0;
        QTest::newRow("receiver port and letters") << "txtUnoPort"
                                                   << "5555abc" << true << 5555.0;
        QTest::newRow("receiver port half") << "txtUnoPort"
                                            << "5555.5" << true << 5556.0;
        QTest::newRow("receiver port above 32767") << "txtUnoPort"
                                                   << "32768" << false << 0.0;
        QTest::newRow("loss with unit") << "txtLoss"
                                        << "3 dB" << true << 3.0;
        QTest::newRow("loss with inner blank") << "txtLoss"
                                               << "1 5" << true << 15.0;
        QTest::newRow("loss with comma") << "txtLoss"
                                         << ",5" << true << 0.0;
        QTest::newRow("negative loss") << "txtLoss"
                                       << "-1.5" << true << -1.5;
        QTest::newRow("bandwidth with unit") << "txtBW"
                                             << "2 500 Hz" << true << 2500.0;
    }

    void applyTakesEachFieldByItsRule() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(double, setting);
        BridgeWindow bridge;
        const double before = numericSetting(bridge.state(), field);
        bridge.type(field.toLatin1().constData(), text);
        bridge.click("cmdApply");
        QCOMPARE(numericSetting(bridge.state(), field), taken ? setting : before);
    }

    void applyWithLettersInThePortTakesOnlyTheFieldsBeforeIt() {
        BridgeWindow bridge;
        bridge.type("txtLoss", "2");
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        bridge.type("txtIP", "typed.invalid");
        bridge.type("txtPort", "abc");
        bridge.type("txtUnoAddress", "typed.invalid");
        bridge.type("txtUnoPort", "6000");
        bridge.type("txtBW", "500");
        bridge.click("cmdApply");
        QCOMPARE(
            settingsOf(bridge.state()),
            "loss 2, dBm -1, host typed.invalid:1377, receiver 127.0.0.1:5555, bandwidth 3000");
    }

    void dBmSwitchActsAtOnceAndAlone() {
        auto store = std::make_unique<MemoryStore>();
        MemoryStore& memory = *store;
        BridgeWindow bridge({}, std::move(store));
        bridge.type("txtLoss", "7");
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        QCOMPARE(bridge.state().UseDbm, kTrue);
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        QCOMPARE(bridge.state().UseDbm, kFalse);
        QCOMPARE(bridge.state().AntLoss, 0.0);
        QVERIFY(memory.writes.isEmpty());
    }

    void saveDefaultsWritesTheSixKeysInTheirOrder() {
        auto store = std::make_unique<MemoryStore>();
        MemoryStore& memory = *store;
        BridgeWindow bridge({}, std::move(store));
        bridge.click("cmdSave");
        QCOMPARE(memory.writes, QStringList({"Loss=0", "useDBm=False", "IP=127.0.0.1", "Port= 1377",
                                             "GenerateTimeStamps=False", "BW= 3000"}));
    }

    void savedFileHoldsTheTextsAsWritten() {
        BridgeWindow bridge;
        bridge.click("cmdSave");
        QCOMPARE(bridge.settings.fileText(), QByteArray("[Settings]\n"
                                                        "BW=\" 3000\"\n"
                                                        "GenerateTimeStamps=False\n"
                                                        "IP=127.0.0.1\n"
                                                        "Loss=0\n"
                                                        "Port=\" 1377\"\n"
                                                        "useDBm=False\n"));
    }

    void receiverSettingsAreNotSaved() {
        auto bridge = std::make_unique<BridgeWindow>();
        bridge->type("txtUnoAddress", "typed.invalid");
        bridge->type("txtUnoPort", "6000");
        bridge->type("txtLoss", "0.5");
        bridge->click("cmdSave");
        QVERIFY(bridge->settings.fileText().contains("Loss=0.5\n"));
        VeskForm restarted;
        restarted.load();
        QCOMPARE(restarted.state().UnoIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(restarted.state().UnoPort, 5555);
        QCOMPARE(restarted.state().AntLoss, 0.5);
    }

    void failedTakeUnderSaveWritesNothing() {
        auto store = std::make_unique<MemoryStore>();
        MemoryStore& memory = *store;
        BridgeWindow bridge({}, std::move(store));
        bridge.type("txtUnoPort", "40000");
        bridge.click("cmdSave");
        QVERIFY(memory.writes.isEmpty());
    }

    void refusedWriteKeepsTheKeysBeforeIt() {
        auto store = std::make_unique<MemoryStore>();
        MemoryStore& memory = *store;
        memory.refusedKey = QStringLiteral("Port");
        BridgeWindow bridge({}, std::move(store));
        bridge.click("cmdSave");
        QCOMPARE(memory.writes, QStringList({"Loss=0", "useDBm=False", "IP=127.0.0.1"}));
    }

    void lossKeepsItsPointUnderACommaFormat() {
        if (QLocale::system().decimalPoint() != QLatin1String(",")) {
            QSKIP("needs a regional format with a decimal comma");
        }
        BridgeWindow bridge("[Settings]\nLoss=0.5\n");
        QCOMPARE(bridge.field("txtLoss")->text(), QStringLiteral(" .5"));
        QCOMPARE(bridge.state().AntLoss, 0.5);
        bridge.type("txtPort", "1376,5");
        bridge.click("cmdSave");
        QCOMPARE(bridge.state().HostPort, 1376);
        QVERIFY(bridge.settings.fileText().contains("Loss=0.5\n"));
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
