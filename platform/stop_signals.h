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

signals:
    void stopRequested();
};
