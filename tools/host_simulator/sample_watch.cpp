/*
 * Follows the flow of samples with two repeating timers and speaks only through the warning and
 * progress signals. The quiet timer is restarted by take(), so it fires only during a silence; the
 * progress timer runs regardless of samples. Nothing is timed until begin() is called, and the
 * sample count and last value set by take() are what both timer handlers report.
 */
#include "tools/host_simulator/sample_watch.h"

#include "tools/common/console.h"

#include <algorithm>
#include <utility>

namespace {

// After the first sample, a silence of this many seconds (or poll periods) is worth a word.
constexpr int kQuietPeriods = 5;
constexpr int kPushQuietMs = kQuietPeriods * 1000;

}  // namespace

// Sets the waits but starts no timer. In poll mode the allowed gap grows with the interval:
// polling every 2000 ms gives 10000 ms, while push mode has a fixed 5000 ms.
SampleWatch::SampleWatch(const HostSettings& settings, QObject* parent)
    : QObject(parent),
      m_unit(settings.unit),
      m_pollMode(settings.pollIntervalMs.has_value()),
      // A check has its own deadline and says nothing before its verdict.
      m_quietWarnings(!settings.check),
      m_firstWaitMs(settings.timeoutMs),
      m_gapMs(settings.pollIntervalMs ? kQuietPeriods * *settings.pollIntervalMs : kPushQuietMs) {
    m_everyTimer.setInterval(settings.everyMs.value_or(0));
    connect(&m_quietTimer, &QTimer::timeout, this, &SampleWatch::onQuiet);
    connect(&m_everyTimer, &QTimer::timeout, this, &SampleWatch::onEvery);
}

void SampleWatch::begin() {
    // Must run before the progress timer can fire, because onEvery() restarts this clock and needs
    // it to be valid.
    m_sinceProgress.start();
    if (m_quietWarnings) {
        m_quietTimer.start(m_firstWaitMs);
    }
    // An interval of 0 stands for no progress lines; started with it, the timer would fire without
    // pause.
    if (m_everyTimer.interval() > 0) {
        m_everyTimer.start();
    }
}

void SampleWatch::take(const QString& value) {
    ++m_samples;
    // Trimmed before the sign test below, so the blank of the sign column is gone and a "-" is the
    // first character.
    m_lastValue = value.trimmed();
    m_quietPeriods = 0;
    if (m_quietWarnings) {
        // Restarts the wait and replaces the longer or shorter first wait with the gap allowed
        // between samples.
        m_quietTimer.start(m_gapMs);
    }
    // An antenna temperature is never below zero; a dBm level nearly always is.
    if (!m_unitHinted && m_unit == QLatin1String("kK") && m_lastValue.startsWith('-')) {
        // Set once and never cleared, so the hint appears at most once in a run.
        m_unitHinted = true;
        emit warning(QStringLiteral("a negative value labelled kK (%1): the Use dBm box may be "
                                    "checked in the bridge's window; then run with --unit dBm")
                         .arg(m_lastValue));
    }
}

// The timer keeps repeating, so each firing adds one whole wait: with a 5000 ms gap, the third
// warning in a row speaks of 15 s. take() sets the count back to zero.
void SampleWatch::onQuiet() {
    const QString silence = secondsText(++m_quietPeriods * m_quietTimer.interval());
    if (m_samples == 0) {
        emit warning(QStringLiteral("no sample within %1 s: is the plug-in listening where the "
                                    "bridge's receiver link points?")
                         .arg(silence));
    } else if (m_pollMode) {
        emit warning(QStringLiteral("no sample for %1 s since the last one: the bridge has "
                                    "stopped answering GETD")
                         .arg(silence));
    } else {
        emit warning(QStringLiteral("no sample for %1 s since the last one: has the plug-in "
                                    "stopped, or was Test clicked in the window (it puts the "
                                    "bridge in poll mode)?")
                         .arg(silence));
    }
}

void SampleWatch::onEvery() {
    // The exchange stores the present total for the next line and yields the former one: 52 now
    // and 42 before gives 10.
    const qint64 samples = m_samples - std::exchange(m_samplesAtProgress, m_samples);
    // The measured time is used because a timer may fire late; the floor of 1 ms keeps the
    // division below from meeting zero. Ten samples in 1000 ms give 10.0 a second.
    const qint64 elapsedMs = std::max<qint64>(1, m_sinceProgress.restart());
    const double perSecond = static_cast<double>(samples) * 1000 / static_cast<double>(elapsedMs);
    const QString last = m_samples == 0 ? QStringLiteral("none yet")
                                        : QStringLiteral("last %1 %2").arg(m_lastValue, m_unit);
    emit progress(QStringLiteral("samples received: %1, %2 a second, %3")
                      .arg(m_samples)
                      .arg(perSecond, 0, 'f', 1)
                      .arg(last));
}
