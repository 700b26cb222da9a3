#pragma once

#include <QObject>

/// Turns Ctrl+C (and on Unix SIGTERM) into a Qt signal on the event loop's thread, so
/// that the program ends its run in a slot and never from inside a signal handler.
/// One instance at a time; the default actions come back when it is destroyed.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

#ifdef Q_OS_WIN
    /// The console control handler that the instance registers, as Windows calls it on
    /// a thread of its own (a BOOL WINAPI routine): true when the event is taken here.
    static int __stdcall onConsoleEvent(unsigned long event);
#endif

signals:
    void stopRequested();
};
