/*
 * Makes the readings the plug-in simulator sends, each as finished text. ReplayedReadings loads
 * its file when built and hands out one line per call until none is left. SyntheticSignal never
 * ends: each call adds a floor, a slow sine drift, an occasional rise and noise, then moves its
 * index on by one. Its random parts share one engine, so adding, dropping or reordering a draw
 * changes every later reading of a given seed.
 */
#include "tools/plugin_simulator/reading_sources.h"

#include "core/number_rules.h"
#include "tools/common/tool_errors.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kFloorDbm = -100;
constexpr double kNoiseDb = 0.15;  // standard deviation
constexpr double kDriftDb = 0.8;
constexpr double kDriftPeriodSeconds = 600;
// An average, counted while no rise is under way: at 10 readings a second, each such reading has a
// chance of 1 in 600 of starting one.
constexpr double kMeanSecondsBetweenRises = 60;
constexpr double kShortestRiseSeconds = 20;
constexpr double kLongestRiseSeconds = 60;
constexpr double kLowestRiseDb = 1.5;
constexpr double kHighestRiseDb = 5;

// Two decimals, as a power meter shows them; never the user's regional format.
std::string readingText(double dBm) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), dBm,
                                      std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the text is bounded by the end pointer it returns.
    return {buffer.data(), result.ptr};
}

}  // namespace

FixedReading::FixedReading(double dBm) : m_text(PlainNumberText(dBm)) {}

ReplayedReadings::ReplayedReadings(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ToolFailure(QStringLiteral("cannot read the readings file %1: %2")
                              .arg(path, file.errorString())
                              .toStdString());
    }
    // The file is opened without text translation, so a CRLF file leaves a "\r" on each piece.
    // "-99.5\r\n\n-98\n" splits into four pieces and leaves two readings.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            m_lines.emplace_back(line.constData(), static_cast<std::size_t>(line.size()));
        }
    }
    if (m_lines.empty()) {
        throw ToolFailure(
            QStringLiteral("the readings file %1 holds no reading").arg(path).toStdString());
    }
}

std::optional<std::string> ReplayedReadings::next() {
    // The end is lasting: the index stays at the size, so further calls return nothing too.
    // PluginSimulator takes the empty result as the signal to finish.
    if (m_next == m_lines.size()) {
        return std::nullopt;
    }
    return m_lines[m_next++];
}

// The phase takes the first draw, so the engine must be seeded before it; members are initialised
// in the order the class declares them, not the order written here.
SyntheticSignal::SyntheticSignal(std::uint64_t seed, double readingsPerSecond)
    : m_random(seed), m_readingsPerSecond(readingsPerSecond), m_driftPhase(2 * kPi * uniform()) {}

std::optional<std::string> SyntheticSignal::next() {
    return readingText(nextLevel());
}

double SyntheticSignal::nextLevel() {
    // Time runs with the readings, not the clock, so a run repeats whatever the load.
    const double seconds = static_cast<double>(m_index) / m_readingsPerSecond;
    const double drift =
        kDriftDb * std::sin(2 * kPi * seconds / kDriftPeriodSeconds + m_driftPhase);
    const double level = kFloorDbm + drift + riseAt(m_index) + kNoiseDb * gaussian();
    ++m_index;
    return level;
}

// Expects an index that never goes back, since only the latest rise is remembered. While a rise
// lasts, no draw is made.
double SyntheticSignal::riseAt(std::int64_t index) {
    const bool rising = index < m_riseStart + m_riseLength;
    if (!rising && uniform() < 1 / (kMeanSecondsBetweenRises * m_readingsPerSecond)) {
        const double seconds =
            kShortestRiseSeconds + (kLongestRiseSeconds - kShortestRiseSeconds) * uniform();
        m_riseStart = index;
        // At least two readings, since a rise of one would have only phase 0, where the height is
        // zero. 30 s at 10 readings a second gives 300.
        m_riseLength = std::max<std::int64_t>(2, std::llround(seconds * m_readingsPerSecond));
        m_riseHeight = kLowestRiseDb + (kHighestRiseDb - kLowestRiseDb) * uniform();
    }
    // Tested anew instead of using the flag above, because a rise may have just begun at this
    // index.
    if (index >= m_riseStart + m_riseLength) {
        return 0;
    }
    // A raised cosine: the source drifts through the beam and out again.
    const double phase =
        static_cast<double>(index - m_riseStart) / static_cast<double>(m_riseLength);
    // Zero at phase 0, half the height at 0.25 and all of it at 0.5.
    return m_riseHeight * 0.5 * (1 - std::cos(2 * kPi * phase));
}

// From the engine's raw bits, which the standard fixes, so that every platform repeats a seed.
double SyntheticSignal::uniform() {
    // The shift leaves 53 bits of a 64-bit draw, as many as a double holds exactly, so the result
    // runs from 0 up to but not including 1.
    return static_cast<double>(m_random() >> 11) * 0x1.0p-53;
}

double SyntheticSignal::gaussian() {
    // The Box-Muller method, with mean 0 and deviation 1. Taking 1 - uniform() keeps zero out of
    // the logarithm.
    const double radius = std::sqrt(-2 * std::log(1 - uniform()));
    return radius * std::cos(2 * kPi * uniform());
}
