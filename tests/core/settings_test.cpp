/*
 * Checks how texts become settings in the bridge window, and back. Stored texts go through the
 * load into the state and the fields; typed texts reach the state through Apply or Save Defaults,
 * which also drop the connected host and start the listener again. Tests that care about file
 * contents or a restart use the settings file, while those that care about the order of reads and
 * writes hand the window a memory store and keep a reference to it. Connections on loopback ports
 * show where the window really listens, apart from what its state says.
 */
#include "support/bridge_window.h"
#include "support/memory_store.h"
#include "support/own_entry.h"

#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

using loopback::freePort;

namespace {

// What a control shows: a field's text, or whether the box is checked.
QString shown(const BridgeWindow& bridge, const QString& control) {
    // The check box is the one control here without a text to compare, so it gets two words of its
    // own, and all seven controls fit in one list of strings.
    if (control == QLatin1String("chkdBm")) {
        return bridge.dBmBox()->isChecked() ? QStringLiteral("checked") : QStringLiteral("clear");
    }
    // The byte array from toLatin1() lives until the end of this full expression, so the pointer
    // is good for the call but must not be kept beyond it.
    return bridge.field(control.toLatin1().constData())->text();
}

// Expected lists are compared with this one by position: loss, switch, host address, host port,
// receiver address, receiver port, bandwidth. A change of order here has to be made in each of
// them.
QStringList shownTexts(const BridgeWindow& bridge) {
    QStringList texts;
    for (const char* name :
         {"txtLoss", "chkdBm", "txtIP", "txtPort", "txtUnoAddress", "txtUnoPort", "txtBW"}) {
        texts << shown(bridge, QString::fromLatin1(name));
    }
    return texts;
}

// The seven settings in one line, so that a mismatch shows them all.
QString settingsOf(const BridgeState& state) {
    // Each arg() fills the lowest-numbered marker left, so the values must come in this order, and
    // a host text that itself held "%5" would be filled by a later call. The switch prints as its
    // number: 0 when off, -1 when on.
    return QStringLiteral("loss %1, dBm %2, host %3:%4, receiver %5:%6, bandwidth %7")
        .arg(state.AntLoss)
        .arg(state.UseDbm)
        .arg(state.HostIP)
        .arg(state.HostPort)
        .arg(state.UnoIP)
        .arg(state.UnoPort)
        .arg(state.Bandwidth);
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
    // Any other name ends up here, so a new numeric field in the Apply table needs its own branch
    // above, or its row would be compared with the bandwidth.
    return state.Bandwidth;
}

// The line has no group header: it can go to the window's constructor as it is, but a test that
// writes the whole file must put "[Settings]" before it.
QByteArray portLine(quint16 port) {
    return "Port=" + QByteArray::number(port) + '\n';
}

// A memory store whose host port is the window's own.
std::unique_ptr<MemoryStore> memoryStore() {
    auto store = std::make_unique<MemoryStore>();
    // With no port stored the window would take 1377, which another process may hold; a free one
    // keeps these tests apart from the fixed ports.
    store->values.insert(QStringLiteral("Port"), QString::number(freePort()));
    return store;
}

// True only for an outright refusal: a connection that succeeds, a timeout or another socket error
// all give false.
[[nodiscard]] bool refuses(quint16 port) {
    QTcpSocket socket;
    QSignalSpy failed(&socket, &QAbstractSocket::errorOccurred);
    // Windows reports a refusal from inside connectToHost itself.
    socket.connectToHost(loopback::kAddress, port);
    // wait() notices only a signal that comes after it starts, so an error already caught during
    // connectToHost is looked for first; otherwise the call would wait its full time and report no
    // refusal.
    return (!failed.isEmpty() || failed.wait(loopback::kWaitMs)) &&
           socket.error() == QAbstractSocket::ConnectionRefusedError;
}

// A sample as the host receives it: its message, then the end marker.
QByteArray sample(const char* valueText) {
    // The '^' is no hex digit, so it ends the escape before it. For " .5" the result is "#0 .5",
    // the byte FF, "^^3001" and FF again; the value's leading blank is part of the message.
    return "#0" + QByteArray(valueText) + "\xFF^^3001\xFF";
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus _data supplies its
// rows. A window is made inside the test body, so every row starts with a new one and no state
// carries over.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartListensOnTheDefaultPortAndSavesTheDefaults() {
        // With nothing stored the window picks this port itself, so a free port cannot be used in
        // its place.
        REQUIRE_FIXED_PORTS(1377);
        BridgeWindow bridge{BridgeWindow::FirstStart()};
        QCOMPARE(settingsOf(bridge.state()),
                 "loss 0, dBm 0, host 127.0.0.1:1377, receiver 127.0.0.1:5555, bandwidth 3000");
        // Loss, host port and bandwidth show a blank where a minus sign would stand; the receiver
        // port is shown without one.
        QCOMPARE(shownTexts(bridge),
                 QStringList({" 0", "clear", "127.0.0.1", " 1377", "127.0.0.1", "5555", " 3000"}));
        QCOMPARE(bridge.status(), QString());
        // Only Save Defaults makes the store: start-up, Apply and Get Defaults make
        // no file, folder or key.
        bridge.click("cmdApply");
        bridge.click("cmdGetDefaults");
        QVERIFY(!bridge.settings.madeAnything());
        // The host is connected before the save so that its closing shows the link being dropped;
        // the connection at the end shows that the listener came back on the same port.
        const auto host = bridge.connectHost(1377);
        QVERIFY(host);
        bridge.click("cmdSave");
        QVERIFY(host->waitClosed());
        // Port and bandwidth are stored with the blank their fields show, hence the quotes, while
        // the loss is stored as "0" although its field shows " 0".
        QCOMPARE(bridge.settings.fileText(), QByteArray("[Settings]\n"
                                                        "BW=\" 3000\"\n"
                                                        "GenerateTimeStamps=False\n"
                                                        "IP=127.0.0.1\n"
                                                        "Loss=0\n"
                                                        "Port=\" 1377\"\n"
                                                        "useDBm=False\n"));
        QVERIFY(bridge.connectHost(1377));
    }

    void storedTextsLoadByTheirRules_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");

        QTest::newRow("port") << QByteArray("Port=2345") << "txtPort"
                              << " 2345";
        QTest::newRow("port with blank") << QByteArray("Port=\" 2345\"") << "txtPort"
                                         << " 2345";
        QTest::newRow("empty port") << QByteArray("Port=") << "txtPort"
                                    << " 0";
        // An exact half goes to the even neighbour: 2344.5 becomes 2344 here, and 5555.5 becomes
        // 5556 for the receiver port below.
        QTest::newRow("port fraction") << QByteArray("Port=2344.5") << "txtPort"
                                       << " 2344";
        // A fraction is shown without the zero before its point, and the blank for the sign stays.
        QTest::newRow("half loss") << QByteArray("Loss=0.5") << "txtLoss"
                                   << " .5";
        QTest::newRow("negative loss") << QByteArray("Loss=-2.25") << "txtLoss"
                                       << "-2.25";
        // Letters count as 0 for the receiver port and do not end the load.
        QTest::newRow("receiver port of letters") << QByteArray("unoPort=abc") << "txtUnoPort"
                                                  << "0";
        QTest::newRow("receiver port half") << QByteArray("unoPort=5555.5") << "txtUnoPort"
                                            << "5556";
        QTest::newRow("receiver address") << QByteArray("unoIP=host.invalid") << "txtUnoAddress"
                                          << "host.invalid";
        // A QLineEdit cuts its text at 32767 characters unless told otherwise, so 40000 letters
        // come through whole only if the field's limit has been raised.
        QTest::newRow("address past a line edit's default limit")
            << "unoIP=" + QByteArray(40000, 'a') << "txtUnoAddress" << QString(40000, 'a');
        // Reading the number stops at the comma, so this is 3 and not 3000.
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
        BridgeWindow bridge(stored + '\n');
        // The fetched column hides the function of the same name, so the function needs the
        // leading "::".
        QCOMPARE(::shown(bridge, control), shown);
        // Checked for every row, not just those of the switch: the state must agree with the box
        // whichever key was stored.
        QCOMPARE(bridge.state().UseDbm, toBoolean16(::shown(bridge, "chkdBm") == "checked"));
    }

    // A stored value that fails ends the load; start-up then takes the design-time
    // texts, replacing even what was loaded before the failure.
    void failedLoadFallsBackToTheDesignTimeTexts_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("status");
        // The switch and the loss are read before the port, so both have been loaded when 40000
        // fails, and the bandwidth after it is never reached. The loss of 2 must still give way to
        // 0.
        QTest::newRow("port above 32767") << QByteArray("useDBm=True\nLoss=2\nPort=40000\nBW=500\n")
                                          << "Stored Port 40000 not usable; later keys not read";
        // The switch is the first key read, so here the load fails before anything is taken.
        QTest::newRow("switch neither") << QByteArray("useDBm=maybe\nLoss=2\nBW=500\n")
                                        << "Stored useDBm maybe not usable; later keys not read";
    }

    void failedLoadFallsBackToTheDesignTimeTexts() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, status);
        // The design-time port is 1337, not the 1377 used when no port is stored; the two cases
        // must not be mixed up.
        REQUIRE_FIXED_PORTS(1337);
        BridgeWindow bridge(stored);
        QCOMPARE(settingsOf(bridge.state()),
                 "loss 0, dBm 0, host 127.0.0.1:1337, receiver 127.0.0.1:5555, bandwidth 0");
        // These texts carry no leading blank, unlike loaded numbers, and the bandwidth is 0 rather
        // than 3000.
        QCOMPARE(shownTexts(bridge),
                 QStringList({"0", "clear", "127.0.0.1", "1337", "127.0.0.1", "5555", "0"}));
        QCOMPARE(bridge.status(), status);
        QVERIFY(bridge.connectHost(1337));
    }

    void loadStopsAtTheFailingKey() {
        auto store = memoryStore();
        // The reference is taken before the pointer is moved into the window. After that the
        // window owns the store, and the reference serves only while the window keeps it.
        MemoryStore& memory = *store;
        BridgeWindow bridge(std::move(store));
        // The receiver link's retry comes after the seven settings.
        QCOMPARE(memory.reads, QStringList({"useDBm", "Loss", "IP", "Port", "unoIP", "unoPort",
                                            "BW", "unoRetry"}));
        const QStringList before = shownTexts(bridge);
        const double bandwidth = bridge.state().Bandwidth;
        // Start-up has already filled the list, so it is emptied to leave only what Get Defaults
        // reads.
        memory.reads.clear();
        memory.values = {{"Loss", "2"}, {"IP", "typed.invalid"}, {"Port", "40000"}, {"BW", "9"}};
        bridge.click("cmdGetDefaults");
        QCOMPARE(memory.reads, QStringList({"useDBm", "Loss", "IP", "Port"}));
        QCOMPARE(bridge.status(),
                 QStringLiteral("Stored Port 40000 not usable; later keys not read"));
        // Loss and address were read before the failing port and stay in the state, while the
        // fields are left as they were. A failed load at start-up differs: it resets both.
        QCOMPARE(bridge.state().AntLoss, 2.0);
        QCOMPARE(bridge.state().HostIP, QStringLiteral("typed.invalid"));
        QCOMPARE(bridge.state().Bandwidth, bandwidth);
        QCOMPARE(shownTexts(bridge), before);
    }

    // A listener that cannot be had is shown, whichever operation asked for it.
    void listenerThatCannotBeHadIsShown_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("portHeld");
        // The address belongs to a range reserved for documentation, so no interface of the
        // machine is expected to have it and listening there fails.
        QTest::newRow("Apply, address not here") << "cmdApply"
                                                 << "192.0.2.1" << false;
        QTest::newRow("Apply, port held") << "cmdApply"
                                          << "127.0.0.1" << true;
        QTest::newRow("Save Defaults, port held") << "cmdSave"
                                                  << "127.0.0.1" << true;
    }

    void listenerThatCannotBeHadIsShown() {
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(bool, portHeld);
        BridgeWindow bridge;
        const quint16 port = freePort();
        // Declared outside the condition so that it holds the port until the test ends; inside, it
        // would release the port before the button is clicked.
        QTcpServer holder;
        if (portHeld) {
            QVERIFY(holder.listen(loopback::kAddress, port));
        }
        bridge.type("txtIP", address);
        bridge.type("txtPort", QString::number(port));
        bridge.click(button.toLatin1().constData());
        QCOMPARE(bridge.status(), QStringLiteral("Cannot listen on %1:%2").arg(address).arg(port));
    }

    // An empty stored port reads as 0, which is no port to listen on.
    void emptyStoredPortListensNowhereAndSaysSo() {
        // The load itself succeeds, so the status speaks of listening and not of an unusable
        // stored value. An empty port field under Apply is refused instead.
        BridgeWindow bridge("Port=\n");
        QCOMPARE(bridge.state().HostPort, 0);
        QCOMPARE(bridge.status(), QStringLiteral("Cannot listen on 127.0.0.1:0"));
    }

    // However long the stored text, the line fits the status line.
    void longStoredTextIsShortenedToFit() {
        BridgeWindow bridge;
        // A number of 300 digits is far above 32767, so the port fails and its whole text is a
        // candidate for the status line.
        bridge.settings.writeFile("[Settings]\nPort=" + QByteArray(300, '7') + "\n");
        bridge.click("cmdGetDefaults");
        QLabel* label = bridge.statusLine();
        // Both ends are checked: the shortening may take digits from inside the value, but the key
        // before it and the reason after it must stay whole.
        QVERIFY(bridge.status().startsWith("Stored Port 777"));
        QVERIFY(bridge.status().endsWith("777 not usable; later keys not read"));
        // The width is measured in the label's own font, because the room is in pixels and not in
        // characters.
        QVERIFY(label->fontMetrics().horizontalAdvance(bridge.status()) <=
                label->contentsRect().width());
    }

    void getDefaultsRewritesEveryFieldAndKeepsAnUnstoredSwitch() {
        BridgeWindow bridge;
        for (const char* name :
             {"txtLoss", "txtIP", "txtPort", "txtUnoAddress", "txtUnoPort", "txtBW"}) {
            bridge.type(name, QStringLiteral("typed"));
        }
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        // The file names neither the switch nor the receiver address. The switch keeps the click
        // just made, while the address typed but not applied gives way to the one before it.
        bridge.settings.writeFile(
            "[Settings]\nLoss=1.5\nIP=stored.invalid\nPort=2000\nunoPort=7000\nBW=500\n");
        bridge.click("cmdGetDefaults");
        QCOMPARE(shownTexts(bridge), QStringList({" 1.5", "checked", "stored.invalid", " 2000",
                                                  "127.0.0.1", "7000", " 500"}));
        QCOMPARE(bridge.state().UseDbm, kTrue);
        QCOMPARE(bridge.state().HostPort, 2000);
    }

    // Get Defaults leaves the link alone; the loaded port counts from the next Apply.
    void getDefaultsWhileConnectedKeepsTheListenerUntilApply() {
        const quint16 oldPort = freePort();
        const quint16 newPort = freePort();
        BridgeWindow bridge(portLine(oldPort));
        const auto host = bridge.connectHost(oldPort);
        QVERIFY(host);
        bridge.settings.writeFile("[Settings]\n" + portLine(newPort));
        bridge.click("cmdGetDefaults");
        QCOMPARE(bridge.field("txtPort")->text(), QStringLiteral(" %1").arg(newPort));
        QCOMPARE(bridge.state().HostPort, newPort);
        // An answer to a command shows that the old link still works, which an open socket alone
        // would not.
        host->command("STAT");
        COMPARE_RECEIVED(*host, QByteArray("^^1001\xFF"));
        // The state already names the new port, but nothing listens there until Apply.
        QVERIFY(refuses(newPort));
        bridge.click("cmdApply");
        QVERIFY(host->waitClosed());
        QVERIFY(refuses(oldPort));
        QVERIFY(bridge.connectHost(newPort));
    }

    // In rows that are not taken the last column is only a filler: the test then expects the
    // setting from before the click.
    void applyTakesEachFieldByItsRule_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("setting");

        QTest::newRow("port with blanks") << "txtPort"
                                          << " 2345 " << true << 2345.0;
        QTest::newRow("port half down") << "txtPort"
                                        << "2344.5" << true << 2344.0;
        QTest::newRow("port half up") << "txtPort"
                                      << "2345.5" << true << 2346.0;
        QTest::newRow("port empty") << "txtPort"
                                    << "" << false << 0.0;
        QTest::newRow("port of letters") << "txtPort"
                                         << "abc" << false << 0.0;
        // The host port must be a number from end to end. The receiver port below is read as far
        // as its digits go, so "5555abc" gives 5555 and "abc" gives 0; both ports refuse 32768.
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
        // Blanks between digits are skipped, so "1 5" is 15 and "2 500 Hz" is 2500; reading ends
        // at the first character that cannot belong to the number.
        QTest::newRow("loss with inner blank") << "txtLoss"
                                               << "1 5" << true << 15.0;
        // The comma is no decimal point for this field: reading stops at once and gives 0, not
        // 0.5.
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
        // Read from the window and not written as a constant, because the host port may differ
        // from one window to the next.
        const double before = numericSetting(bridge.state(), field);
        bridge.type(field.toLatin1().constData(), text);
        bridge.click("cmdApply");
        QCOMPARE(numericSetting(bridge.state(), field), taken ? setting : before);
    }

    void applyWithLettersInThePortDropsTheHostAndTakesOnlyTheFieldsBeforeIt() {
        const quint16 port = freePort();
        BridgeWindow bridge(portLine(port));
        const auto host = bridge.connectHost(port);
        QVERIFY(host);
        bridge.type("txtLoss", "2");
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        bridge.type("txtIP", "typed.invalid");
        bridge.type("txtPort", "abc");
        bridge.type("txtUnoAddress", "typed.invalid");
        bridge.type("txtUnoPort", "6000");
        bridge.type("txtBW", "500");
        // The fields are taken in the order loss, switch, host address, host port, receiver,
        // bandwidth. "abc" stops that at the port: the three before it stay changed, and the valid
        // 6000 and 500 after it are not looked at.
        bridge.click("cmdApply");
        QVERIFY(host->waitClosed());
        QCOMPARE(settingsOf(bridge.state()),
                 QStringLiteral("loss 2, dBm -1, host typed.invalid:%1, receiver "
                                "127.0.0.1:5555, bandwidth 3000")
                     .arg(port));
        // The host was dropped although the take failed, so the listener must come back on the
        // port still in force.
        QVERIFY(bridge.connectHost(port));
    }

    void dBmSwitchActsAtOnceAndAlone() {
        auto store = memoryStore();
        MemoryStore& memory = *store;
        BridgeWindow bridge(std::move(store));
        // Typed but never applied: the loss still being 0 at the end shows that a click on the
        // switch takes no other field with it.
        bridge.type("txtLoss", "7");
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        QCOMPARE(bridge.state().UseDbm, kTrue);
        QTest::mouseClick(bridge.dBmBox(), Qt::LeftButton);
        QCOMPARE(bridge.state().UseDbm, kFalse);
        QCOMPARE(bridge.state().AntLoss, 0.0);
        QVERIFY(memory.writes.isEmpty());
    }

    void unappliedBandwidthCountsForTheNextSample() {
        BridgeWindow bridge{ownPluginPort()};
        loopback::PluginPeer plugin(bridge.unoPort());
        const auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        plugin.send("-161.4");
        COMPARE_RECEIVED(*host, sample(" .0017498453141908"));
        // Backspace turns " 3000" into " 300". The next sample for the same reading is ten times
        // larger, so the bandwidth divides it and is taken from the field's text, while the state
        // keeps 3000.
        QTest::keyClick(bridge.field("txtBW"), Qt::Key_Backspace);
        plugin.send("-161.4");
        COMPARE_RECEIVED(*host, sample(" .0174984531419079"));
        QCOMPARE(bridge.state().Bandwidth, 3000.0);
    }

    void saveDefaultsWritesTheSixKeysInTheirOrder() {
        auto store = memoryStore();
        MemoryStore& memory = *store;
        BridgeWindow bridge(std::move(store));
        bridge.click("cmdSave");
        // This is the order of the calls, which the settings file cannot show because it sorts its
        // keys by name. It matters when a write is refused, since only the keys before that one
        // are stored.
        QCOMPARE(memory.writes,
                 QStringList({"Loss=0", "useDBm=False", "IP=127.0.0.1",
                              QStringLiteral("Port= %1").arg(bridge.state().HostPort),
                              "GenerateTimeStamps=False", "BW= 3000"}));
    }

    void receiverSettingsAreNotSaved() {
        BridgeWindow bridge;
        bridge.type("txtUnoAddress", "typed.invalid");
        bridge.type("txtUnoPort", "6000");
        bridge.type("txtLoss", "0.5");
        bridge.click("cmdSave");
        QVERIFY(bridge.settings.fileText().contains("Loss=0.5\n"));
        QVERIFY(!bridge.settings.fileText().contains("unoRetry"));
        // A second form loading from the same store stands in for a restart: the saved loss comes
        // back, and the receiver settings return to their defaults.
        VeskForm restarted;
        restarted.load();
        QCOMPARE(restarted.state().UnoIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(restarted.state().UnoPort, 5555);
        QCOMPARE(restarted.state().AntLoss, 0.5);
    }

    void failedTakeUnderSaveWritesNothing() {
        auto store = memoryStore();
        MemoryStore& memory = *store;
        BridgeWindow bridge(std::move(store));
        // 40000 is above the port range, so taking the fields fails. Save Defaults takes them all
        // before its first write, so not even the loss is stored.
        bridge.type("txtUnoPort", "40000");
        bridge.click("cmdSave");
        QVERIFY(memory.writes.isEmpty());
    }

    void refusedWriteKeepsTheKeysBeforeIt() {
        auto store = memoryStore();
        MemoryStore& memory = *store;
        // The first refusal ends the save: the keys already written are not undone, and those
        // after the port are not tried.
        memory.refusedKey = QStringLiteral("Port");
        BridgeWindow bridge(std::move(store));
        bridge.click("cmdSave");
        QCOMPARE(memory.writes, QStringList({"Loss=0", "useDBm=False", "IP=127.0.0.1"}));
    }

    // The link is dropped and restarted before the store is written.
    void refusedWriteLeavesTheBridgeRunning() {
        const quint16 oldPort = freePort();
        const quint16 newPort = freePort();
        BridgeWindow bridge(portLine(oldPort));
        const auto host = bridge.connectHost(oldPort);
        QVERIFY(host);
        // Blocked only after start-up, because the window has to read its port from this same
        // store first.
        BLOCK_STORE_OR_SKIP(bridge.settings);
        bridge.type("txtPort", QString::number(newPort));
        bridge.click("cmdSave");
        QVERIFY(host->waitClosed());
        QCOMPARE(bridge.state().HostPort, newPort);
        QVERIFY(bridge.connectHost(newPort));
    }

    void lossKeepsItsPointUnderACommaFormat() {
        if (QLocale::system().decimalPoint() != QLatin1String(",")) {
            OWN_ENTRY_SKIP("needs a regional format with a decimal comma");
        }
        BridgeWindow bridge("Loss=0.5\n");
        QCOMPARE(bridge.field("txtLoss")->text(), QStringLiteral(" .5"));
        QCOMPARE(bridge.state().AntLoss, 0.5);
        // The port follows the regional format: "2344,5" is 2344.5 and goes to the even 2344. The
        // loss keeps its point in the field and in the file, so a stored file reads the same under
        // any format.
        bridge.type("txtPort", "2344,5");
        bridge.click("cmdSave");
        QCOMPARE(bridge.state().HostPort, 2344);
        QVERIFY(bridge.settings.fileText().contains("Loss=0.5\n"));
    }
};

OWN_ENTRY_QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
