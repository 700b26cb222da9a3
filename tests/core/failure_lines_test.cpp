/*
 * Drives a whole window through its fields and buttons and checks its status line: which text a
 * failure puts there, and which later success may take its place. The tests type, click and
 * compare status() with the exact text; where the listener matters, several also connect a host to
 * show that the text is true. Store failures are made on disk by the helpers ahead of the class,
 * which return whether the obstacle could be set up, so that result is checked before the buttons
 * are clicked. Rows shared by several tests come from functions that add the columns, whose names
 * must match the QFETCH names. The last test measures the texts against the label's width.
 */
#include "core/status_texts.h"
#include "support/bridge_window.h"
#include "support/own_entry.h"

#include <QTcpServer>
#include <QtTest>

using loopback::freePort;

namespace {

// A null argument means "not given" and leaves its marker in the text, while an empty but non-null
// one is filled in. The two arg calls run one after the other, so a marker inside the first text
// would be replaced by the second.
QString filled(const char* format, const QString& first = {}, const QString& second = {}) {
    QString text = QString::fromLatin1(format);
    if (!first.isNull()) {
        text = text.arg(first);
    }
    return second.isNull() ? text : text.arg(second);
}

// Takes the wording from the program's own format. Other tests here spell the same line out, so a
// changed wording still shows up there.
QString listening(quint16 port) {
    return filled(status_text::kListening, QStringLiteral("127.0.0.1"), QString::number(port));
}

// Has no section header, so callers put it after "[Settings]". The closing newline lets another
// key follow directly: port 1400 gives "Port=1400" and a line end.
QByteArray portLine(quint16 port) {
    return "Port=" + QByteArray::number(port) + '\n';
}

// The ways a store that exists cannot be read.
bool makeUnreadable(const TempSettings& settings, const QString& kind) {
    // Kinds are matched by their exact text. One that matches no branch falls through to the
    // permission case at the end.
    if (kind == QLatin1String("folder")) {
        return settings.blockFile();
    }
    if (kind == QLatin1String("file at the folder")) {
        return settings.blockFolder();
    }
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("FIFO")) {
        return settings.placeFifo();
    }
#endif
    // The file is written with sound contents first, so that the missing permission is the only
    // reason a read can fail.
    settings.writeFile("[Settings]\nPort=2000\n");
    return settings.takePermissions();
}

// The clicks that restart the listener.
void addListenerButtons() {
    // The row name is the caption for the test log; the value is the name that click() gets.
    QTest::addColumn<QString>("button");
    QTest::newRow("Apply") << "cmdApply";
    QTest::newRow("Save Defaults") << "cmdSave";
}

// Pairs each kind with the exact status it must lead to. The reasons are worded differently, so
// one sort of obstacle cannot pass for another.
void addUnreadableKinds() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::newRow("folder") << "folder"
                            << "Settings not read: Tolvane.conf is a folder";
    QTest::newRow("FIFO") << "FIFO"
                          << "Settings not read: Tolvane.conf is not a regular file";
    QTest::newRow("file in place of its folder") << "file at the folder"
                                                 << "Settings not read: Tolvane is not a folder";
    // makeUnreadable reaches this kind by falling through, but REQUIRE_MAKEABLE compares the text,
    // so the two spellings must stay alike.
    QTest::newRow("no read permission") << "no permission"
                                        << "Settings not read: Tolvane.conf is not readable";
}

// What stands at the store's path, so that a test sees it untouched.
QString standing(const TempSettings& settings) {
    // Asked first, because with a file at the folder's path there is no path below it left to
    // examine.
    if (QFileInfo(settings.folderPath()).isFile()) {
        QFile folder(settings.folderPath());
        // The contents are part of the result, so a save that overwrote the file is noticed as
        // well as one that replaced it. If the file does not open, the prefix stands alone.
        return QStringLiteral("file at the folder: ") + (folder.open(QIODevice::ReadOnly)
                                                             ? QString::fromLatin1(folder.readAll())
                                                             : QString());
    }
    const QFileInfo file(settings.filePath());
    if (file.isDir()) {
        return QStringLiteral("folder");
    }
    // A FIFO ends here without being opened, since opening one for reading can block until a
    // writer comes. A path with nothing at it gives the same text.
    if (!file.isFile()) {
        return QStringLiteral("other");
    }
    // Contents that cannot be read cannot be compared either, so for such a file the result says
    // just that it is there and still unreadable.
    return file.isReadable() ? QString::fromLatin1(settings.fileText())
                             : QStringLiteral("unreadable file");
}

}  // namespace

// The store is the registry off Unix: nothing at a path stands in its way there. Root
// reads a file without permissions all the same.
#ifdef Q_OS_WIN
#define REQUIRE_MAKEABLE(kind) \
    QSKIP("the store is the registry: nothing at a path stands in its way")
#else
// This is a macro because a skip returns from the function it stands in, which has to be the test
// itself. The do-while makes the expansion a single statement that takes a semicolon.
#define REQUIRE_MAKEABLE(kind)                           \
    do {                                                 \
        if ((kind) == QLatin1String("no permission") ||  \
            (kind) == QLatin1String("read-only file")) { \
            REQUIRE_FILE_PERMISSIONS();                  \
        }                                                \
    } while (false)
#endif

// Qt Test runs each private slot as a test, except that a slot with the same name ending in _data
// runs first and supplies the rows. Windows and sockets are locals of a slot, so they are gone
// before the next row starts.
class FailureLinesTest : public QObject {
    Q_OBJECT

private slots:
    // Apply and Save Defaults that get the listener up replace the line that said it
    // could not be.
    void listenerFailureGivesWayOnceItListens_data() { addListenerButtons(); }

    void listenerFailureGivesWayOnceItListens() {
        QFETCH(QString, button);
        BridgeWindow bridge;
        QTcpServer holder;
        // The bytes behind constData() belong to a temporary that lives to the end of the full
        // expression: long enough for the call, too short to keep the pointer.
        QVERIFY(bridge.listenWhereHeld(holder, button.toLatin1().constData()));
        const quint16 held = holder.serverPort();
        QCOMPARE(bridge.status(), QStringLiteral("Cannot listen on 127.0.0.1:%1").arg(held));
        const quint16 port = freePort();
        bridge.type("txtPort", QString::number(port));
        bridge.click(button.toLatin1().constData());
        QCOMPARE(bridge.status(), listening(port));
        // The text alone could be wrong, so a host connects to the new port as well.
        QVERIFY(bridge.connectHost(port));
    }

    // Each Apply names one field. 14x0 is no number, so the first field is reported; once that is
    // mended, 40000 lies above 32767 and the second field's line takes its place. With both fields
    // taken, the line says where the listener is.
    void fieldFailureGivesWayOnceEveryFieldIsTaken() {
        BridgeWindow bridge;
        bridge.type("txtPort", QStringLiteral("14x0"));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), QStringLiteral("Plotwell Port takes a port from 1 to 32766"));
        bridge.type("txtPort", QString::number(bridge.hostPort()));
        bridge.type("txtUnoPort", QStringLiteral("40000"));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(),
                 QStringLiteral("SDRUno Plugin Port takes a port from 1 to 32767"));
        bridge.type("txtUnoPort", QStringLiteral("5555"));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), listening(bridge.hostPort()));
    }

    // A listener on the last port refuses every host, until Apply moves it lower.
    void refusedHostGivesWayOnceTheListenerMovesLower() {
        REQUIRE_FIXED_PORTS(32767);
        BridgeWindow bridge;
        const quint16 port = bridge.hostPort();
        bridge.type("txtPort", QStringLiteral("32767"));
        bridge.click("cmdApply");
        // This failure comes from the machine and not from the code under test, so it ends in a
        // skip before any line is compared.
        if (bridge.status().startsWith(QLatin1String("Cannot listen"))) {
            OWN_ENTRY_SKIP("another program took port 32767 meanwhile");
        }
        // The refusal comes from the connection and not from the click before it, so it is waited
        // for rather than compared at once.
        const loopback::HostPeer host(32767);
        const QString refused = QStringLiteral("Host refused: Port must be below 32767");
        QVERIFY(bridge.waitStatus(refused));
        // Applying the same port again leaves the cause in place, so the refusal must stay and not
        // turn into a listening line.
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), refused);
        bridge.type("txtPort", QString::number(port));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), listening(port));
    }

    // A line that says where the listener listens is taken back by the next Apply or Save
    // Defaults that moves it: the line shown is where it listens now.
    void listeningLineFollowsTheListener_data() { addListenerButtons(); }

    void listeningLineFollowsTheListener() {
        QFETCH(QString, button);
        BridgeWindow bridge;
        QTcpServer holder;
        QVERIFY(bridge.listenWhereHeld(holder, button.toLatin1().constData()));
        const quint16 held = holder.serverPort();
        // The port is read before this, because a closed server reports port 0. Closing frees the
        // port, so the click that failed before now gets the listener up there.
        holder.close();
        bridge.click(button.toLatin1().constData());
        QCOMPARE(bridge.status(), QStringLiteral("Listening on 127.0.0.1:%1").arg(held));
        const quint16 moved = freePort();
        bridge.type("txtPort", QString::number(moved));
        bridge.click(button.toLatin1().constData());
        // Here a success line replaces an earlier success line; no failure came in between.
        QCOMPARE(bridge.status(), QStringLiteral("Listening on 127.0.0.1:%1").arg(moved));
        QVERIFY(bridge.connectHost(moved));
    }

    // On the last port the listener listens, but no host can be taken: the line that
    // said where it listened before gives way to that, and that to where it listens
    // once it moves lower.
    void listeningLineOnTheLastPortSaysNoHostCanConnect() {
        REQUIRE_FIXED_PORTS(32767);
        BridgeWindow bridge;
        QTcpServer holder;
        // A failed listen has to come first. From an empty status Apply shows nothing, as
        // successLineOnlyReplacesItsFailureLine checks, and there would be no listening line to
        // give way.
        QVERIFY(bridge.listenWhereHeld(holder, "cmdApply"));
        const quint16 port = holder.serverPort();
        holder.close();
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), listening(port));
        bridge.type("txtPort", QStringLiteral("32767"));
        bridge.click("cmdApply");
        if (bridge.status().startsWith(QLatin1String("Cannot listen"))) {
            OWN_ENTRY_SKIP("another program took port 32767 meanwhile");
        }
        QCOMPARE(bridge.status(), QStringLiteral("No host can connect: Port must be below 32767"));
        // The listener stays on the same port and the limit still applies, so a second Apply must
        // not change the line.
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), QStringLiteral("No host can connect: Port must be below 32767"));
        // A host that really tries to connect turns the general line into a refusal that names the
        // same limit.
        const loopback::HostPeer host(32767);
        QVERIFY(bridge.waitStatus(QStringLiteral("Host refused: Port must be below 32767")));
        bridge.type("txtPort", QString::number(port));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), listening(port));
    }

    // Just below the last port a host can be taken: the line says where it listens.
    void listeningLineJustBelowTheLastPortSaysWhereItListens() {
        REQUIRE_FIXED_PORTS(32766);
        BridgeWindow bridge;
        // The bad text serves to put a failure line up, since a listening line needs one to
        // replace.
        bridge.type("txtPort", QStringLiteral("14x0"));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), QStringLiteral("Plotwell Port takes a port from 1 to 32766"));
        bridge.type("txtPort", QStringLiteral("32766"));
        bridge.click("cmdApply");
        if (bridge.status().startsWith(QLatin1String("Cannot listen"))) {
            OWN_ENTRY_SKIP("another program took port 32766 meanwhile");
        }
        QCOMPARE(bridge.status(), QStringLiteral("Listening on 127.0.0.1:32766"));
        // 32766 is the highest port that is still below 32767, so here the host has to get
        // through.
        QVERIFY(bridge.connectHost(32766));
    }

    // A line that says what now holds stands only in place of a failure line about it.
    void successLineOnlyReplacesItsFailureLine() {
        BridgeWindow bridge(ownPluginPort());
        bridge.click("cmdApply");
        // Nothing had failed, so the successful Apply has no line to replace and the status stays
        // empty.
        QCOMPARE(bridge.status(), QString());

        // Another cause: the listener was never the trouble.
        bridge.settings.writeFile("[Settings]\n" + portLine(bridge.hostPort()) + "unoPort=40000\n");
        bridge.click("cmdGetDefaults");
        const QString stored =
            QStringLiteral("Stored unoPort 40000 not usable; later keys not read");
        QCOMPARE(bridge.status(), stored);
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), stored);

        // Another text since: the failure line is gone already.
        bridge.type("txtPort", QStringLiteral("abc"));
        bridge.click("cmdApply");
        // The outcome of this command overwrites the field's failure line. The good Apply that
        // follows then finds no failure of its own and must leave the text alone.
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno disconnected.")));
        bridge.type("txtPort", QString::number(bridge.hostPort()));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), QStringLiteral("SDRuno disconnected."));
    }

    // The line names the key that stopped the load, and gives way once the store
    // loads, or is saved so that it loads, without a failure.
    void storedSettingFailureGivesWay_data() {
        // The columns are the stored line that fails, the status after the first load, the button
        // clicked next and the status at the end. Where the two statuses are equal, the failure
        // has to outlive the button.
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        const QString port = QStringLiteral("Stored Port 40000 not usable; later keys not read");
        const QString plugin =
            QStringLiteral("Stored unoPort 99999 not usable; later keys not read");
        QTest::newRow("Get Defaults of the mended store")
            << QByteArray("unoPort=99999\n") << plugin << "cmdGetDefaults"
            << "Settings loaded";
        QTest::newRow("Save Defaults over the failing key")
            << QByteArray("useDBm=maybe\n") << "Stored useDBm maybe not usable; later keys not read"
            << "cmdSave"
            << "Settings saved";
        // Set against the row above: a save writes useDBm, so the bad value is gone from the
        // store, but it leaves unoPort as it was and the next load would fail again.
        QTest::newRow("Save Defaults, which never writes the failing key")
            << QByteArray("unoPort=99999\n") << plugin << "cmdSave" << plugin;
        QTest::newRow("Get Defaults, still failing")
            << QByteArray("Port=40000\n") << port << "cmdGetDefaults" << port;
    }

    void storedSettingFailureGivesWay() {
        QFETCH(QByteArray, failing);
        QFETCH(QString, failure);
        QFETCH(QString, button);
        QFETCH(QString, status);
        BridgeWindow bridge;
        const QByteArray own = "[Settings]\n" + portLine(bridge.hostPort());
        // A failing Port line takes the place of the sound one, so the key does not stand twice in
        // the section. Other failing keys follow the sound Port line.
        bridge.settings.writeFile(failing.startsWith("Port=") ? "[Settings]\n" + failing
                                                              : own + failing);
        bridge.click("cmdGetDefaults");
        QCOMPARE(bridge.status(), failure);
        // Mends the store only for the row that expects a clean load. The save rows keep the bad
        // line, because what the save makes of it is the point.
        if (button == QLatin1String("cmdGetDefaults") && status != failure) {
            bridge.settings.writeFile(own);
        }
        // The listener stays where it was: Get Defaults leaves it alone.
        bridge.type("txtPort", QString::number(bridge.hostPort()));
        bridge.click(button.toLatin1().constData());
        QCOMPARE(bridge.status(), status);
    }

    // Reads give their defaults, as from an empty store, and the store stays as it is.
    void unreadableStoreIsNamedAndReadAsEmpty_data() { addUnreadableKinds(); }

    void unreadableStoreIsNamedAndReadAsEmpty() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        REQUIRE_MAKEABLE(kind);
        // Both values differ from the defaults, 0 and 3000, so the checks after the failed read
        // can tell values that were reset from values that were merely left.
        BridgeWindow bridge("Loss=2\nBW=500\n");
        const quint16 port = bridge.hostPort();
        QVERIFY(makeUnreadable(bridge.settings, kind));
        // Taken after the obstacle is made and before any click, so that the load and the save
        // both have to leave it standing.
        const QString before = standing(bridge.settings);
        bridge.click("cmdGetDefaults");
        QCOMPARE(bridge.status(), status);
        QCOMPARE(bridge.state().HostPort, 1377);
        QCOMPARE(bridge.state().Bandwidth, 3000.0);
        QCOMPARE(bridge.state().AntLoss, 0.0);
        // The leading blank stands where a minus sign would be.
        QCOMPARE(bridge.field("txtPort")->text(), QStringLiteral(" 1377"));
        // HostPort already reads 1377, yet the listener still answers on its earlier port: loading
        // does not move it.
        QVERIFY(bridge.connectHost(port));

        // Puts the port in use back into the field in place of 1377, so that saving has no reason
        // to move the listener.
        bridge.type("txtPort", QString::number(port));
        bridge.click("cmdSave");
        QCOMPARE(bridge.status(), QStringLiteral("Settings not saved: see the log"));
        QCOMPARE(standing(bridge.settings), before);
        bridge.click("cmdGetDefaults");
        QCOMPARE(bridge.status(), status);

        // The obstacle has to go before an ordinary file can be written at the same path.
        bridge.settings.removeFile();
        bridge.settings.writeFile("[Settings]\n" + portLine(port));
        bridge.click("cmdGetDefaults");
        QCOMPARE(bridge.status(), QStringLiteral("Settings loaded"));
    }

    void refusedSaveGivesWayOnceSaved_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder in place of the file") << "folder";
        QTest::newRow("file in place of its folder") << "file at the folder";
        QTest::newRow("read-only file") << "read-only file";
    }

    void refusedSaveGivesWayOnceSaved() {
        QFETCH(QString, kind);
        REQUIRE_MAKEABLE(kind);
        BridgeWindow bridge;
        // makeUnreadable has no branch for this kind and would take the read permission away too,
        // so it is set up apart.
        if (kind == QLatin1String("read-only file")) {
            QVERIFY(bridge.settings.makeReadOnly());
        } else {
            QVERIFY(makeUnreadable(bridge.settings, kind));
        }
        bridge.click("cmdSave");
        QCOMPARE(bridge.status(), QStringLiteral("Settings not saved: see the log"));
        if (kind == QLatin1String("read-only file")) {
            // Gives back the right to write and keeps the file, so the second save must work on a
            // file that already exists.
            QVERIFY(QFile::setPermissions(bridge.settings.filePath(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        } else {
            bridge.settings.removeFile();
        }
        bridge.click("cmdSave");
        QCOMPARE(bridge.status(), QStringLiteral("Settings saved"));
    }

    // Start-up goes on as with an empty store: the default port and bandwidth.
    void unreadableStoreAtStartUp_data() { addUnreadableKinds(); }

    void unreadableStoreAtStartUp() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        REQUIRE_MAKEABLE(kind);
        // The failed read leaves the default port, and the listener opens on it at start-up, so
        // 1377 itself has to be free.
        REQUIRE_FIXED_PORTS(1377);
        // The obstacle is made while the window is being built, ahead of its first read of the
        // store. A QVERIFY that fails in the lambda leaves only the lambda, but still marks the
        // test as failed.
        BridgeWindow bridge(
            [&](const TempSettings& settings) { QVERIFY(makeUnreadable(settings, kind)); });
        QCOMPARE(bridge.status(), status);
        QCOMPARE(bridge.state().HostPort, 1377);
        QCOMPARE(bridge.state().Bandwidth, 3000.0);
        QVERIFY(bridge.connectHost(1377));
    }

    // Every line that says what failed or what holds again shows whole, with the
    // widest texts it is filled with.
    void everyFailureAndSuccessLineFitsWhole() {
        // Four groups of three digits make the longest dotted address, and -32768 has a sign on
        // top of five digits.
        const QString address = QStringLiteral("255.255.255.255");
        const QStringList lines{
            filled(status_text::kCannotListen, address, QStringLiteral("-32768")),
            filled(status_text::kListening, address, QStringLiteral("32766")),
            filled(status_text::kStoredNotUsable, QStringLiteral("unoPort"),
                   QStringLiteral("-99999")),
            filled(status_text::kStoredNotUsable, QStringLiteral("useDBm"),
                   QStringLiteral("maybe")),
            filled(status_text::kHostRefused),
            filled(status_text::kNoHostCanConnect),
            filled(status_text::kStoreNotRead, QStringLiteral("Tolvane.conf"),
                   QStringLiteral("is not a regular file")),
            filled(status_text::kStoreNotSaved),
            filled(status_text::kPluginPortNotTaken, QStringLiteral("SDRUno Plugin Port")),
            filled(status_text::kListenerPortNotTaken, QStringLiteral("Plotwell Port")),
            filled(status_text::kSettingsLoaded),
            filled(status_text::kSettingsSaved),
        };
        VeskForm form;
        auto* label = form.findChild<QLabel*>(QStringLiteral("LBLstatus"));
        for (const QString& line : lines) {
            // contentsRect() leaves out the frame, so the text is held against the room it really
            // has. The message names the line that is too wide.
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(),
                     qPrintable(line));
        }
    }
};

// The class is defined in a source file, so its moc output is included after it; without that the
// meta-object would be missing at link time.
OWN_ENTRY_QTEST_MAIN(FailureLinesTest)
#include "failure_lines_test.moc"
