#include "platform/stop_signals.h"
#include "support/loopback.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <future>
#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

/// A stop, delivered as the platform delivers it; `deliver` tells whether the program
/// took it, so that it stops in order rather than as the platform's default would.
struct Delivery {
    const char* name;
    bool taken;
    bool (*deliver)();
};

#ifdef Q_OS_WIN
// As Windows calls a console control handler: on a thread of its own.
template <DWORD event>
bool fromAThreadOfItsOwn() {
    return std::async(std::launch::async,
                      [] { return StopSignals::onConsoleEvent(event) != FALSE; })
        .get();
}

const Delivery kDeliveries[] = {
    {"Ctrl+C", true, fromAThreadOfItsOwn<CTRL_C_EVENT>},
    {"Ctrl+Break", true, fromAThreadOfItsOwn<CTRL_BREAK_EVENT>},
    // The console closing, log-off and shut-down go on to Windows' own handling.
    {"console closed", false, fromAThreadOfItsOwn<CTRL_CLOSE_EVENT>},
    {"log-off", false, fromAThreadOfItsOwn<CTRL_LOGOFF_EVENT>},
};
#else
// Delivered once the handler has returned; a default action would end the test.
template <int signal>
bool raised() {
    return std::raise(signal) == 0;
}

const Delivery kDeliveries[] = {
    {"SIGINT (Ctrl+C)", true, raised<SIGINT>},
    {"SIGTERM", true, raised<SIGTERM>},
};
#endif

}  // namespace

class StopSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void stopsBecomeOneSignalOnTheEventLoop_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(std::size(kDeliveries)); ++i) {
            QTest::newRow(kDeliveries[i].name) << i;
        }
    }

    void stopsBecomeOneSignalOnTheEventLoop() {
        QFETCH(int, index);
        const Delivery& delivery = kDeliveries[index];
        StopSignals stops;
        QSignalSpy stopRequested(&stops, &StopSignals::stopRequested);
        QCOMPARE(delivery.deliver(), delivery.taken);
        if (delivery.taken) {
            QVERIFY(loopback::waitFor([&] { return stopRequested.count() > 0; }));
        }
        // Whatever was pending has come: one stop is one signal, or none.
        QVERIFY(loopback::waitNextTurn());
        QCOMPARE(stopRequested.count(), delivery.taken ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(StopSignalsTest)
#include "stop_signals_test.moc"
