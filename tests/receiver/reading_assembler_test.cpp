#include "receiver/reading_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Feeds `stream` in deliveries of `size` bytes, as a bounded arrival takes a backlog,
// and gives back every line of what was taken.
std::vector<std::string> linesTaken(const std::string& stream, std::size_t size) {
    ReadingAssembler readings;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stream.size(); at += size) {
        const bool moreWaiting = at + size < stream.size();
        const std::string taken = readings.take(stream.substr(at, size), moreWaiting);
        std::size_t start = 0;
        while (start < taken.size()) {
            const std::size_t end = std::min(taken.find('\n', start), taken.size());
            lines.push_back(taken.substr(start, end - start));
            start = end + 1;
        }
    }
    return lines;
}

TEST(ReadingAssembler, ABacklogCutAnywhereGivesOnlyWholeReadings) {
    const std::vector<std::string> sent{"-95.5", "-96.25", "-101.125", "-7", "-130.0625"};
    std::string stream;
    for (int i = 0; i < 2000; ++i) {
        stream += sent[static_cast<std::size_t>(i) % sent.size()] + '\n';
    }
    for (const std::size_t size : {1u, 2u, 3u, 7u, 4096u, 10000u}) {
        const std::vector<std::string> lines = linesTaken(stream, size);
        EXPECT_EQ(lines.size(), 2000u) << size;
        for (const std::string& line : lines) {
            EXPECT_NE(std::find(sent.begin(), sent.end(), line), sent.end())
                << "delivery size " << size << " gave " << line;
        }
    }
}

TEST(ReadingAssembler, CarriageReturnLineEndsCountAsLineEnds) {
    ReadingAssembler readings;
    EXPECT_EQ(readings.take("-95.5\r\n-9", true), "-95.5\r\n");
    EXPECT_EQ(readings.take("6\r\n", false), "-96\r\n");
}

// A plug-in that sends one reading per write without a line end.
TEST(ReadingAssembler, AReadingOnItsOwnIsWhole) {
    ReadingAssembler readings;
    EXPECT_EQ(readings.take("-95.5", false), "-95.5");
    EXPECT_EQ(readings.take("-96", false), "-96");
    // Cut short of what waits: held until the rest is there.
    EXPECT_EQ(readings.take("-9", true), "");
    EXPECT_EQ(readings.take("7.5", false), "-97.5");
}

TEST(ReadingAssembler, TheBytesAfterTheLastLineEndGoInFrontOfTheNext) {
    ReadingAssembler readings;
    EXPECT_EQ(readings.take("-95.5\n-96.0\n-9", false), "-95.5\n-96.0\n");
    EXPECT_EQ(readings.take("7.5", false), "-97.5");
    EXPECT_EQ(readings.take("-98\n", false), "-98\n");
}

TEST(ReadingAssembler, AnOverlongLineIsDroppedAndTheReadingsAfterItStay) {
    const std::string junk(5000, '7');
    {
        ReadingAssembler readings;
        EXPECT_EQ(readings.take(junk.substr(0, 4096), true), "");
        EXPECT_EQ(readings.take(junk.substr(4096), true), "");
        EXPECT_EQ(readings.take("77\n-60\n", false), "-60\n");
    }
    {
        // The backlog it came in ends it too.
        ReadingAssembler readings;
        EXPECT_EQ(readings.take(junk.substr(0, 4096), true), "");
        EXPECT_EQ(readings.take(junk.substr(4096), false), "");
        EXPECT_EQ(readings.take("-60", false), "-60");
    }
}

TEST(ReadingAssembler, ANewLinkStartsAfresh) {
    ReadingAssembler readings;
    EXPECT_EQ(readings.take("-95.5\n-9", false), "-95.5\n");
    readings.reset();
    EXPECT_EQ(readings.take("-60", false), "-60");
}

}  // namespace
