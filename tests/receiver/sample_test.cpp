/*
 * Checks how a signal reading becomes a sample for the host: which number is taken from the text,
 * how it is converted, and in what order the result is shown and written. Each test sets up the
 * bridge state and a recording host, passes one reading to the sender and compares the host's log
 * or its raw writes. Tables cover conversions and the conditions that stop a sample; later tests
 * make the host refuse writes or send again during its yield. The last ones feed random bytes and
 * call the number reader directly.
 */
#include "core/bridge_state.h"
#include "core/number_rules.h"
#include "host/messages.h"
#include "receiver/sample_computation.h"
#include "receiver/sample_sender.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// State, host and sender live together because a sample depends on all three. A new one for each
// case keeps waiting samples and recorded writes from leaking into the next.
struct Fixture {
    BridgeState state;
    Recorder host;
    SampleSender sender;

    // The sender stops at once while HostReady is false, so a ready host is the starting point and
    // the HostNotReady case takes it back.
    Fixture() { state.HostReady = kTrue; }

    // The number comes from LastReading, while the handed-in text can only stop the sample: "-130"
    // with "Aborted" sends nothing, and with an empty text it sends as usual.
    void send(const std::string& reading, const std::string& handedIn = "") {
        state.LastReading = reading;
        sender.GetSendData(handedIn, state, host);
    }
};

// The four steps of one complete sample, in order. The value keeps its sign column, so 5 is passed
// as " 5" and -130 as "-130". The log spells the byte 0xFF as <FF>, while the host's writes hold
// the raw byte.
Log sampleLog(const std::string& valueText) {
    return {"status " + valueText, "repaint", "write #0" + valueText + "<FF>^^3001<FF>", "yield"};
}

TEST(SampleSender, WorkedExampleInItsOrder) {
    Fixture f;
    f.send("-130");
    EXPECT_EQ(f.host.log, sampleLog(" 2.41545893719807"));
    EXPECT_EQ(f.host.writes, (std::vector<std::string>{"#0 2.41545893719807\xFF^^3001\xFF"}));
}

struct ReadingCase {
    std::string reading;
    double antLoss;
    bool useDbm;
    std::string valueText;
};

class Readings : public testing::TestWithParam<ReadingCase> {};

// With UseDbm the value is the reading plus AntLoss, so -95.5 with 2 gives -93.5. Without it the
// value is a temperature, and each 10 dB less divides it by ten: 2.415..., .2415..., .02415...,
// with no zero before the point.
TEST_P(Readings, GiveTheirSample) {
    Fixture f;
    f.state.AntLoss = GetParam().antLoss;
    f.state.UseDbm = toBoolean16(GetParam().useDbm);
    f.send(GetParam().reading);
    EXPECT_EQ(f.host.log, sampleLog(GetParam().valueText)) << GetParam().reading;
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, Readings,
    testing::Values(ReadingCase{"-130", 0, false, " 2.41545893719807"},
                    ReadingCase{"-140", 0, false, " .241545893719807"},
                    ReadingCase{"-150", 0, false, " .0241545893719807"},
                    ReadingCase{"-130", 0, true, "-130"}, ReadingCase{"-95.5", 2, true, "-93.5"},
                    ReadingCase{"5", 0, true, " 5"},
                    // The zero test comes before the loss is added.
                    ReadingCase{"-3", 3, true, " 0"}, ReadingCase{"-95.5 dBm", 0, true, "-95.5"},
                    // Coalesced readings: the first line's number counts.
                    ReadingCase{"-95.5\n-96.0", 0, true, "-95.5"},
                    ReadingCase{"5.5\n6", 0, true, " 5.5"},
                    ReadingCase{"\r\n  \n-97\r\n", 0, true, "-97"},
                    // Far below any real level the power underflows to nothing.
                    ReadingCase{"-1e400", 0, false, " 0"}));

// Expected texts worked out apart from the code, at levels where evaluating the
// steps in another order (power over Boltzmann's product, say) changes the 15th digit.
TEST(SampleSender, TemperatureFollowsTheStepsInTheirOrder) {
    // The last digits show the rounding of each step. -132 and -172 lie 40 dB apart and would
    // share their digits in exact arithmetic, yet one text ends in 544 and the other in 545.
    const struct {
        const char* reading;
        const char* bandwidth;
        const char* valueText;
    } cases[] = {
        {"-161.4", "3000", " .0017498453141908"}, {"-172", "3000", " .000152405155671545"},
        {"-154", "3000", " .00961611523076079"},  {"-132", "3000", " 1.52405155671544"},
        {"-124", "3000", " 9.6161152307608"},     {"-102", "3000", " 1524.05155671544"},
        {"-83.1", "3000", " 118304.062649383"},   {"-15", "3000", " 763835183615.551"},
        {"5.5", "3000", " 85703717206177.7"},     {"-161.4", "1", " 5.24953594257238"},
        {"-85.7", "2500", " 78015.5015630989"},   {"-141", "10000", " .0575600170090059"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.host.bandwidth = c.bandwidth;
        f.send(c.reading);
        EXPECT_EQ(f.host.log, sampleLog(c.valueText)) << c.reading << " dBm at " << c.bandwidth;
    }
}

// The arrange step is a plain function pointer, so the lambdas in the table can't capture anything
// and must work through the fixture they are given.
struct StopCase {
    const char* name;
    void (*arrange)(Fixture&);
    std::string reading;
    std::string handedIn;
};

class Stops : public testing::TestWithParam<StopCase> {};

// An empty log rules out the status and the repaint as well as the write, so every check,
// including the one for a finite result, must come before the first output.
TEST_P(Stops, SendAndShowNothing) {
    Fixture f;
    GetParam().arrange(f);
    f.send(GetParam().reading, GetParam().handedIn);
    EXPECT_TRUE(f.host.log.empty());
}

void nothing(Fixture&) {}

INSTANTIATE_TEST_SUITE_P(
    Checks, Stops,
    testing::Values(
        StopCase{"HostNotReady", [](Fixture& f) { f.state.HostReady = kFalse; }, "-130", ""},
        StopCase{"NoHostConnection", [](Fixture& f) { f.host.exists = false; }, "-130", ""},
        StopCase{"HostNotConnected", [](Fixture& f) { f.host.connected = false; }, "-130", ""},
        StopCase{"AbortedHandedIn", nothing, "-130", "Aborted"},
        StopCase{"AbortedReading", nothing, "Aborted", "Aborted"},
        StopCase{"EmptyReading", nothing, "", ""}, StopCase{"Zero", nothing, "0", ""},
        StopCase{"ZeroPointZero", nothing, "0.0", "0.0"},
        StopCase{"MinusZero", nothing, "-0", "-0"},
        StopCase{"Letters", nothing, "letters", "letters"},
        // 10^(v/10) overflows: a non-finite sample is never sent.
        StopCase{"TemperatureOverflow", nothing, "1e400", ""},
        StopCase{"DbmOverflow",
                 [](Fixture& f) {
                     // Both numbers are finite, but 1e308 plus the largest double, about 1.8e308,
                     // passes the range and the sum is infinite.
                     f.state.UseDbm = kTrue;
                     f.state.AntLoss = std::numeric_limits<double>::max();
                 },
                 "1e308", ""},
        // Past the double range the reading is the largest double, whose 15-digit
        // text reads back as infinity.
        StopCase{"DbmPastTheRange", [](Fixture& f) { f.state.UseDbm = kTrue; }, "1E400", ""},
        StopCase{"DbmFourHundredZeros", [](Fixture& f) { f.state.UseDbm = kTrue; },
                 "1" + std::string(400, '0'), ""}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(SampleSender, AbortedIsComparedExactly) {
    Fixture f;
    f.send("-130", "aborted");
    // Four entries are status, repaint, write and yield, so the lower-case word stopped nothing.
    EXPECT_EQ(f.host.log.size(), 4u);
}

// -130 dBm is 1e-16 W, 7246.3768115942 kK at 1 Hz.
TEST(SampleSender, BandwidthTextBelowOneHertzCountsAsOne) {
#ifdef __MINGW32__
    GTEST_SKIP() << "MinGW's pow is not correctly rounded: 10^-13 is 11 units in the last "
                    "place off, and -130 dBm at 1 Hz gives 7246.37681159421";
#endif
    // The text is read up to the first character that can't belong to a number, with blanks
    // skipped: "3,000" counts as 3 and "3 000" as 3000. "1e400" is held at the largest double,
    // which gives the tiny last value.
    const std::pair<const char*, const char*> cases[] = {
        {"", " 7246.3768115942"},           {"letters", " 7246.3768115942"},
        {"0", " 7246.3768115942"},          {"0.5", " 7246.3768115942"},
        {"-3000", " 7246.3768115942"},      {" 3000", " 2.41545893719807"},
        {"3,000", " 2415.45893719807"},     {"3 000", " 2.41545893719807"},
        {"1e400", " 4.03093090309276e-305"}};
    for (const auto& [text, valueText] : cases) {
        Fixture f;
        f.host.bandwidth = text;
        f.send("-130");
        EXPECT_EQ(f.host.log, sampleLog(valueText)) << text;
    }
}

// A sample that was refused leaves nothing behind: its message and end marker go together.
TEST(SampleSender, FailedWritesAreSkippedAndTheRestStillRuns) {
    Fixture f;
    f.host.failWrites = true;
    f.send("-130");
    EXPECT_EQ(f.host.log, (Log{"status  2.41545893719807", "repaint",
                               "write #0 2.41545893719807<FF>^^3001<FF>", "yield"}));
    // The single write expected below shows that the refused sample is not kept for another try.
    f.host.failWrites = false;
    f.send("-130");
    EXPECT_EQ(f.host.writes, (std::vector<std::string>{"#0 2.41545893719807\xFF^^3001\xFF"}));
}

// The end marker goes with its message, before the yield: whatever the yield brings
// (the connection's end, a reply written meanwhile) comes after the whole pair.
TEST(SampleSender, TheEndMarkerGoesWithItsMessageBeforeTheYield) {
    Fixture f;
    f.state.UseDbm = kTrue;
    f.host.onYield = [&] { f.host.writeToHost("^^1001\xFF"); };
    f.send("-80");
    EXPECT_EQ(f.host.writes, (std::vector<std::string>{"#0-80\xFF^^3001\xFF", "^^1001\xFF"}));
}

// A sample made during the yield waits until the pair under way has its end marker,
// and then for the event loop's next turn.
TEST(SampleSender, NestedSampleIsWrittenAfterTheEndMarkerUnderWay) {
    Fixture f;
    f.state.UseDbm = kTrue;
    // The hook runs inside the outer GetSendData call, so the sender is entered again before it
    // has returned. The expected log has -90 only once: the yield after the later write does not
    // set off another sample.
    f.host.onYield = [&] { f.send("-90"); };
    f.send("-80");
    EXPECT_EQ(f.host.laterWrites, 1);
    // The test plays the event loop here. The nested sample was already shown by then; only its
    // write and the yield after it were put off.
    f.sender.writeWaiting(f.host);
    EXPECT_EQ(f.host.writes,
              (std::vector<std::string>{"#0-80\xFF^^3001\xFF", "#0-90\xFF^^3001\xFF"}));
    EXPECT_EQ(f.host.log, (Log{"status -80", "repaint", "write #0-80<FF>^^3001<FF>", "yield",
                               "status -90", "repaint", "write #0-90<FF>^^3001<FF>", "yield"}));
    // Nothing was left waiting after the second pair, so no further turn was asked for.
    EXPECT_EQ(f.host.laterWrites, 1);
}

// A flood of samples during one yield keeps only the newest few, written one pair
// a turn of the event loop.
TEST(SampleSender, SamplesWaitingForAPairAreFewAndTheNewestWin) {
    Fixture f;
    f.state.UseDbm = kTrue;
    f.host.onYield = [&] {
        // Ten samples, -90 to -99, arrive during one yield. Four places are kept, so -90 to -95
        // are dropped and -96 to -99 go out, oldest first.
        for (int level = -90; level > -100; --level) {
            f.send(std::to_string(level));
        }
    };
    f.send("-80");
    EXPECT_EQ(f.host.writes, (std::vector<std::string>{"#0-80\xFF^^3001\xFF"}));
    f.host.writes.clear();
    // One turn more than there are samples: the fifth finds nothing waiting and must write
    // nothing.
    for (int turn = 0; turn < 5; ++turn) {
        f.sender.writeWaiting(f.host);
    }
    EXPECT_EQ(f.host.writes,
              (std::vector<std::string>{"#0-96\xFF^^3001\xFF", "#0-97\xFF^^3001\xFF",
                                        "#0-98\xFF^^3001\xFF", "#0-99\xFF^^3001\xFF"}));
    // Asked once after each pair that left samples waiting, never twice at a time.
    EXPECT_EQ(f.host.laterWrites, 4);
}

TEST(SampleSender, RepeatedPollSendsTheSameReadingAgain) {
    Fixture f;
    f.send("-130");
    // Calls the sender directly, because send() would store the reading again and hide whether the
    // first call had cleared it.
    f.sender.GetSendData("", f.state, f.host);
    ASSERT_EQ(f.host.writes.size(), 2u);
    EXPECT_EQ(f.host.writes[0], f.host.writes[1]);
}

TEST(SampleSender, AnyBytesGiveAWellFormedFiniteSampleOrNothing) {
    // The fixed seed repeats the same texts on every run, so a failing round can be reproduced.
    std::mt19937 random(9);
    const std::string alphabet = "0123456789.eE+- \n\t\r\xFF";
    for (int round = 0; round < 20000; ++round) {
        Fixture f;
        // Units alternate every round and the kind of text changes every third, so six rounds
        // cover each pairing of the two.
        f.state.UseDbm = toBoolean16(round % 2 == 0);
        auto randomText = [&] {
            std::string text;
            const std::size_t length = random() % 24;
            for (std::size_t i = 0; i < length; ++i) {
                // Every third round uses arbitrary bytes. The others draw from characters found in
                // numbers, which reach the conversion far more often, plus 0xFF, the byte that
                // ends a message.
                text.push_back(round % 3 == 0 ? static_cast<char>(random())
                                              : alphabet[random() % alphabet.size()]);
            }
            return text;
        };
        f.host.bandwidth = randomText();
        f.send(randomText());
        if (f.host.writes.empty()) {
            continue;
        }
        ASSERT_EQ(f.host.writes.size(), 1u);
        const std::string& pair = f.host.writes[0];
        const std::string marker = "^^3001\xFF";
        // The three extra bytes are "#0" and the closing 0xFF, so the value has at least one
        // character and the subtractions below can't wrap around.
        ASSERT_GT(pair.size(), marker.size() + 3);
        ASSERT_EQ(pair.substr(0, 2), "#0");
        ASSERT_EQ(pair.substr(pair.size() - marker.size()), marker);
        const std::string sample = pair.substr(0, pair.size() - marker.size());
        ASSERT_EQ(sample.back(), '\xFF');
        // From "#0-80" and its 0xFF, six bytes, this takes three characters from the third on:
        // "-80".
        const std::string value = sample.substr(2, sample.size() - 3);
        EXPECT_EQ(value.find('\xFF'), std::string::npos);
        // Reading the value and formatting it again must give the same text, so nothing but the
        // formatter's own spelling of a number passes.
        EXPECT_EQ(SignColumnText(LeadingNumber(value)), value);
    }
}

TEST(ReadingNumber, ReadsTheFirstNonBlankLine) {
    EXPECT_EQ(ReadingNumber("-95.5\n-96.0"), -95.5);
    EXPECT_EQ(ReadingNumber("5.5\n6"), 5.5);
    // Blanks within the line are dropped, which makes "- 9 5" -95, but the line feed still ends
    // the number, so the 7 is not joined on.
    EXPECT_EQ(ReadingNumber("\n \n - 9 5 \n 7"), -95);
    // The first line with any text decides, even without a number in it; the -95 below is not
    // tried, and the sender treats the resulting 0 as no reading.
    EXPECT_EQ(ReadingNumber("dBm\n-95"), 0);
    EXPECT_EQ(ReadingNumber(" \n\t"), 0);
}

}  // namespace
