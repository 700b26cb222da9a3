#pragma once

#include "support/loopback.h"

#include <QApplication>
#include <QtTest>

#include <initializer_list>

/// Tests that depend on the machine (a fixed port, a regional format) run in CTest
/// entries of their own, which name them on the command line. A skip in such a run
/// ends it with CTest's SKIP_RETURN_CODE, unless something failed, so that CTest
/// shows the entry as skipped rather than passed.
namespace own_entry {

struct Run {
    bool named = false;
    bool skipped = false;
};

inline Run& run() {
    static Run state;
    return state;
}

/// Whether the command line names one of `test`'s functions ("name" or "name:tag").
inline bool namesAFunction(const QObject& test, int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = QByteArray(argv[i]).split(':').first();
        if (test.metaObject()->indexOfMethod(name + "()") >= 0) {
            return true;
        }
    }
    return false;
}

inline int exitCode(int failures) {
    return failures == 0 && run().named && run().skipped ? TOLVANE_SKIP_RETURN_CODE : failures;
}

inline bool portsAreFree(std::initializer_list<quint16> ports) {
    for (const quint16 port : ports) {
        if (!loopback::portIsFree(port)) {
            return false;
        }
    }
    return true;
}

}  // namespace own_entry

/// Skips the current function, and its own CTest entry with it.
#define OWN_ENTRY_SKIP(reason)           \
    do {                                 \
        own_entry::run().skipped = true; \
        QSKIP(reason);                   \
    } while (false)

/// A function that needs fixed ports runs only when named, as in its own CTest entry,
/// so that no other test holds them meanwhile; a port taken by another program skips it.
#define REQUIRE_FIXED_PORTS(...)                                                 \
    do {                                                                         \
        if (!own_entry::run().named) {                                           \
            QSKIP("needs fixed ports: runs when named, as its own CTest entry"); \
        }                                                                        \
        if (!own_entry::portsAreFree({__VA_ARGS__})) {                           \
            OWN_ENTRY_SKIP("a fixed port it needs is taken on this machine");    \
        }                                                                        \
    } while (false)

/// QTEST_MAIN, with the exit code above.
#define OWN_ENTRY_QTEST_MAIN(TestObject)                                      \
    int main(int argc, char* argv[]) {                                        \
        QApplication app(argc, argv);                                         \
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);                    \
        TestObject test;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                            \
        own_entry::run().named = own_entry::namesAFunction(test, argc, argv); \
        return own_entry::exitCode(QTest::qExec(&test, argc, argv));          \
    }
