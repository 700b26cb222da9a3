/*
 * Feeds ReadingAssembler sequences of arrivals and checks the text and the reading count that each
 * take gives back. What take gives depends on the arrivals before it, so a sequence goes through
 * one assembler in order. On a fresh link an arrival without a line end comes out at once; after
 * an arrival that ends a line, a later unfinished tail is held until its own end comes. The table
 * compares text arrival by arrival, while the split and backlog tests join the texts and compare
 * them line by line through linesOf.
 */
#include "receiver/reading_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Arrival {
    std::string bytes;
    /// More bytes already wait behind it: the link's bound cut it.
    bool moreWaiting = false;
};

// Both lists need the same length: an arrival that gives nothing still has its entry, an empty
// string.
struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    /// What each arrival gives, in order.
    std::vector<std::string> taken;
};

std::vector<std::string> takenTexts(const std::vector<Arrival>& arrivals) {
    ReadingAssembler readings;
    std::vector<std::string> taken;
    taken.reserve(arrivals.size());
    for (const Arrival& arrival : arrivals) {
        taken.push_back(readings.take(arrival.bytes, arrival.moreWaiting).text);
    }
    return taken;
}

// Long enough to be dropped when it has to be held as an unfinished line, yet given whole when it
// arrives alone on a link that is not line-ended.
const std::string kLong(5000, '7');

// In the row where a line-ended link holds the tail, "-9" gives nothing, "6\n-97" completes
// "-96\n" and leaves "-97" held, and ".5\n" completes "-97.5\n". In the backlog row no line end
// ever comes, so the dropping stops with "77", the first arrival with nothing waiting behind it,
// and "-60" comes out.
const std::vector<Case> kCases{
    {"one reading a write, no line end", {{"-95.5"}, {"-96"}}, {"-95.5", "-96"}},
    {"one reading a write, line end first", {{"\n-140"}, {"\n-150"}}, {"\n-140", "\n-150"}},
    {"the rest after a line end is not held before the link is line-ended",
     {{"-5.5\n6"}, {"5.5\r\n"}},
     {"-5.5\n6", "5.5\r\n"}},
    {"two readings in one piece, then one alone",
     {{"-95.5\n-96.0"}, {"-5.5\n"}},
     {"-95.5\n-96.0", "-5.5\n"}},
    {"a line-ended link holds what follows the last line end",
     {{"-95.5\n"}, {"-9"}, {"6\n-97"}, {".5\n"}},
     {"-95.5\n", "", "-96\n", "-97.5\n"}},
    {"cut short of what waits on a link that is not line-ended",
     {{"-95.5\n-9", true}, {"7.5"}},
     {"-95.5\n", "-97.5"}},
    {"a lone CR ends a line", {{"-95.5\r"}, {"-9"}, {"6\r"}}, {"-95.5\r", "", "-96\r"}},
    {"CR LF split between arrivals",
     {{"-95.5\r"}, {"\n-96\r"}, {"\n"}},
     {"-95.5\r", "\n-96\r", ""}},
    {"line ends alone are no reading", {{"-95.5\n"}, {"\r\n"}, {"\n\n"}}, {"-95.5\n", "", ""}},
    {"a long reading alone is taken whole", {{"-95.5" + kLong}}, {"-95.5" + kLong}},
    {"an overlong held line is dropped up to its line end",
     {{"-1\n"}, {kLong}, {"7\n-60\n-61\n"}, {"-62\n"}},
     {"-1\n", "", "-60\n-61\n", "-62\n"}},
    {"an overlong line cut from its backlog is dropped up to the backlog's end",
     {{kLong.substr(0, 4096), true}, {kLong.substr(4096), true}, {"77"}, {"-60"}},
     {"", "", "", "-60"}},
    {"after an overlong line each later reading comes",
     {{"-1\n"}, {kLong}, {"\n"}, {"-60\n"}, {"-61\n-62\n"}},
     {"-1\n", "", "", "-60\n", "-61\n-62\n"}},
};

TEST(ReadingAssembler, ArrivalsGiveTheReadingsThatWereSent) {
    for (const Case& c : kCases) {
        EXPECT_EQ(takenTexts(c.arrivals), c.taken) << c.name;
    }
}

// The lines of `text` that hold more than line ends, whatever ends them.
std::vector<std::string> linesOf(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further line end find gives npos, which min turns into the text's size, so an
        // unended last line still counts.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// Every split of a line-ended reading into two or three arrivals gives that reading.
TEST(ReadingAssembler, ALineEndedLinkGivesReadingsWholeHoweverTheyAreSplit) {
    for (const std::string reading : {"-95.5\n", "-101.25\r\n", "-87\r"}) {
        for (std::size_t first = 1; first < reading.size(); ++first) {
            // When second equals first the middle piece is empty, and when it equals the size the
            // last one is; this covers the splits in two, and an empty arrival must add nothing.
            for (std::size_t second = first; second <= reading.size(); ++second) {
                ReadingAssembler readings;
                ASSERT_EQ(readings.take("-1\n", false).text, "-1\n");
                std::string taken = readings.take(reading.substr(0, first), false).text;
                taken += readings.take(reading.substr(first, second - first), false).text;
                taken += readings.take(reading.substr(second), false).text;
                // Compared by line because a LF that arrives apart from its CR is not given back.
                EXPECT_EQ(linesOf(taken), linesOf(reading)) << first << " " << second;
            }
        }
    }
}

// A backlog taken in bounded arrivals, as the link takes it under load.
TEST(ReadingAssembler, ABacklogCutAtEverySizeGivesOnlyWholeReadings) {
    const std::vector<std::string> sent{"-95.5", "-96.25", "-101.125", "-7", "-130.0625"};
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        std::string stream;
        for (int i = 0; i < 1000; ++i) {
            stream += sent[static_cast<std::size_t>(i) % sent.size()] + lineEnd;
        }
        const std::vector<std::string> sentLines = linesOf(stream);
        // Takes each size up to 64, then steps of 37. The stream is 7000 or 8000 bytes long, so
        // the largest sizes take it in one arrival.
        for (std::size_t size = 1; size <= 10000; size += size < 64 ? 1 : 37) {
            ReadingAssembler readings;
            std::size_t count = 0;
            std::string taken;
            for (std::size_t at = 0; at < stream.size(); at += size) {
                // True for all pieces but the last. It makes the assembler hold a cut tail even
                // before a line has ended, such as the lone "-" that comes first at size 1.
                const bool moreWaiting = at + size < stream.size();
                const ReadingAssembler::Taken arrival =
                    readings.take(std::string_view(stream).substr(at, size), moreWaiting);
                // A reading given in two parts would leave the joined text unchanged, but not the
                // count.
                count += arrival.readings;
                taken += arrival.text;
            }
            ASSERT_EQ(count, 1000u) << "size " << size << ", line end " << int{lineEnd[0]};
            ASSERT_EQ(linesOf(taken), sentLines) << "size " << size;
        }
    }
}

TEST(ReadingAssembler, CountsTheNonBlankLinesTaken) {
    ReadingAssembler readings;
    // The blank line is not counted, but the unended "-97" is: the link was not line-ended before
    // this arrival, so the tail is not held.
    EXPECT_EQ(readings.take("-95.5\n\n-96\r\n-97", false).readings, 3u);
    EXPECT_EQ(readings.take("-98\n", false).readings, 1u);
    EXPECT_EQ(readings.take(" \t\n", false).readings, 0u);
}

TEST(ReadingAssembler, ANewLinkStartsAfresh) {
    ReadingAssembler readings;
    EXPECT_EQ(readings.take("-95.5\n", false).text, "-95.5\n");
    EXPECT_EQ(readings.take("-9", false).text, "");
    readings.reset();
    // Nothing held, and no longer line-ended: a reading alone is whole again.
    EXPECT_EQ(readings.take("-60", false).text, "-60");
}

}  // namespace
