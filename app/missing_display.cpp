/*
 * Replaces Qt's message handler while a MissingDisplayCatch lives. holdOrEnd stores messages in
 * g_held; a fatal one about the platform ends the program with the stored ones unprinted,
 * otherwise the destructor hands them in order to the earlier handler, g_passedOn. Both variables
 * are shared by the whole file, so only one catch may live at a time.
 */
#include "app/missing_display.h"

#include "core/event_log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <vector>

namespace {

// Owns copies, since the context's pointers need not outlive the handler's call.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QtMessageHandler g_passedOn = nullptr;
std::vector<HeldMessage> g_held;

// Qt's own words when it cannot open a platform: the display, then the fatal end.
bool isMissingPlatform(const QString& text) {
    return text.contains(QLatin1String("could not connect to display")) ||
           text.contains(QLatin1String("no Qt platform plugin could be initialized"));
}

void passOnHeld() {
    for (const HeldMessage& held : g_held) {
        const QMessageLogContext context(held.file.constData(), held.line,
                                         held.function.constData(), held.category.constData());
        g_passedOn(held.type, context, held.text);
    }
    g_held.clear();
}

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && isMissingPlatform(text)) {
        writeErrorLine(
            "tolvane: no display to open the window on; to run without one: "
            "tolvane -platform offscreen");
        // Qt aborts once a fatal message's handler returns.
        std::_Exit(1);
    }
    g_held.push_back(
        HeldMessage{type, context.file, context.line, context.function, context.category, text});
    // The abort that follows keeps the destructor from running, so the held messages go out now.
    if (type == QtFatalMsg) {
        passOnHeld();
    }
}

}  // namespace

MissingDisplayCatch::MissingDisplayCatch() {
    g_passedOn = qInstallMessageHandler(holdOrEnd);
}

MissingDisplayCatch::~MissingDisplayCatch() {
    // Put back first, so that messages from here on reach it directly.
    qInstallMessageHandler(g_passedOn);
    passOnHeld();
}
