/*
 * Feeds bytes in the bridge's message format to a FrameChecker and compares the frames it returns:
 * their kind, raw bytes, body and problem. The single-frame table covers what one message may look
 * like; the tests after it cover what the checker remembers between frames and between reads,
 * namely a half-received frame, a sample still waiting for its end marker, and an overlong run
 * without a terminator. An empty problem text stands for a sound frame throughout.
 */
#include "tools/common/frame_checker.h"
#include "tools/host_simulator/sign_column_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = BridgeFrame::Kind;

// Has to stay above the next two constants: they are built from it at start-up, in order of
// declaration.
const std::string kFF = "\xFF";
const std::string kStatusReply = "^^1001" + kFF;
const std::string kEndMarker = "^^3001" + kFF;

std::string sample(const std::string& value) {
    return "#0" + value + kFF;
}

struct FrameCase {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string body;
    std::string problem;
};

class SingleFrames : public testing::TestWithParam<FrameCase> {};

// A fresh checker for each case keeps an open sample or a leftover byte from reaching the next
// one. The frame's bytes are compared with the whole input, so they include the 0xFF.
TEST_P(SingleFrames, AreClassifiedAndChecked) {
    FrameChecker checker(signColumnSamples());
    const std::vector<BridgeFrame> frames = checker.read(GetParam().bytes);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].kind, GetParam().kind);
    EXPECT_EQ(frames[0].bytes, GetParam().bytes);
    EXPECT_EQ(frames[0].body, GetParam().body);
    EXPECT_EQ(frames[0].problem, GetParam().problem);
}

// A frame that breaks a rule keeps its kind and body, so the caller can still show it: ^^201301 is
// read as the code ^^2013 with the body 01, and only the leading zero makes it a problem. An
// unknown frame has an empty body instead.
INSTANTIATE_TEST_SUITE_P(
    BridgeMessages, SingleFrames,
    testing::Values(FrameCase{"StatusReply", kStatusReply, Kind::StatusReply, "", ""},
                    FrameCase{"ChannelReply", "^^20131" + kFF, Kind::ChannelReply, "1", ""},
                    FrameCase{"TextMessage", "^^1002abc" + kFF, Kind::TextMessage, "abc", ""},
                    FrameCase{"StatusReplyWithMore", "^^1001x" + kFF, Kind::StatusReply, "x",
                              "bytes after the code"},
                    FrameCase{"ChannelCountMissing", "^^2013" + kFF, Kind::ChannelReply, "",
                              "channel count is not a positive number"},
                    FrameCase{"ChannelCountPadded", "^^201301" + kFF, Kind::ChannelReply, "01",
                              "channel count is not a positive number"},
                    FrameCase{"ChannelCountThenBlank", "^^20131 " + kFF, Kind::ChannelReply, "1 ",
                              "channel count is not a positive number"},
                    FrameCase{"ChannelCountZero", "^^20130" + kFF, Kind::ChannelReply, "0",
                              "channel count is not a positive number"},
                    FrameCase{"SampleWithoutValue", sample(""), Kind::Sample, "",
                              "sample value is not a sign-column number"},
                    FrameCase{"SampleWithoutSignColumn", sample("12.5"), Kind::Sample, "12.5",
                              "sample value is not a sign-column number"},
                    FrameCase{"SampleWithUnit", sample("-95.5 dBm"), Kind::Sample, "-95.5 dBm",
                              "sample value is not a sign-column number"},
                    FrameCase{"EndMarkerAlone", kEndMarker, Kind::EndMarker, "",
                              "end marker without a sample"},
                    FrameCase{"UnknownCode", "^^9999" + kFF, Kind::Unknown, "", "unknown message"},
                    FrameCase{"LowerCase", "#1 5" + kFF, Kind::Unknown, "", "unknown message"},
                    FrameCase{"Empty", kFF, Kind::Unknown, "", "empty frame"}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// One byte per read puts a split at every possible place, inside codes, values and end markers
// alike. The six messages must come out as six frames, and the blank in the sign column stays part
// of the body.
TEST(FrameChecker, ReassemblesFramesSplitAnywhere) {
    const std::string stream = kStatusReply + "^^20131" + kFF + sample("-87.25") + kEndMarker +
                               sample(" .241545893719807") + kEndMarker;
    FrameChecker checker(signColumnSamples());
    std::vector<BridgeFrame> frames;
    for (const char byte : stream) {
        for (BridgeFrame& frame : checker.read(std::string(1, byte))) {
            frames.push_back(std::move(frame));
        }
    }
    std::vector<std::string> bodies;
    for (const BridgeFrame& frame : frames) {
        EXPECT_FALSE(frame.broken()) << frame.problem;
        bodies.push_back(frame.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"", "1", "-87.25", "", " .241545893719807", ""}));
}

// The second sample takes over as the open one: the first end marker closes it without a problem,
// which leaves nothing for the second end marker to close.
TEST(FrameChecker, ReportsASampleThatComesBeforeTheEndMarkerOfThePreviousOne) {
    FrameChecker checker(signColumnSamples());
    const auto frames = checker.read(sample(" 1") + sample(" 2") + kEndMarker + kEndMarker);
    ASSERT_EQ(frames.size(), 4U);
    EXPECT_EQ(frames[0].problem, "");
    EXPECT_EQ(frames[1].problem, "sample before the end marker of the previous one");
    EXPECT_EQ(frames[2].problem, "");
    EXPECT_EQ(frames[3].problem, "end marker without a sample");
}

// Messages in between are reported but do not close the sample, so its end marker still counts as
// paired, and the status reply after that is sound again.
TEST(FrameChecker, ReportsAMessageBetweenASampleAndItsEndMarker) {
    FrameChecker checker(signColumnSamples());
    const auto frames =
        checker.read(sample(" 1") + kStatusReply + "^^1002x" + kFF + kEndMarker + kStatusReply);
    std::vector<std::string> problems;
    problems.reserve(frames.size());
    for (const BridgeFrame& frame : frames) {
        problems.push_back(frame.problem);
    }
    const std::string between = "message between a sample and its end marker";
    EXPECT_EQ(problems, (std::vector<std::string>{"", between, between, "", ""}));
}

// The overlong run is reported as soon as it reaches 32767 bytes, without waiting for a
// terminator. The rest of it is dropped silently up to and including the next 0xFF, which here
// ends "more"; the status reply behind it is the first frame to be read again.
TEST(FrameChecker, ReportsAFrameWithoutTerminatorOnceAndReadsTheNextGoodOne) {
    FrameChecker checker(signColumnSamples());
    const std::string garbage(32767, 'x');
    const auto first = checker.read(garbage);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].problem, "no terminator within 32767 bytes");
    EXPECT_TRUE(checker.read(garbage).empty());
    const auto next = checker.read("more" + kFF + kStatusReply);
    ASSERT_EQ(next.size(), 1U);
    EXPECT_EQ(next[0].kind, Kind::StatusReply);
    EXPECT_FALSE(next[0].broken());
}

// The count after the dots is the full length, not the number of bytes left out: two of four are
// shown, and it says 4.
TEST(HexBytes, ShowsEveryByteUpToTheLimitThenCounts) {
    EXPECT_EQ(hexBytes(kStatusReply), "5E 5E 31 30 30 31 FF");
    EXPECT_EQ(hexBytes("abcd", 2), "61 62 ... (4 bytes)");
}

}  // namespace
