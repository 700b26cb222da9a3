#include "support/bridge_window.h"
#include "support/dbm_readings.h"
#include "support/host_stream.h"
#include "support/plugin_thread.h"

#include <QtTest>

#include <chrono>
#include <string>
#include <vector>

using loopback::PluginPeer;

namespace {

const QByteArray kEnd("^^3001\xFF");

QByteArray sample(const char* valueText) {
    return QByteArray("#0") + valueText + '\xFF' + kEnd;
}

// Whether the label looks as a plain label of the same size, font and colours
// showing the same characters does: tags stay visible, nothing turns bold.
bool rendersAsPlainText(QLabel& label) {
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setText(label.text());
    plain.setFont(label.font());
    plain.setPalette(label.palette());
    plain.setAlignment(label.alignment());
    plain.setFixedSize(label.size());
    // A child's grab carries an alpha channel, a top-level window's does not.
    const auto pixels = [](QWidget& widget) {
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    return pixels(label) == pixels(plain);
}

// Whether the bridge has started no connection to the plug-in by the end of the event
// loop's next turn: a retry that falls due runs there.
[[nodiscard]] bool noAttemptByNextTurn(PluginPeer& plugin) {
    return loopback::waitNextTurn() && plugin.attemptsBeforeNow() == 0;
}

constexpr std::chrono::hours kLongAfter(2);
constexpr int kBurstWaitMs = 30000;
constexpr qsizetype kKiB = 1024;
// Sent after a burst until its sample and end marker come: then the bridge has taken
// all before it.
const std::string kLastReading = "-77.5";
// Sent alone before a burst: a link is taken as line-ended once an arrival has ended a
// line, and only then are the burst's readings told apart wherever an arrival ends.
const std::string kFirstReading = "-66.5";

QByteArray line(const std::string& reading, const char* end = "\n") {
    return QByteArray::fromStdString(reading) + end;
}

// The readings one after the other, round again until there are `bytes` of them.
QByteArray readingLines(qsizetype bytes, const char* end = "\n") {
    QByteArray lines;
    for (std::size_t i = 0; lines.size() < bytes; ++i) {
        lines += line(kDbmReadings[i % kDbmReadings.size()], end);
    }
    return lines;
}

// `count` writes of one reading each.
QByteArrayList oneReadingAWrite(std::size_t count) {
    QByteArrayList writes;
    for (std::size_t i = 0; i < count; ++i) {
        writes.push_back(line(kDbmReadings[i % kDbmReadings.size()]));
    }
    return writes;
}

std::vector<std::string> burstSamples() {
    std::vector<std::string> samples = kDbmReadings;
    samples.push_back(kLastReading);
    return samples;
}

}  // namespace

class ReceiverLinkTest : public QObject {
    Q_OBJECT

private slots:
    // A plug-in that restarts comes back by itself, in the mode the host asked for;
    // once back, the link is not reopened again.
    void retryBringsARestartedPluginBackInPushMode() {
        BridgeWindow bridge(ownPluginPort() + "unoRetry=1\n");
        auto plugin = std::make_unique<PluginPeer>(bridge.unoPort());
        auto host = bridge.pushingHost(*plugin);
        QVERIFY(host);
        plugin->send("-130");
        COMPARE_RECEIVED(*host, sample(" 2.41545893719807"));
        plugin.reset();
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        PluginPeer restarted(bridge.unoPort());
        QVERIFY(restarted.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        QCOMPARE(bridge.state().PollMode, 0);
        QCOMPARE(bridge.state().LastReading, std::string("-130"));
        bridge.form->advanceReceiverRetry(kLongAfter);
        QVERIFY(noAttemptByNextTurn(restarted));
        restarted.send("-140");
        COMPARE_RECEIVED(*host, sample(" .241545893719807"));
    }

    // Test before the plug-in listens: the failed attempt is tried again.
    void retryBringsALatePluginWithoutAClick() {
        BridgeWindow bridge(ownPluginPort() + "unoRetry=1\n");
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        PluginPeer late(bridge.unoPort());
        QVERIFY(late.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
    }

    void retryWaitsOnlyForAWholeNumberOfSecondsUpToAnHour_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("absent") << QByteArray() << 0;
        QTest::newRow("zero") << QByteArray("unoRetry=0\n") << 0;
        QTest::newRow("empty") << QByteArray("unoRetry=\n") << 0;
        QTest::newRow("letters") << QByteArray("unoRetry=soon\n") << 0;
        QTest::newRow("fraction") << QByteArray("unoRetry=1.5\n") << 0;
        QTest::newRow("negative") << QByteArray("unoRetry=-5\n") << 0;
        QTest::newRow("past an hour") << QByteArray("unoRetry=3601\n") << 0;
        QTest::newRow("an hour") << QByteArray("unoRetry=3600\n") << 3600;
        QTest::newRow("blanks around") << QByteArray("unoRetry=\" 60 \"\n") << 60;
    }

    // The link comes back once the stored number of seconds has passed, not a second
    // before; with none usable it never comes back.
    void retryWaitsOnlyForAWholeNumberOfSecondsUpToAnHour() {
        QFETCH(QByteArray, stored);
        QFETCH(int, seconds);
        BridgeWindow bridge(ownPluginPort() + stored);
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        PluginPeer plugin(bridge.unoPort());
        if (seconds == 0) {
            bridge.form->advanceReceiverRetry(kLongAfter);
            QVERIFY(noAttemptByNextTurn(plugin));
            return;
        }
        bridge.form->advanceReceiverRetry(std::chrono::seconds(seconds - 1));
        QVERIFY(noAttemptByNextTurn(plugin));
        bridge.form->advanceReceiverRetry(std::chrono::seconds(seconds));
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
    }

    // A link that Test brings back before its retry falls due is not reopened by it.
    void linkBackByTestDropsTheWaitingRetry() {
        BridgeWindow bridge(ownPluginPort() + "unoRetry=1\n");
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        PluginPeer plugin(bridge.unoPort());
        bridge.click("cmdTest");
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        bridge.form->advanceReceiverRetry(kLongAfter);
        QVERIFY(noAttemptByNextTurn(plugin));
    }

    // Get Defaults that finds no usable retry drops the one that waits; one that finds
    // a usable one leaves it waiting.
    void getDefaultsTakesTheRetryAsStoredNow_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("retried");
        QTest::newRow("zero") << QByteArray("unoRetry=0\n") << false;
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("still one second") << QByteArray("unoRetry=1\n") << true;
    }

    void getDefaultsTakesTheRetryAsStoredNow() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, retried);
        BridgeWindow bridge(ownPluginPort() + "unoRetry=1\n");
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        PluginPeer plugin(bridge.unoPort());
        bridge.settings.writeFile("[Settings]\nPort=" + QByteArray::number(bridge.hostPort()) +
                                  "\nunoPort=" + QByteArray::number(bridge.unoPort()) + '\n' +
                                  stored);
        bridge.click("cmdGetDefaults");
        bridge.form->advanceReceiverRetry(kLongAfter);
        if (!retried) {
            QVERIFY(noAttemptByNextTurn(plugin));
            return;
        }
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
    }

    // A retry that cannot connect is tried again later, whether the attempt fails
    // at once (no address) or later (nothing listens).
    void failedRetryIsTriedAgain() {
        BridgeWindow bridge(ownPluginPort() + "unoRetry=1\n");
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        bridge.statusLine()->clear();
        bridge.form->advanceReceiverRetry(std::chrono::seconds(1));
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));

        bridge.type("txtUnoAddress", QString());
        bridge.click("cmdApply");
        bridge.form->advanceReceiverRetry(std::chrono::seconds(1));
        // The retry has run, and found no address to connect to.
        QVERIFY(loopback::waitNextTurn());

        PluginPeer late(bridge.unoPort());
        bridge.type("txtUnoAddress", QStringLiteral("127.0.0.1"));
        bridge.click("cmdApply");
        bridge.form->advanceReceiverRetry(std::chrono::seconds(1));
        QVERIFY(late.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
    }

    // What the operator ends stays ended: a waiting retry is dropped by Disconnect,
    // and a later Test and close by the plug-in start retrying again.
    void disconnectEndsTheRetriesToo() {
        BridgeWindow bridge(ownPluginPort() + "unoRetry=1\n");
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.linkedHost(plugin);
        QVERIFY(host);
        plugin.close();
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        bridge.click("cmdDisconnect");
        bridge.form->advanceReceiverRetry(kLongAfter);
        QVERIFY(noAttemptByNextTurn(plugin));
        bridge.click("cmdTest");
        QVERIFY(plugin.waitConnected());
        plugin.close();
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        bridge.form->advanceReceiverRetry(std::chrono::seconds(1));
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
    }

    // A second attempt while the first is still connecting replaces it: the link
    // ends up, and readings flow.
    void twoAttemptsInARowEndWithTheLinkUp_data() {
        QTest::addColumn<bool>("byHost");
        QTest::newRow("INIT twice in one delivery") << true;
        QTest::newRow("Test clicked twice quickly") << false;
    }

    void twoAttemptsInARowEndWithTheLinkUp() {
        QFETCH(bool, byHost);
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.readyHost();
        QVERIFY(host);
        if (byHost) {
            host->send("INIT\xFFINIT\xFF");
        } else {
            bridge.click("cmdTest");
            bridge.click("cmdTest");
        }
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        host->command("PUSH");
        QVERIFY(bridge.waitStatus("Push Request Received"));
        for (const char* reading : {"-90", "-91"}) {
            plugin.send(reading);
            COMPARE_RECEIVED(*host, sample(reading));
        }
    }

    void oneReadingTravelsFromPluginToHostInPushMode() {
        BridgeWindow bridge{ownPluginPort()};
        PluginPeer plugin(bridge.unoPort());
        loopback::HostPeer host(bridge.hostPort());
        QVERIFY(host.waitConnected());
        QVERIFY(bridge.waitStatus("Connected"));
        host.command("STAT");
        COMPARE_RECEIVED(host, QByteArray("^^1001\xFF"));
        host.command("GETC");
        COMPARE_RECEIVED(host, QByteArray("^^20131\xFF"));
        host.command("INIT");
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        QCOMPARE(bridge.state().PollMode, 1);
        host.command("PUSH");
        QVERIFY(bridge.waitStatus("Push Request Received"));
        plugin.send("-130");
        COMPARE_RECEIVED(host, sample(" 2.41545893719807"));
        QCOMPARE(bridge.status(), QStringLiteral(" 2.41545893719807"));
        QCOMPARE(bridge.state().LastReading, std::string("-130"));
    }

    void pollModeAnswersEachGetdWithTheLatestReading() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.readyHost();
        QVERIFY(host);
        host->command("GETD");
        host->command("INIT");
        QVERIFY(plugin.waitConnected());
        plugin.send("-95.5 dBm");
        QVERIFY(loopback::waitFor([&] { return !bridge.state().LastReading.empty(); }));
        plugin.send("-96");
        QVERIFY(loopback::waitFor([&] { return bridge.state().LastReading == "-96"; }));
        host->command("GETD");
        host->command("GETD");
        // The first GETD and the readings sent nothing: the replies come first.
        COMPARE_RECEIVED(*host, sample("-96") + sample("-96"));
    }

    void readingsBeforeStatShowOnTheStatusLineOnly() {
        BridgeWindow bridge{ownPluginPort()};
        PluginPeer plugin(bridge.unoPort());
        bridge.click("cmdTest");
        QCOMPARE(bridge.status(), QStringLiteral("Attempting Test"));
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        plugin.send("-97.25 dBm <b>x</b>");
        QVERIFY(bridge.waitStatus("-97.25 dBm <b>x</b>"));
        QLabel* statusLine = bridge.statusLine();
        QCOMPARE(statusLine->textFormat(), Qt::PlainText);
        QVERIFY(rendersAsPlainText(*statusLine));
        QVERIFY(bridge.state().LastReading.empty());
    }

    // The plug-in's bytes are characters one for one, Latin-1 past ASCII.
    void pluginTextShowsEachByteAsItsCharacter() {
        BridgeWindow bridge{ownPluginPort()};
        PluginPeer plugin(bridge.unoPort());
        bridge.click("cmdTest");
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        plugin.send("-97 caf\xE9 \xB0");
        QVERIFY(bridge.waitStatus(QStringLiteral("-97 caf\u00E9 \u00B0")));
    }

    void pluginClosingKeepsTheLastReadingForPolls() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.linkedHost(plugin);
        QVERIFY(host);
        QVERIFY(plugin.waitConnected());
        plugin.send("-88");
        QVERIFY(loopback::waitFor([&] { return bridge.state().LastReading == "-88"; }));
        plugin.close();
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        host->command("GETD");
        COMPARE_RECEIVED(*host, sample("-88"));
    }

    void testWithoutAPluginEndsDisconnected() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.click("cmdTest");
        QCOMPARE(bridge.status(), QStringLiteral("Attempting Test"));
        QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        QCOMPARE(bridge.state().PollMode, 1);
    }

    void testWhileConnectedReconnectsInPollMode() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        plugin.send("-70");
        COMPARE_RECEIVED(*host, sample("-70"));
        bridge.click("cmdTest");
        QCOMPARE(bridge.state().PollMode, 1);
        QVERIFY(bridge.state().LastReading.empty());
        QVERIFY(plugin.waitClosed());
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
    }

    // Readings spaced as a plug-in sends them, each once the sample of the one before
    // has come, whether or not a line end closes it.
    void spacedReadingsEachGiveTheirOwnSample_data() {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("no line end") << QByteArray();
        QTest::newRow("line feed") << QByteArray("\n");
    }

    void spacedReadingsEachGiveTheirOwnSample() {
        QFETCH(QByteArray, end);
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        for (const std::string& reading : kDbmReadings) {
            plugin.send(QByteArray::fromStdString(reading) + end);
            COMPARE_RECEIVED(*host, sample(reading.c_str()));
        }
    }

    // Arrivals as plug-ins and the networks between send them, one write at a time:
    // spaced (each taken before the next is written) or back to back after the first
    // (readings in one arrival count as one). In push mode the
    // host gets a sample of each reading sent, and nothing else; then, and in poll
    // mode, a GETD gives the reading stored last.
    void arrivalsGiveSamplesOfTheReadingsSent_data() {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<QByteArrayList>("samples");
        QTest::addColumn<QByteArray>("stored");
        const auto row = [](const char* name, const QByteArrayList& writes, bool spaced,
                            const QByteArrayList& samples, const QByteArray& stored,
                            bool closeAfter = false) {
            QTest::newRow(name) << writes << spaced << closeAfter << samples << stored;
        };
        // A line-ended link: every split of a reading in two and three pieces.
        const std::vector<std::pair<QByteArray, QByteArray>> lineEnded{
            {"-95.5\n", "-95.5"}, {"-101.25\r\n", "-101.25"}, {"-87\n", "-87"}};
        for (const auto& [reading, value] : lineEnded) {
            for (qsizetype first = 1; first < reading.size(); ++first) {
                for (qsizetype second = first; second < reading.size(); ++second) {
                    QByteArrayList writes{"-1\n", reading.left(first)};
                    if (second > first) {
                        writes += reading.mid(first, second - first);
                    }
                    writes += reading.mid(second);
                    for (const bool spaced : {true, false}) {
                        QTest::addRow("%s cut at %lld, %lld, %s",
                                      reading.toPercentEncoding().data(),
                                      static_cast<long long>(first), static_cast<long long>(second),
                                      spaced ? "spaced" : "back to back")
                            << writes << spaced << false << QByteArrayList{"-1", value} << value;
                    }
                }
            }
        }
        QByteArrayList bytes{"-1\n"};
        for (const char byte : QByteArray("-95.5\n-101.25\r\n-87\r")) {
            bytes += QByteArray(1, byte);
        }
        row("byte by byte", bytes, true, {"-1", "-95.5", "-101.25", "-87"}, "-87");
        row("one reading a write, no line end", {"-95.5", "-96"}, true, {"-95.5", "-96"}, "-96");
        row("line end first", {"\n-140", "\n-150", "\n-160"}, true, {"-140", "-150", "-160"},
            "-160");
        row("a rest after a line end, then a reading with CR LF", {"-5.5\n6", "5.5\r\n"}, true,
            {"-5.5", " 5.5"}, " 5.5");
        row("two readings in one write, then one with a line end", {"-95.5\n-96.0", "-5.5\n"}, true,
            {"-95.5", "-5.5"}, "-5.5");
        row("two readings in one write, then one without", {"-95.5\n-96.0", "-50"}, true,
            {"-95.5", "-50"}, "-50");
        row("lone CR", {"-95.5\r", "-9", "6\r", "-97\r-98\r"}, true, {"-95.5", "-96", "-97"},
            "-97");
        row("lone CR back to back", {"-95.5\r", "-9", "6\r"}, false, {"-95.5", "-96"}, "-96");
        row("CR LF", {"-95.5\r\n", "-96\r", "\n"}, true, {"-95.5", "-96"}, "-96");
        row("readings with a unit", {"-95.5 dBm\n", "-96.25 dBm\n"}, true, {"-95.5", "-96.25"},
            "-96.25");
        row("a long reading alone", {"-95.5 " + QByteArray(5000, 'x')}, true, {"-95.5"}, "-95.5");
        row("an overlong line on a line-ended link, then readings",
            {"-1\n", QByteArray(5000, '7'), "7\n-60\n", "-61\n"}, true, {"-1", "-60", "-61"},
            "-61");
        row("closes after its last reading, no line end", {"-95.5", "-96"}, true, {"-95.5", "-96"},
            "-96", true);
        row("closes after its last reading, line end first", {"\n-140", "\n-150"}, true,
            {"-140", "-150"}, "-150", true);
        row("closes after its last reading, line-ended", {"-1\n", "-95.5\n"}, true, {"-1", "-95.5"},
            "-95.5", true);
    }

    void arrivalsGiveSamplesOfTheReadingsSent() {
        QFETCH(QByteArrayList, writes);
        QFETCH(bool, spaced);
        QFETCH(bool, closeAfter);
        QFETCH(QByteArrayList, samples);
        QFETCH(QByteArray, stored);
        for (const bool push : {true, false}) {
            if (!push && !spaced) {
                continue;  // only the samples tell when a back-to-back row has been taken
            }
            BridgeWindow bridge{ownPluginPort()};
            bridge.useDbm(true);
            PluginPeer plugin(bridge.unoPort());
            auto host = push ? bridge.pushingHost(plugin) : bridge.linkedHost(plugin);
            for (qsizetype i = 0; i < writes.size(); ++i) {
                if (closeAfter && i + 1 == writes.size()) {
                    plugin.send(writes[i]);
                    plugin.close();
                    QVERIFY(bridge.waitStatus("SDRuno disconnected."));
                } else if (spaced || i == 0) {
                    QVERIFY(bridge.sendAlone(plugin.connection(), writes[i]));
                } else {
                    plugin.send(writes[i]);
                }
            }
            if (push) {
                QByteArray pushed;
                for (const QByteArray& value : samples) {
                    pushed += sample(value.constData());
                }
                QCOMPARE(host->take(pushed.size()), pushed);
            }
            host->command("GETD");
            COMPARE_RECEIVED(*host, sample(stored.constData()));
            QCOMPARE(host->rest(), QByteArray());
        }
    }

    // More waits on the link than one arrival takes, however it came: the host gets
    // only samples of readings that were sent, each with its end marker.
    void burstsOfReadingsGiveOnlyReadingsThatWereSent_data() {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<int>("everyUs");
        QTest::addColumn<int>("lastingMs");
        QTest::addColumn<bool>("windowBlocked");
        QTest::newRow("one write of 10 KB")
            << QByteArrayList{readingLines(10 * kKiB)} << 0 << 0 << false;
        QTest::newRow("one write of 100 KB")
            << QByteArrayList{readingLines(100 * kKiB)} << 0 << 0 << false;
        QTest::newRow("one write of 1 MB")
            << QByteArrayList{readingLines(1024 * kKiB)} << 0 << 0 << false;
        QTest::newRow("one write of 1 MB, CR LF")
            << QByteArrayList{readingLines(1024 * kKiB, "\r\n")} << 0 << 0 << false;
        QTest::newRow("one write of 1 MB, lone CR")
            << QByteArrayList{readingLines(1024 * kKiB, "\r")} << 0 << 0 << false;
        QTest::newRow("one a write, back to back for 3 s")
            << oneReadingAWrite(kDbmReadings.size()) << 0 << 3000 << false;
        QTest::newRow("1,000 a second for 3 s while the window is blocked")
            << oneReadingAWrite(3000) << 1000 << 0 << true;
    }

    void burstsOfReadingsGiveOnlyReadingsThatWereSent() {
        QFETCH(QByteArrayList, writes);
        QFETCH(int, everyUs);
        QFETCH(int, lastingMs);
        QFETCH(bool, windowBlocked);
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginThread plugin(bridge.unoPort());
        QVERIFY(plugin.listening());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        QVERIFY(bridge.waitStatus("Push Request Received"));
        plugin.send({{line(kFirstReading)}});
        COMPARE_RECEIVED(*host, sample(kFirstReading.c_str()));
        plugin.send(
            {writes, std::chrono::microseconds(everyUs), std::chrono::milliseconds(lastingMs)});
        if (windowBlocked) {
            QVERIFY(plugin.waitWrittenBlocked());
        }
        using Kind = HostStream::Kind;
        HostStream received(burstSamples());
        const bool lastCame = loopback::waitFor(
            [&] {
                received.feed(host->rest().toStdString());
                if (received.samplesOf(kLastReading) > 0) {
                    return received.count(Kind::EndMarker) == received.count(Kind::Sample);
                }
                if (plugin.idle()) {
                    plugin.send({{line(kLastReading)}});
                }
                return false;
            },
            kBurstWaitMs);
        QVERIFY2(lastCame, received.summary().c_str());
        QVERIFY2(received.sound(), received.summary().c_str());
        QVERIFY2(received.count(Kind::Sample) > received.samplesOf(kLastReading),
                 received.summary().c_str());
    }

    void garbageAndHugeArrivalsNeverBreakTheBridge() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i) {
            garbage.append(static_cast<char>((i * 7919) % 256));
        }
        plugin.send(garbage);
        plugin.send(QByteArray(qsizetype{100} * 1024, '7'));
        // A reading that meets the end of the flood goes with it; one sent once the
        // bridge has taken the flood arrives on its own, and is taken.
        const auto lastReading = [&] {
            return QByteArray::fromStdString(bridge.state().LastReading);
        };
        int tries = 0;
        do {
            plugin.send("-60\n");
        } while (!loopback::waitFor([&] { return lastReading() == "-60\n"; }, 2000) &&
                 ++tries < 15);
        QCOMPARE(lastReading(), QByteArray("-60\n"));
        QByteArray out;
        QVERIFY(loopback::waitFor([&] {
            out += host->rest();
            return out.endsWith(sample("-60"));
        }));
        // Every sample the flood produced is a whole, well-formed pair.
        for (const QByteArray& frame : out.split('\xFF')) {
            QVERIFY(frame.isEmpty() || frame.startsWith("#0") || frame == "^^3001");
        }
        QCOMPARE(out.count("#0"), out.count("^^3001"));
        QCOMPARE(bridge.status(), QStringLiteral("-60"));
    }
};

QTEST_MAIN(ReceiverLinkTest)
#include "receiver_link_test.moc"
