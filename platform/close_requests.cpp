/*
 * Turns a WM_CLOSE posted to a thread instead of a window into closeRequested, filtering the
 * application's native events for as long as the object lives.
 */
#include "platform/close_requests.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

CloseRequests::CloseRequests(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequests::~CloseRequests() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef Q_OS_WIN
    // A thread's own messages have no window; the event loop would drop this one.
    const auto* posted = static_cast<const MSG*>(message);
    // The type is tested first, so the message is read as a MSG only when it is one.
    if (eventType == "windows_generic_MSG" && posted->hwnd == nullptr &&
        posted->message == WM_CLOSE) {
        emit closeRequested();
        return true;
    }
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}
