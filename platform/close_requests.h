#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

/// A close request to a console program on Windows: the WM_CLOSE posted to its main
/// thread, which QProcess::terminate() sends where SIGTERM would go on Unix, and which
/// reaches a program without a console of its own, as Ctrl+C does not. A program with
/// windows takes the request on them instead. Nothing posts one elsewhere.
/// Needs the application object; one instance at a time.
class CloseRequests : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit CloseRequests(QObject* parent = nullptr);
    ~CloseRequests() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void closeRequested();
};
