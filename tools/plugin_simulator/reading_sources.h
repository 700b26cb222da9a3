#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

/// Where the plug-in's readings come from: each call gives the text of the next one.
class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    /// Nothing once the source has run out.
    virtual std::optional<std::string> next() = 0;
};

/// The same level every time.
class FixedReading : public ReadingSource {
public:
    explicit FixedReading(double dBm);
    std::optional<std::string> next() override { return m_text; }

private:
    std::string m_text;
};

/// The lines of a text file, once each, as they stand; blank lines are no readings.
class ReplayedReadings : public ReadingSource {
public:
    /// Raises ToolFailure when the file cannot be read or holds no reading.
    explicit ReplayedReadings(const QString& path);
    std::optional<std::string> next() override;

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

/// A radiometer's noise floor with a slow drift and now and then a rise, the same for
/// the same seed and rate.
class SyntheticSignal : public ReadingSource {
public:
    SyntheticSignal(std::uint64_t seed, double readingsPerSecond);
    std::optional<std::string> next() override;

    /// The level of the next reading in dBm, before it is written as text.
    double nextLevel();

private:
    double uniform();
    double gaussian();
    double riseAt(std::int64_t index);

    std::mt19937_64 m_random;
    double m_readingsPerSecond;
    double m_driftPhase;
    std::int64_t m_index = 0;
    std::int64_t m_riseStart = 0;
    std::int64_t m_riseLength = 0;
    double m_riseHeight = 0;
};
