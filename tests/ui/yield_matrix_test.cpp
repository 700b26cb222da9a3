// Every event the bridge handles, made to wait at every place where a handler
// yields, over real sockets and widgets; then the bridge's invariants.
#include "platform/socket_control.h"
#include "support/bridge_window.h"
#include "support/host_stream.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

/// Whether the event is a command that the first host sends.
bool isCommand(Event event) {
    const std::array<Event, 6> commands{Event::Stat, Event::Getc, Event::Getd,
                                        Event::Init, Event::Poll, Event::Push};
    return std::find(commands.begin(), commands.end(), event) != commands.end();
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

const QByteArray kChannelReply("^^20131\xFF");
// The readings the scene's plug-in sends, as a host in dBm gets them.
const std::vector<std::string> kSampleValues = {"-100", "-90"};

/// One host program as the scene sees it: what it sent and what it received.
struct Host {
    explicit Host(std::unique_ptr<HostPeer> connected) : peer(std::move(connected)) {}

    std::unique_ptr<HostPeer> peer;
    QByteArray sent;
    QByteArray received;
    /// What it received, judged frame by frame as it came.
    HostStream stream{kSampleValues};
    bool closedItself = false;
    /// It was the bridge's host to the end, and was sent one GETC more there.
    bool fenced = false;

    bool connected() const { return peer->socket().state() == QAbstractSocket::ConnectedState; }
    void take(const QByteArray& bytes) {
        received += bytes;
        stream.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    /// Each STAT and GETC gets one reply, while the connection lives; fewer only
    /// where it ended.
    bool repliesMatch() const {
        using Kind = HostStream::Kind;
        const auto counts = {std::pair{sent.count("STAT\xFF"), stream.count(Kind::StatusReply)},
                             std::pair{sent.count("GETC\xFF"), stream.count(Kind::ChannelReply)}};
        return std::all_of(counts.begin(), counts.end(), [&](const auto& count) {
            const auto replies = static_cast<qsizetype>(count.second);
            return fenced ? replies == count.first : replies <= count.first;
        });
    }
    /// Whether its stream kept to the rules once it ended; one that the host closed
    /// itself may stop inside a pair or a frame.
    bool streamSound() {
        if (!closedItself) {
            stream.finish();
        }
        return stream.sound();
    }
    /// What it received, but for the reply to that GETC.
    QByteArray receivedUnfenced() const {
        QByteArray rest = received;
        const qsizetype reply = rest.lastIndexOf(kChannelReply);
        if (fenced && reply >= 0) {
            rest.remove(reply, kChannelReply.size());
        }
        return rest;
    }
};

/// What the scene starts from; see Scene.
enum class Start { Ready, LinkDown, HostNotReady };

/// A bridge in push mode with a ready host and the plug-in linked, with one reading
/// already sent, so that "GETD" has something to send. With Start::LinkDown the
/// plug-in has closed since, and the bridge waits to try the link again; with
/// Start::HostNotReady that host has gone, and the one after it has not sent STAT.
/// The first host is the only one that sends commands.
class Scene {
public:
    explicit Scene(Start start = Start::Ready) : bridge(ownPluginPort() + "unoRetry=1\n") {
        bridge.useDbm(true);
        hosts.emplace_back(bridge.pushingHost(plugin));
        QVERIFY(first().peer);
        plugin.send("-100");
        COMPARE_RECEIVED(*first().peer, QByteArray("#0-100\xFF^^3001\xFF"));
        if (start == Start::LinkDown) {
            m_linkDown = true;
            plugin.close();
            QVERIFY(bridge.waitStatus("SDRuno disconnected."));
        }
        if (start == Start::HostNotReady) {
            first().peer->socket().disconnectFromHost();
            QVERIFY(bridge.waitStatus("Disconnected"));
            hosts.clear();
            hosts.emplace_back(std::make_unique<HostPeer>(bridge.hostPort()));
            QVERIFY(first().peer->waitConnected());
            QVERIFY(bridge.waitStatus("Connected"));
            QCOMPARE(bridge.state().HostReady, kFalse);
        }
    }

    Host& first() { return hosts.front(); }

    /// Makes the event ready for the event loop to deliver; it does not run it.
    void make(Event event) {
        switch (event) {
            case Event::NewHost:
                firstLetGo = true;
                connectHost();
                break;
            case Event::HostStorm:
                firstLetGo = true;
                for (int i = 0; i < kStormSize; ++i) {
                    connectHost();
                }
                break;
            case Event::HostCloses:
                // What reached the host before it closes stays counted.
                first().peer->socket().waitForReadyRead(0);
                collect();
                peerClosedCurrent = peerClosedCurrent || !firstLetGo;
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
            case Event::Disconnect:
                firstLetGo = true;
                queueClick(kindOf(event).button);
                break;
            case Event::GetDefaults:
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
            make(*kindOf(where).trigger);
        }
    }

    /// Makes the event ready, and runs the event loop until the bridge has seen it: a
    /// yield runs what waits, and the system may take a while to hand over what a peer
    /// did. Data on a connection whose handler is running waits in its socket.
    void makeSeen(Event event) {
        const std::function<bool()> seen = seenBy(event);
        make(event);
        QVERIFY2(loopback::waitFor(seen), nameOf(event));
    }

    void collect() {
        for (Host& host : hosts) {
            host.take(host.peer->socket().readAll());
        }
    }

    void send(Host& host, const QByteArray& frames) {
        host.sent += frames;
        host.peer->send(frames);
    }

    BridgeWindow bridge{ownPluginPort()};
    PluginPeer plugin{bridge.unoPort()};
    std::vector<Host> hosts;
    /// The first host closed its connection while it was the bridge's current one.
    bool peerClosedCurrent = false;
    /// The first host is no longer the bridge's: a new host or the operator let it go.
    bool firstLetGo = false;

private:
    bool m_linkDown = false;

    void send(const QByteArray& frames) { send(first(), frames); }

    void connectHost() {
        hosts.emplace_back(std::make_unique<HostPeer>(bridge.hostPort()));
        QVERIFY(hosts.back().peer->socket().waitForConnected(loopback::kWaitMs));
    }

    /// What shows that the bridge has seen the event; made before the event is.
    std::function<bool()> seenBy(Event event) {
        if (isCommand(event)) {
            return dataSeen(first().peer->socket());
        }
        switch (event) {
            case Event::NewHost:
            case Event::HostStorm:
                return requestsSeen(event == Event::NewHost ? 1 : kStormSize);
            case Event::HostCloses:
                return closeSeen(first().peer->socket());
            case Event::PluginCloses:
                return closeSeen(plugin.connection());
            case Event::Reading:
                return dataSeen(plugin.connection());
            default:
                // Clicks and timers wait in this thread's own queues.
                return [] { return true; };
        }
    }

    /// Bytes from `peer` reached the bridge's socket: it signalled them, or holds them
    /// while its handler runs. A socket that the bridge no longer reads takes nothing.
    std::function<bool()> dataSeen(QTcpSocket& peer) {
        const QPointer<QTcpSocket> own = bridge.socketFacing(peer);
        if (own == nullptr || own->state() != QAbstractSocket::ConnectedState) {
            return [] { return true; };
        }
        auto signalled = std::make_shared<QSignalSpy>(own.data(), &QIODevice::readyRead);
        const qint64 heldBefore = own->bytesAvailable();
        return [own, signalled, heldBefore] {
            return own == nullptr || own->state() != QAbstractSocket::ConnectedState ||
                   !signalled->isEmpty() || own->bytesAvailable() > heldBefore;
        };
    }

    std::function<bool()> closeSeen(QTcpSocket& peer) {
        const QPointer<QTcpSocket> own = bridge.socketFacing(peer);
        return [own] { return own == nullptr || own->state() != QAbstractSocket::ConnectedState; };
    }

    /// The listener passed on so many more connection requests.
    std::function<bool()> requestsSeen(int count) {
        auto requests = std::make_shared<std::vector<std::unique_ptr<QSignalSpy>>>();
        for (SocketControl* control : bridge.form->findChildren<SocketControl*>()) {
            requests->push_back(
                std::make_unique<QSignalSpy>(control, &SocketControl::connectionRequest));
        }
        return [requests, count] {
            qsizetype seen = 0;
            for (const auto& spy : *requests) {
                seen += spy->count();
            }
            return seen >= count;
        };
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
                m_scene.makeSeen(m_steps[m_next++].event);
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

/// Runs the plan's events, each where it was placed: when the last has been made and
/// the test is back at the top of the event loop, every handler they met has returned.
void run(Scene& scene, const YieldPlan& plan, YieldPoint where) {
    scene.trigger(where);
    QVERIFY(loopback::waitFor([&] { return plan.done(); }));
}

/// What holds whatever order the events ran in. Each host's stream is judged once
/// it has ended: all that the bridge sent it has come by then.
void checkInvariants(Scene& scene, const YieldPlan& plan) {
    VeskForm& form = *scene.bridge.form;
    QVERIFY(form.socketCount() == 1 || form.socketCount() == 2);

    // The host that asked last is the bridge's, unless the first is the last and was
    // let go or went; every other one was let go.
    const std::size_t newest = scene.hosts.size() - 1;
    for (std::size_t i = 0; i < newest; ++i) {
        QVERIFY2(scene.hosts[i].peer->waitClosed(), QByteArray::number(static_cast<int>(i)));
    }
    Host& last = scene.hosts[newest];
    if (newest > 0 || !(scene.firstLetGo || last.closedItself)) {
        // Its commands are answered in order: once a GETC sent now is, all are.
        QVERIFY(last.connected());
        scene.send(last, "GETC\xFF");
        last.fenced = true;
        QVERIFY2(loopback::waitFor([&] {
                     scene.collect();
                     return last.repliesMatch();
                 }),
                 receivedByAll(scene).constData());
        QCOMPARE(form.socketCount(), std::size_t{2});
    } else {
        QVERIFY(last.peer->waitClosed());
    }

    // A STAT that has run leaves HostReady True; only the current connection's peer
    // close sets it False, and only the first host sends STAT, none after its close.
    const Boolean16 ready = scene.peerClosedCurrent ? kFalse : kTrue;
    QTRY_COMPARE_WITH_TIMEOUT(scene.bridge.state().HostReady, ready, 30000);

    // The bridge still answers: a new host's STAT. It lets the last host go.
    HostPeer next(scene.bridge.hostPort());
    QVERIFY(next.waitConnected());
    next.command("STAT");
    COMPARE_RECEIVED(next, QByteArray("^^1001\xFF"));
    QTRY_COMPARE_WITH_TIMEOUT(scene.bridge.state().HostReady, kTrue, 30000);
    QVERIFY(last.peer->waitClosed());
    scene.collect();

    // Each frame runs exactly once while its connection lives, at most once after,
    // and only for the host that sent it; a sample's two messages come together.
    for (Host& host : scene.hosts) {
        QVERIFY2(host.repliesMatch(), receivedByAll(scene).constData());
        QVERIFY2(host.streamSound(),
                 (host.stream.summary() + '\n' + receivedByAll(scene).toStdString()).c_str());
    }
    if (newest > 0) {
        // A host that is new here has asked nothing else, so it was sent nothing else.
        QCOMPARE(last.received, kChannelReply);
    }
    QVERIFY2(plan.deepest <= kDeepestFrames, QByteArray::number(plan.deepest));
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
    {"Apply clicked during a sample's yield", YieldPoint::SampleSend, Event::Apply, "-90", "-90",
     kTrue, 0, kSample},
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
        const auto at = static_cast<YieldPoint>(where);
        // A STAT met by an event still makes a host ready that was not.
        const Start start = static_cast<Event>(event) == Event::RetryTimer ? Start::LinkDown
                            : at == YieldPoint::StatusReply                ? Start::HostNotReady
                                                                           : Start::Ready;
        Scene scene(start);
        YieldPlan plan(scene, {{at, static_cast<Event>(event)}});
        run(scene, plan, at);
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
        run(scene, plan, static_cast<YieldPoint>(where));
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
        run(scene, plan, named.where);
        QCOMPARE(plan.stepStatuses.front(), QString::fromLatin1(named.statusAtYield));
        QTRY_COMPARE_WITH_TIMEOUT(scene.bridge.status(), QString::fromLatin1(named.status), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(scene.bridge.state().HostReady, named.hostReady, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(scene.bridge.state().PollMode, named.pollMode, 30000);
        QCOMPARE(scene.hosts.size() > 1,
                 named.where == YieldPoint::AcceptHost || named.event == Event::NewHost);
        checkInvariants(scene, plan);
        QCOMPARE(scene.hosts[0].receivedUnfenced(), named.firstHostGets);
        if (scene.hosts.size() > 1) {
            QCOMPARE(scene.hosts[1].receivedUnfenced(), named.newHostGets);
        }
    }

    // A host that asks while a handler runs waits for it to end; the listener moves
    // meanwhile, and a host that asked the old one is let go, never taken.
    void listenerMovedDuringAYieldTakesNoHostThatAskedTheOldOne_data() {
        QTest::addColumn<int>("event");
        for (const Event event : {Event::Apply, Event::Save}) {
            QTest::addRow("%s", nameOf(event)) << static_cast<int>(event);
        }
    }

    void listenerMovedDuringAYieldTakesNoHostThatAskedTheOldOne() {
        QFETCH(int, event);
        Scene scene;
        const quint16 moved = loopback::freePort();
        scene.bridge.field("txtPort")->setText(QString::number(moved));
        bool made = false;
        scene.bridge.form->setYieldHook([&](YieldPoint where, int /*depth*/) {
            if (where == YieldPoint::SampleSend && !made) {
                made = true;
                scene.makeSeen(Event::NewHost);
                scene.makeSeen(static_cast<Event>(event));
            }
        });
        scene.trigger(YieldPoint::SampleSend);
        QVERIFY(loopback::waitFor([&] { return made; }));
        QVERIFY(scene.hosts[1].peer->waitClosed());
        QVERIFY(scene.first().peer->waitClosed());
        scene.bridge.form->setYieldHook(nullptr);
        QCOMPARE(scene.bridge.hostPort(), moved);
        auto next = scene.bridge.connectHost(moved);
        QVERIFY(next != nullptr);
        next->command("GETC");
        COMPARE_RECEIVED(*next, kChannelReply);
    }

    // The operator lets a host go while its STAT's reply yields: the STAT has run, so
    // the host after it gets samples in push mode without a STAT of its own.
    void hostLetGoDuringItsStatLeavesTheBridgeReady_data() {
        QTest::addColumn<int>("event");
        for (const Event event : {Event::Disconnect, Event::Apply, Event::Save}) {
            QTest::addRow("%s", nameOf(event)) << static_cast<int>(event);
        }
    }

    void hostLetGoDuringItsStatLeavesTheBridgeReady() {
        QFETCH(int, event);
        Scene scene(Start::HostNotReady);
        YieldPlan plan(scene, {{YieldPoint::StatusReply, static_cast<Event>(event)}});
        run(scene, plan, YieldPoint::StatusReply);
        QVERIFY(scene.first().peer->waitClosed());
        QCOMPARE(scene.bridge.state().HostReady, kTrue);
        auto next = scene.bridge.connectHost(scene.bridge.hostPort());
        QVERIFY(next != nullptr);
        if (static_cast<Event>(event) == Event::Disconnect) {
            // Disconnect ended the receiver link too: Test opens it again, in poll mode.
            QVERIFY(scene.plugin.waitClosed());
            scene.bridge.click("cmdTest");
            QVERIFY(scene.plugin.waitConnected());
            QVERIFY(scene.bridge.waitStatus("SDRuno Connected."));
            next->command("PUSH");
            QVERIFY(scene.bridge.waitStatus("Push Request Received"));
        }
        QCOMPARE(scene.bridge.state().PollMode, 0);
        scene.plugin.send("-90");
        COMPARE_RECEIVED(*next, kSample);
    }
};

QTEST_MAIN(YieldMatrixTest)
#include "yield_matrix_test.moc"
