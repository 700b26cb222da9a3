#pragma once

#include "tools/host_simulator/host_settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

/// Watches the flow of samples for an operator setting things up: warns while none
/// comes, hints when the values do not fit their unit, and, when asked, gives the
/// count, rate and last value at an interval.
class SampleWatch : public QObject {
    Q_OBJECT

public:
    explicit SampleWatch(const HostSettings& settings, QObject* parent = nullptr);

    /// The host has asked for samples; the waits count from here.
    void begin();
    /// The value text as the bridge sent it.
    void take(const QString& value);

    qint64 samples() const { return m_samples; }
    /// Without its sign column's blank.
    const QString& lastValue() const { return m_lastValue; }

signals:
    void warning(const QString& text);
    void progress(const QString& text);

private:
    void onQuiet();
    void onEvery();

    QString m_unit;
    bool m_pollMode = false;
    bool m_quietWarnings = false;
    int m_firstWaitMs = 0;
    int m_gapMs = 0;
    QTimer m_quietTimer;
    QTimer m_everyTimer;
    QElapsedTimer m_sinceProgress;
    // Whole waits of the quiet timer since the last sample (or the start).
    qint64 m_quietPeriods = 0;
    qint64 m_samples = 0;
    qint64 m_samplesAtProgress = 0;
    QString m_lastValue;
    bool m_unitHinted = false;
};
