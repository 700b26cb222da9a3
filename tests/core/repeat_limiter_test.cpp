#include "core/repeat_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

struct Fixture {
    std::vector<std::string> lines;
    RepeatLimiter limiter{[this](const std::string& line) { lines.push_back(line); }};
    RepeatLimiter::Clock::time_point start;

    void write(const std::string& line, int atMs) {
        limiter.write(line, start + milliseconds(atMs));
    }
};

TEST(RepeatLimiter, RepeatsGoThroughOnceASecondWithTheirCount) {
    Fixture f;
    for (int ms = 0; ms < 2500; ms += 10) {
        f.write("refused", ms);
    }
    f.write("other", 2500);
    EXPECT_EQ(f.lines, (std::vector<std::string>{"refused", "refused (99 more like it left out)",
                                                 "refused (99 more like it left out)", "other"}));
    // At the end the last of the 49 left out goes, with the count of the 48 before it:
    // the lines and their counts add up to the 250 written, as in the middle.
    f.limiter.flush();
    EXPECT_EQ(f.lines.back(), "refused (48 more like it left out)");
    f.limiter.flush();
    EXPECT_EQ(f.lines.size(), 5u);
}

TEST(RepeatLimiter, OneLeftOutGoesAtTheEndAsItIs) {
    Fixture f;
    f.write("refused", 0);
    f.write("refused", 10);
    f.limiter.flush();
    EXPECT_EQ(f.lines, (std::vector<std::string>{"refused", "refused"}));
}

TEST(RepeatLimiter, ALineAfterAQuietSecondGoesAsItIs) {
    Fixture f;
    f.write("refused", 0);
    f.write("refused", 1000);
    f.write("refused", 5000);
    EXPECT_EQ(f.lines, (std::vector<std::string>{"refused", "refused", "refused"}));
}

// Texts that never repeat, each naming another handle, cannot grow what is remembered;
// a forgotten text's count is written as it goes.
TEST(RepeatLimiter, ManyDifferentTextsAreForgottenOnceQuiet) {
    Fixture f;
    f.write("refused", 0);
    f.write("refused", 10);
    for (int i = 0; i < 10000; ++i) {
        f.write("handle " + std::to_string(i), 2000 + i * 1000);
    }
    EXPECT_EQ(f.lines.size(), 10002u);
    EXPECT_EQ(std::count(f.lines.begin(), f.lines.end(), "refused"), 2);
}

// 64 texts are remembered, and no more: the 65th within the second goes through each
// time, while a repeat of the first is still left out.
TEST(RepeatLimiter, RemembersSixtyFourTexts) {
    Fixture f;
    for (int i = 0; i < 65; ++i) {
        f.write("handle " + std::to_string(i), 0);
    }
    f.write("handle 64", 10);
    f.write("handle 0", 10);
    f.write("handle 63", 10);
    ASSERT_EQ(f.lines.size(), 66u);
    EXPECT_EQ(f.lines.back(), "handle 64");
}

}  // namespace
