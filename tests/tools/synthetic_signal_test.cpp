/*
 * Checks the synthetic signal directly, without a process: the shape of a long series of levels,
 * and the text made from a level.
 */
#include "tools/plugin_simulator/reading_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(SyntheticSignal, IsANoiseFloorThatMovesSlowlyAndRisesNowAndThen) {
    constexpr double kPerSecond = 10;
    SyntheticSignal signal(3, kPerSecond);
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(20 * 60 * kPerSecond));
    // Twenty minutes at ten readings a second: 12000 levels.
    for (int i = 0; i < 20 * 60 * kPerSecond; ++i) {
        levels.push_back(signal.nextLevel());
    }
    for (std::size_t i = 1; i < levels.size(); ++i) {
        ASSERT_TRUE(std::isfinite(levels[i]));
        ASSERT_LT(std::abs(levels[i] - levels[i - 1]), 1.5) << "at reading " << i;
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The median, which rare rises hardly move; the maximum below must show them.
    EXPECT_NEAR(sorted[sorted.size() / 2], -100, 1);
    EXPECT_GT(sorted.front(), -102);
    EXPECT_GT(sorted.back(), -97);
    EXPECT_LT(sorted.back(), -93);
}

TEST(SyntheticSignal, WritesReadingsWithTwoDecimals) {
    SyntheticSignal signal(3, 10);
    SyntheticSignal same(3, 10);
    const std::string text = signal.next().value();
    // The point and two digits: in "-99.87" that is 6 - 3 = 3.
    EXPECT_EQ(text.size() - text.find('.'), 3U) << text;
    EXPECT_NEAR(std::stod(text), same.nextLevel(), 0.005);
}

}  // namespace
