#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGINT and SIGTERM into a Qt signal on the event loop's thread: the handler
/// only writes a byte to a socket pair, and the program ends its run in a slot.
/// One instance at a time; the default actions come back when it is destroyed.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
