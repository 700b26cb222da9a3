// Every event the bridge handles, made to wait at every place where a handler
// yields, over real sockets and widgets; then the bridge's invariants.
#include "support/bridge_window.h"

#include <QAbstractButton>
#include <QtTest>

#include <algorithm>
#include <array>
#include <chrono>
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

constexpr int kStormSize = 40;
// Outer handler and its yield, one nested handler and its yield, one more of each.
constexpr int kDeepestFrames = 6;

/// A byte stream as frames, terminators dropped.
QList<QByteArray> framesOf(const QByteArray& bytes) {
    QList<QByteArray> frames = bytes.split('\xFF');
    frames.removeLast();
    return frames;
}

int countFrames(const QByteArray& bytes, const QByteArray& prefix) {
    const QList<QByteArray> frames = framesOf(bytes);
    return static_cast<int>(std::count_if(
        frames.begin(), frames.end(), [&](const QByteArray& f) { return f.startsWith(prefix); }));
}

/// Whether every sample message is followed by its own end marker before the next,
/// other replies perhaps between them, and no end marker comes without its sample;
/// a host that closed its connection may stop after a sample message.
bool pairsHold(const QByteArray& bytes, bool closedItself) {
    bool open = false;
    for (const QByteArray& frame : framesOf(bytes)) {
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
    return !open || closedItself;
}

/// One host program as the scene sees it: what it sent and what it received.
struct Host {
    std::unique_ptr<HostPeer> peer;
    QByteArray sent;
    QByteArray received;
    bool closedItself = false;

    bool connected() const { return peer->socket().state() == QAbstractSocket::ConnectedState; }
    /// Each STAT and GETC gets one reply, fewer only where the connection ended.
    bool repliesMatch() const {
        const auto counts = {std::pair{countFrames(sent, "STAT"), countFrames(received, "^^1001")},
                             std::pair{countFrames(sent, "GETC"), countFrames(received, "^^2013")}};
        return std::all_of(counts.begin(), counts.end(), [&](const auto& count) {
            return connected() ? count.second == count.first : count.second <= count.first;
        });
    }
};

/// A bridge in push mode with a ready host and the plug-in linked, with one reading
/// already sent, so that "GETD" has something to send. With `linkDown` the plug-in
/// has closed since, and the bridge waits to try the link again. The first host is
/// the only one that sends commands.
class Scene {
public:
    explicit Scene(bool linkDown = false)
        : bridge(ownPluginPort() + "unoRetry=1\n"), m_linkDown(linkDown) {
        bridge.useDbm(true);
        hosts.push_back({bridge.pushingHost(plugin), {}, {}, false});
        plugin.send("-100");
        first().peer->take(static_cast<int>(QByteArray("#0-100\xFF^^3001\xFF").size()));
        if (linkDown) {
            plugin.close();
            bridge.waitStatus("SDRuno disconnected.");
        }
    }

    Host& first() { return hosts.front(); }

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
                // What reached the host before it closes stays counted.
                first().peer->socket().waitForReadyRead(0);
                collect();
                peerClosedCurrent = peerClosedCurrent || !m_firstLetGo;
                first().closedItself = true;
                first().peer->socket().disconnectFromHost();
                break;
            case Event::Stat:
            case Event::Getc:
            case Event::Getd:
            case Event::Init:
            case Event::Poll:
            case Event::Push:
                send(QByteArray(nameOf(event)) + '\xFF');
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
                bridge.form->advanceReceiverRetry(std::chrono::seconds(1));
                break;
        }
    }

    /// Starts the handler that yields at `where`.
    void trigger(YieldPoint where) {
        if (where == YieldPoint::TextMessage) {
            bridge.form->SendMsgToPlotwell("abc");
        } else if (where == YieldPoint::SampleSend && m_linkDown) {
            send("GETD\xFF");
        } else if (where == YieldPoint::StatusReply || where == YieldPoint::ChannelReply) {
            send(QByteArray(nameOf(*kindOf(where).trigger)) + "\xFFPOLL\xFF");
        } else {
            // A new host's AcceptHost lets the first host go before it yields.
            m_firstLetGo = where == YieldPoint::AcceptHost;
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
        for (Host& host : hosts) {
            host.received += host.peer->socket().readAll();
        }
    }

    BridgeWindow bridge{ownPluginPort()};
    PluginPeer plugin{bridge.unoPort()};
    std::vector<Host> hosts;
    /// The first host closed its connection while it was the bridge's current one.
    bool peerClosedCurrent = false;

private:
    bool m_linkDown;
    bool m_firstLetGo = false;

    void send(const QByteArray& frames) {
        first().sent += frames;
        first().peer->send(frames);
    }

    void connectHost() {
        hosts.push_back({std::make_unique<HostPeer>(bridge.hostPort()), {}, {}, false});
        hosts.back().peer->socket().waitForConnected(1000);
    }

    void queueClick(const char* name) {
        auto* button = bridge.form->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QVERIFY2(button != nullptr, name);
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }
};

/// Makes each event of the plan wait at the next yield of its place, once, and
/// notes what the status line showed there.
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
                stepStatuses.push_back(m_scene.bridge.status());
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
    std::vector<QString> stepStatuses;

private:
    Scene& m_scene;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

QByteArray receivedByAll(Scene& scene) {
    QByteArray all;
    for (std::size_t i = 0; i < scene.hosts.size(); ++i) {
        all += "host " + QByteArray::number(static_cast<int>(i)) + ": " +
               scene.hosts[i].received.toHex(' ') + '\n';
    }
    return all;
}

/// What holds whatever order the events ran in.
void checkInvariants(Scene& scene, const YieldPlan& plan) {
    VeskForm& form = *scene.bridge.form;
    QVERIFY(form.socketCount() == 1 || form.socketCount() == 2);
    QVERIFY2(plan.deepest <= kDeepestFrames, QByteArray::number(plan.deepest));

    // Each frame runs exactly once while its connection lives, at most once after,
    // and only for the host that sent it. A slow machine may need longer than the
    // settling: the replies are waited for.
    const auto repliesMatch = [&] {
        scene.collect();
        return std::all_of(scene.hosts.begin(), scene.hosts.end(),
                           [](const Host& host) { return host.repliesMatch(); });
    };
    QTRY_VERIFY2(repliesMatch(), receivedByAll(scene).constData());

    // The host that asked last is the one connected; every other one was let go.
    const std::size_t newest = scene.hosts.size() - 1;
    for (std::size_t i = 0; i < newest; ++i) {
        QVERIFY2(scene.hosts[i].peer->waitClosed(), QByteArray::number(static_cast<int>(i)));
    }
    for (const Host& host : scene.hosts) {
        QVERIFY2(pairsHold(host.received, host.closedItself), receivedByAll(scene).constData());
    }
    Host& last = scene.hosts[newest];
    if (newest > 0) {
        // A host that is new here has asked nothing, so it was sent nothing.
        QCOMPARE(last.received, QByteArray());
    }
    if (newest > 0 || last.connected()) {
        QVERIFY(last.connected());
        QCOMPARE(form.socketCount(), std::size_t{2});
        last.peer->command("GETC");
        COMPARE_RECEIVED(*last.peer, QByteArray("^^20131\xFF"));
    }

    // After the current connection's peer close, HostReady is False until a later
    // STAT; only the first host sends one, and none can follow its close.
    if (scene.peerClosedCurrent) {
        QCOMPARE(scene.bridge.state().HostReady, kFalse);
    }

    // The bridge still answers: a new host's STAT.
    HostPeer next(scene.bridge.hostPort());
    QVERIFY(next.waitConnected());
    next.command("STAT");
    COMPARE_RECEIVED(next, QByteArray("^^1001\xFF"));
    QTRY_COMPARE(scene.bridge.state().HostReady, kTrue);
    QVERIFY(last.peer->waitClosed());
}

const QByteArray kSample("#0-90\xFF^^3001\xFF");

/// One event at one yield, with the outcome written out from the described behaviour.
/// The scene's first sample is taken before; a new host is the second one.
struct NamedCase {
    const char* name;
    YieldPoint where;
    Event event;
    const char* statusAtYield;
    const char* status;
    Boolean16 hostReady;
    std::int32_t pollMode;
    QByteArray firstHostGets;
    QByteArray newHostGets = {};
};

const std::vector<NamedCase> kNamedCases = {
    {"a new host during a sample's yield", YieldPoint::SampleSend, Event::NewHost, "-90",
     "Connected", kTrue, 0, kSample},
    {"a reading during a sample's yield waits for its end marker", YieldPoint::SampleSend,
     Event::Reading, "-90", "-90", kTrue, 0, kSample + kSample},
    {"INIT during a sample's yield", YieldPoint::SampleSend, Event::Init, "-90",
     "SDRuno Connected.", kTrue, 1, kSample},
    {"host closes during a sample's yield", YieldPoint::SampleSend, Event::HostCloses, "-90",
     "Disconnected", kFalse, 0, kSample},
    {"Apply clicked during a sample's yield", YieldPoint::SampleSend,
     Event::Apply, "-90", "-90", kTrue, 0, kSample},
    {"host closes during STAT's yield", YieldPoint::StatusReply, Event::HostCloses,
     "Status Request Received", "Disconnected", kFalse, 0, "^^1001\xFF"},
    {"Disconnect clicked during GETC's yield", YieldPoint::ChannelReply, Event::Disconnect,
     "Channel Request Received", "Channel Request Received", kTrue, 0, "^^20131\xFF"},
    {"a reading during STAT's yield", YieldPoint::StatusReply, Event::Reading,
     "Status Request Received", "Polling Request Received", kTrue, 1, "^^1001\xFF" + kSample},
    {"a reading during AcceptHost's yield",
     YieldPoint::AcceptHost,
     Event::Reading,
     "Connection Request Recieved",
     "Connected",
     kTrue,
     0,
     {},
     {}},
    {"a new host during EndHostConnection's yield",
     YieldPoint::EndHostConnection,
     Event::NewHost,
     "-100",
     "Connected",
     kFalse,
     0,
     {},
     {}},
    {"Test clicked during a text message's yield", YieldPoint::TextMessage, Event::Test, "-100",
     "SDRuno Connected.", kTrue, 1, "^^1002abc\xFF"},
};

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

    void namedCases_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < kNamedCases.size(); ++i) {
            QTest::addRow("%s", kNamedCases[i].name) << static_cast<int>(i);
        }
    }

    void namedCases() {
        QFETCH(int, index);
        const NamedCase& named = kNamedCases[static_cast<std::size_t>(index)];
        Scene scene;
        YieldPlan plan(scene, {{named.where, named.event}});
        scene.trigger(named.where);
        scene.settle();
        QVERIFY(plan.done());
        QCOMPARE(plan.stepStatuses.front(), QString::fromLatin1(named.statusAtYield));
        QTRY_COMPARE(scene.bridge.status(), QString::fromLatin1(named.status));
        QTRY_COMPARE(scene.bridge.state().HostReady, named.hostReady);
        QTRY_COMPARE(scene.bridge.state().PollMode, named.pollMode);
        const auto received = [&](std::size_t host) {
            scene.collect();
            return scene.hosts[host].received;
        };
        QTRY_COMPARE(received(0), named.firstHostGets);
        QCOMPARE(scene.hosts.size() > 1,
                 named.where == YieldPoint::AcceptHost || named.event == Event::NewHost);
        if (scene.hosts.size() > 1) {
            QCOMPARE(received(1), named.newHostGets);
        }
    }
};

QTEST_MAIN(YieldMatrixTest)
#include "yield_matrix_test.moc"
