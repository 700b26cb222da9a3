// Every event the bridge handles, made to wait at every place where a handler
// yields, over real sockets and widgets; then the bridge's invariants.
#include "support/bridge_window.h"

#include <QAbstractButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

using loopback::HostPeer;
using loopback::PluginPeer;

namespace {

enum class Event {
    NewHost,
    HostStorm,
    HostCloses,
    Stat,
    Getc,
    Getd,
    Init,
    Poll,
    Push,
    Reading,
    PluginCloses,
    Apply,
    Save,
    GetDefaults,
    Disconnect,
    Test,
    RetryTimer,
};

struct EventKind {
    Event event;
    const char* name;              // for a host command, its code
    const char* button = nullptr;  // for a click, the button's object name
};

const std::array<EventKind, 17> kEvents{{
    {Event::NewHost, "new host"},
    {Event::HostStorm, "host storm"},
    {Event::HostCloses, "host closes"},
    {Event::Stat, "STAT"},
    {Event::Getc, "GETC"},
    {Event::Getd, "GETD"},
    {Event::Init, "INIT"},
    {Event::Poll, "POLL"},
    {Event::Push, "PUSH"},
    {Event::Reading, "reading"},
    {Event::PluginCloses, "plug-in closes"},
    {Event::Apply, "Apply", "cmdApply"},
    {Event::Save, "Save Defaults", "cmdSave"},
    {Event::GetDefaults, "Get Defaults", "cmdGetDefaults"},
    {Event::Disconnect, "Disconnect", "cmdDisconnect"},
    {Event::Test, "Test", "cmdTest"},
    {Event::RetryTimer, "receiver retry"},
}};

// Each yield, with the event whose handler reaches it; the test itself sends the
// text message.
struct YieldKind {
    YieldPoint where;
    const char* name;
    std::optional<Event> trigger;
};

const std::array<YieldKind, 6> kYields{{
    {YieldPoint::AcceptHost, "AcceptHost", Event::NewHost},
    {YieldPoint::EndHostConnection, "EndHostConnection", Event::HostCloses},
    {YieldPoint::StatusReply, "STAT reply", Event::Stat},
    {YieldPoint::ChannelReply, "GETC reply", Event::Getc},
    {YieldPoint::SampleSend, "sample", Event::Reading},
    {YieldPoint::TextMessage, "text message", std::nullopt},
}};

// Events whose own handler yields, nested inside the yield they met.
const std::vector<Event> kYieldingEvents = {Event::HostCloses, Event::Stat, Event::Getc,
                                            Event::Getd, Event::Reading};

const EventKind& kindOf(Event event) {
    return *std::find_if(kEvents.begin(), kEvents.end(),
                         [&](const EventKind& kind) { return kind.event == event; });
}

const char* nameOf(Event event) {
    return kindOf(event).name;
}

const YieldKind& kindOf(YieldPoint where) {
    return *std::find_if(kYields.begin(), kYields.end(),
                         [&](const YieldKind& kind) { return kind.where == where; });
}

// Whether the event's handler runs nested at that yield: a socket's own data never
// arrives nested in its own handler, and a host let go at a yield raises nothing more.
bool nestsAt(YieldPoint where, Event event) {
    const bool inHostCommands =
        where == YieldPoint::StatusReply || where == YieldPoint::ChannelReply;
    switch (event) {
        case Event::HostCloses:
            return inHostCommands || where == YieldPoint::SampleSend ||
                   where == YieldPoint::TextMessage;
        case Event::Stat:
        case Event::Getc:
            return where == YieldPoint::SampleSend || where == YieldPoint::TextMessage;
        case Event::Getd:
            // A sample made during a sample's yield waits for that pair's end marker.
            return where == YieldPoint::TextMessage;
        case Event::Reading:
            return inHostCommands || where == YieldPoint::TextMessage;
        default:
            return false;
    }
}

// The yield that the event's own handler reaches; GETD's is its sample's.
YieldPoint yieldOf(Event event) {
    if (event == Event::Getd) {
        return YieldPoint::SampleSend;
    }
    return std::find_if(kYields.begin(), kYields.end(),
                        [&](const YieldKind& kind) { return kind.trigger == event; })
        ->where;
}

/// What the first host and the status line show once one event has met one yield.
struct Expected {
    QString status;
    Boolean16 hostReady;
    std::int32_t pollMode;
    int statusReplies;
    int channelReplies;
    int samples;
    /// False where the first host is let go, so that replies may be cut short.
    bool firstHostStays;
};

int oneIf(bool condition) {
    return condition ? 1 : 0;
}

bool hostGoneAt(YieldPoint where) {
    return where == YieldPoint::AcceptHost || where == YieldPoint::EndHostConnection;
}

Expected expectedAfter(YieldPoint where, Event event) {
    const bool hostConnected = !hostGoneAt(where);
    const QString lastReading = where == YieldPoint::SampleSend ? "-90" : "-100";
    QString statusBefore;
    switch (where) {
        case YieldPoint::AcceptHost:
            statusBefore = "Connection Request Recieved";
            break;
        case YieldPoint::StatusReply:
            statusBefore = "Status Request Received";
            break;
        case YieldPoint::ChannelReply:
            statusBefore = "Channel Request Received";
            break;
        case YieldPoint::SampleSend:
            statusBefore = "-90";
            break;
        default:
            statusBefore = "-100";
            break;
    }
    QString eventStatus;
    QString lateStatus;
    switch (event) {
        case Event::NewHost:
        case Event::HostStorm:
            lateStatus = "Connected";
            break;
        case Event::HostCloses:
            eventStatus = hostConnected ? "Disconnected" : "";
            break;
        case Event::Stat:
            eventStatus = hostConnected ? "Status Request Received" : "";
            break;
        case Event::Getc:
            eventStatus = hostConnected ? "Channel Request Received" : "";
            break;
        case Event::Getd:
            eventStatus = hostConnected ? lastReading : "";
            break;
        case Event::Init:
            lateStatus = hostConnected ? "SDRuno Connected." : "";
            break;
        case Event::Poll:
            eventStatus = "Polling Request Received";
            break;
        case Event::Push:
            eventStatus = "Push Request Received";
            break;
        case Event::Reading:
            eventStatus = hostConnected ? "-90" : "";
            break;
        case Event::PluginCloses:
            eventStatus = "SDRuno disconnected.";
            break;
        case Event::Test:
        case Event::RetryTimer:
            lateStatus = "SDRuno Connected.";
            break;
        default:
            break;
    }
    // A STAT or GETC delivery carries a POLL behind it, which runs only while its
    // connection lives; the host's own commands made at that yield run after it.
    const bool inHostCommands =
        where == YieldPoint::StatusReply || where == YieldPoint::ChannelReply;
    const bool connectionEnds = event == Event::HostCloses || event == Event::Apply ||
                                event == Event::Save || event == Event::Disconnect;
    const bool trailerRuns = inHostCommands && !connectionEnds;
    const bool ownCommand = event == Event::Stat || event == Event::Getc || event == Event::Getd ||
                            event == Event::Init || event == Event::Poll || event == Event::Push;
    QString trailing;
    if (where == YieldPoint::AcceptHost) {
        trailing = "Connected";
    } else if (where == YieldPoint::EndHostConnection) {
        trailing = "Disconnected";
    } else if (trailerRuns) {
        trailing = "Polling Request Received";
    }
    Expected expected;
    if (!lateStatus.isEmpty()) {
        expected.status = lateStatus;
    } else if (inHostCommands && ownCommand) {
        expected.status = eventStatus;
    } else {
        expected.status = !trailing.isEmpty()      ? trailing
                          : !eventStatus.isEmpty() ? eventStatus
                                                   : statusBefore;
    }
    const bool pollAfterTrailer = trailerRuns || event == Event::Test ||
                                  ((event == Event::Init || event == Event::Poll) && hostConnected);
    expected.pollMode = event == Event::Push && hostConnected ? 0 : oneIf(pollAfterTrailer);
    // Only a close by the peer clears readiness, and a STAT whose yield it came in
    // leaves it cleared.
    const bool closedByPeer =
        where == YieldPoint::EndHostConnection || (event == Event::HostCloses && hostConnected);
    expected.hostReady = closedByPeer ? kFalse : kTrue;
    expected.firstHostStays = hostConnected && event != Event::HostCloses &&
                              event != Event::Apply && event != Event::Save &&
                              event != Event::Disconnect;
    expected.statusReplies =
        oneIf(where == YieldPoint::StatusReply) + oneIf(event == Event::Stat && hostConnected);
    expected.channelReplies =
        oneIf(where == YieldPoint::ChannelReply) + oneIf(event == Event::Getc && hostConnected);
    expected.samples = oneIf(where == YieldPoint::SampleSend) +
                       oneIf((event == Event::Getd || event == Event::Reading) && hostConnected);
    return expected;
}

int countFrames(const QList<QByteArray>& frames, const QByteArray& prefix) {
    return static_cast<int>(std::count_if(
        frames.begin(), frames.end(), [&](const QByteArray& f) { return f.startsWith(prefix); }));
}

constexpr int kStormSize = 40;
// Outer handler and its yield, one nested handler and its yield, one more of each.
constexpr int kDeepestFrames = 6;

/// The host's byte stream as frames, terminators dropped.
QList<QByteArray> framesOf(const QByteArray& bytes) {
    QList<QByteArray> frames = bytes.split('\xFF');
    frames.removeLast();
    return frames;
}

/// Whether every sample message is followed by its own end marker before the next;
/// a connection that ended may stop after a sample message.
bool pairsHold(const QList<QByteArray>& frames, bool ended) {
    bool open = false;
    for (const QByteArray& frame : frames) {
        if (frame.startsWith("#0")) {
            if (open) {
                return false;
            }
            open = true;
        } else if (frame == "^^3001") {
            if (!open) {
                return false;
            }
            open = false;
        }
    }
    return !open || ended;
}

/// A bridge in push mode with a ready host and the plug-in linked, with one reading
/// already sent, so that "GETD" has something to send. With `linkDown` the plug-in
/// has closed since, and the bridge waits to try the link again.
class Scene {
public:
    explicit Scene(bool linkDown = false)
        : bridge(ownPluginPort() + "unoRetry=1\n"), m_linkDown(linkDown) {
        bridge.useDbm(true);
        hosts.push_back(bridge.pushingHost(plugin));
        plugin.send("-100");
        hosts.front()->take(static_cast<int>(QByteArray("#0-100\xFF^^3001\xFF").size()));
        received.resize(1);
        if (linkDown) {
            plugin.close();
            bridge.waitStatus("SDRuno disconnected.");
        }
    }

    HostPeer& current() { return *hosts[currentHost]; }

    /// Makes the event ready for the event loop to deliver; it does not run it.
    void make(Event event) {
        switch (event) {
            case Event::NewHost:
                connectHost();
                break;
            case Event::HostStorm:
                for (int i = 0; i < kStormSize; ++i) {
                    connectHost();
                }
                break;
            case Event::HostCloses:
                current().socket().disconnectFromHost();
                break;
            case Event::Stat:
            case Event::Getc:
            case Event::Getd:
            case Event::Init:
            case Event::Poll:
            case Event::Push:
                current().command(nameOf(event));
                break;
            case Event::Reading:
                plugin.send("-90");
                break;
            case Event::PluginCloses:
                plugin.close();
                break;
            case Event::Apply:
            case Event::Save:
            case Event::GetDefaults:
            case Event::Disconnect:
            case Event::Test:
                queueClick(kindOf(event).button);
                break;
            case Event::RetryTimer:
                // The waiting attempt falls due now.
                bridge.form->findChild<QTimer*>(QStringLiteral("unoRetry"))->start(0);
                break;
        }
    }

    /// Starts the handler that yields at `where`.
    void trigger(YieldPoint where) {
        if (where == YieldPoint::TextMessage) {
            bridge.form->SendMsgToPlotwell("abc");
        } else if (where == YieldPoint::SampleSend && m_linkDown) {
            current().command("GETD");
        } else if (where == YieldPoint::StatusReply || where == YieldPoint::ChannelReply) {
            current().send(QByteArray(nameOf(*kindOf(where).trigger)) + "\xFFPOLL\xFF");
        } else {
            make(*kindOf(where).trigger);
        }
    }

    /// Lets everything run out, collecting what each host received.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            loopback::waitFor([] { return false; }, 15);
            collect();
        }
    }

    void collect() {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            received[i] += hosts[i]->socket().readAll();
        }
    }

    BridgeWindow bridge{ownPluginPort()};
    PluginPeer plugin{bridge.unoPort()};
    std::vector<std::unique_ptr<HostPeer>> hosts;
    std::vector<QByteArray> received;
    std::size_t currentHost = 0;

private:
    bool m_linkDown;

    void connectHost() {
        hosts.push_back(std::make_unique<HostPeer>(bridge.hostPort()));
        received.emplace_back();
        hosts.back()->socket().waitForConnected(1000);
    }

    void queueClick(const char* name) {
        auto* button = bridge.form->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }
};

/// Makes each event of the plan wait at the next yield of its place, once.
class YieldPlan {
public:
    struct Step {
        YieldPoint where;
        Event event;
    };

    YieldPlan(Scene& scene, std::vector<Step> steps) : m_scene(scene), m_steps(std::move(steps)) {
        scene.bridge.form->setYieldHook([this](YieldPoint where, int depth) {
            deepest = std::max(deepest, depth);
            if (m_next < m_steps.size() && m_steps[m_next].where == where) {
                stepDepths.push_back(depth);
                m_scene.make(m_steps[m_next++].event);
            }
        });
    }
    ~YieldPlan() { m_scene.bridge.form->setYieldHook(nullptr); }
    YieldPlan(const YieldPlan&) = delete;
    YieldPlan& operator=(const YieldPlan&) = delete;

    bool done() const { return m_next == m_steps.size(); }

    int deepest = 0;
    std::vector<int> stepDepths;

private:
    Scene& m_scene;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

void checkInvariants(Scene& scene, const YieldPlan& plan) {
    VeskForm& form = *scene.bridge.form;
    QVERIFY(form.socketCount() == 1 || form.socketCount() == 2);
    QVERIFY2(plan.deepest <= kDeepestFrames, QByteArray::number(plan.deepest));

    // The host that asked last is the one connected; every other one was let go.
    const std::size_t newest = scene.hosts.size() - 1;
    for (std::size_t i = 0; i + 1 < scene.hosts.size(); ++i) {
        QVERIFY2(scene.hosts[i]->waitClosed(), QByteArray::number(static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < scene.hosts.size(); ++i) {
        const bool ended = scene.hosts[i]->socket().state() != QAbstractSocket::ConnectedState;
        QVERIFY2(pairsHold(framesOf(scene.received[i]), ended),
                 scene.received[i].toHex(' ').constData());
    }
    if (newest > 0) {
        // A host that is new here has asked nothing, so it was sent nothing.
        QCOMPARE(scene.received[newest], QByteArray());
    }
    HostPeer& last = *scene.hosts[newest];
    if (newest > 0 || last.socket().state() == QAbstractSocket::ConnectedState) {
        QCOMPARE(last.socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(form.socketCount(), std::size_t{2});
        last.command("GETC");
        COMPARE_RECEIVED(last, QByteArray("^^20131\xFF"));
    }
}

}  // namespace

class YieldMatrixTest : public QObject {
    Q_OBJECT

private slots:
    void everyEventAtEveryYield_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("event");
        for (const YieldKind& yield : kYields) {
            for (const EventKind& event : kEvents) {
                QTest::addRow("%s at %s", event.name, yield.name)
                    << static_cast<int>(yield.where) << static_cast<int>(event.event);
            }
        }
    }

    void everyEventAtEveryYield() {
        QFETCH(int, where);
        QFETCH(int, event);
        Scene scene(static_cast<Event>(event) == Event::RetryTimer);
        YieldPlan plan(scene, {{static_cast<YieldPoint>(where), static_cast<Event>(event)}});
        scene.trigger(static_cast<YieldPoint>(where));
        scene.settle();
        QVERIFY(plan.done());

        const Expected expected =
            expectedAfter(static_cast<YieldPoint>(where), static_cast<Event>(event));
        // A slow machine may need longer than the settling: the outcome is waited for.
        QTRY_COMPARE(scene.bridge.status(), expected.status);
        QTRY_COMPARE(scene.bridge.state().HostReady, expected.hostReady);
        QTRY_COMPARE(scene.bridge.state().PollMode, expected.pollMode);
        const auto countsHold = [&] {
            scene.collect();
            const QList<QByteArray> frames = framesOf(scene.received.front());
            const auto counted = {std::pair{countFrames(frames, "^^1001"), expected.statusReplies},
                                  std::pair{countFrames(frames, "^^2013"), expected.channelReplies},
                                  std::pair{countFrames(frames, "#0"), expected.samples}};
            // Each frame runs at most once, and none is lost while its connection lives.
            return std::all_of(counted.begin(), counted.end(), [&](const auto& count) {
                return expected.firstHostStays ? count.first == count.second
                                               : count.first <= count.second;
            });
        };
        QTRY_VERIFY2(countsHold(), scene.received.front().toHex(' ').constData());
        checkInvariants(scene, plan);
    }

    // An event whose own handler yields, meeting a second event there.
    void nestedTwice_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        for (const YieldKind& yield : kYields) {
            for (const Event first : kYieldingEvents) {
                if (!nestsAt(yield.where, first)) {
                    continue;
                }
                for (const EventKind& second : kEvents) {
                    if (second.event == Event::RetryTimer) {
                        continue;
                    }
                    QTest::addRow("%s at %s, %s at its yield", nameOf(first), yield.name,
                                  second.name)
                        << static_cast<int>(yield.where) << static_cast<int>(first)
                        << static_cast<int>(second.event);
                }
            }
        }
    }

    void nestedTwice() {
        QFETCH(int, where);
        QFETCH(int, first);
        QFETCH(int, second);
        Scene scene;
        const auto firstEvent = static_cast<Event>(first);
        YieldPlan plan(scene, {{static_cast<YieldPoint>(where), firstEvent},
                               {yieldOf(firstEvent), static_cast<Event>(second)}});
        scene.trigger(static_cast<YieldPoint>(where));
        scene.settle();
        QVERIFY(plan.done());
        QVERIFY(plan.stepDepths[1] > plan.stepDepths[0]);
        checkInvariants(scene, plan);
    }
};

QTEST_MAIN(YieldMatrixTest)
#include "yield_matrix_test.moc"
