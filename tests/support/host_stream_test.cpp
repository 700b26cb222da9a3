/*
 * Checks how a HostStream judges a stream of framed messages: whether their order is legal, which
 * fault comes first and how many frames of each kind came. A 0xFF ends a frame, and a sample, "#0"
 * and its value, must be followed at once by the end marker "^^3001". Bytes go in through feed in
 * pieces of any size; finish then says that no more will come, which turns an open pair or a cut
 * frame into a fault.
 */
#include "support/host_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = HostStream::Kind;

// A sample must carry one of these values whole: "#0-95" is a fault although "-95.5" begins with
// it.
const std::vector<std::string> kSent = {"-95.5", "-96.25"};

struct StreamCase {
    const char* name;
    // In these literals \xFF must not stand before a hex digit, which the escape would take in.
    std::string bytes;
    /// What the first fault says, after the frame; empty for a sound stream.
    std::string fault;
};

class Streams : public testing::TestWithParam<StreamCase> {};

// The same verdict whether the bytes come at once or one at a time.
TEST_P(Streams, GetTheirVerdictHoweverTheBytesCome) {
    HostStream whole(kSent);
    whole.feed(GetParam().bytes);
    whole.finish();
    HostStream byByte(kSent);
    for (const char byte : GetParam().bytes) {
        byByte.feed(std::string(1, byte));
    }
    byByte.finish();
    for (const HostStream* stream : {&whole, &byByte}) {
        if (GetParam().fault.empty()) {
            EXPECT_TRUE(stream->sound()) << stream->summary();
        } else {
            // Ends the test when there is no fault, since front() on an empty list is undefined.
            ASSERT_FALSE(stream->faults().empty());
            const std::string& first = stream->faults().front();
            // Only the tail is compared, so a case may leave out the frame's number and text. min
            // keeps the unsigned subtraction from wrapping: a fault of 10 characters against 30
            // expected starts at 10 - 10 = 0 and fails as a mismatch, where substr would throw.
            EXPECT_EQ(first.substr(first.size() - std::min(first.size(), GetParam().fault.size())),
                      GetParam().fault);
        }
    }
    EXPECT_EQ(whole.faults(), byByte.faults());
}

INSTANTIATE_TEST_SUITE_P(
    HostStream, Streams,
    testing::Values(
        StreamCase{"Sound",
                   "^^1001\xFF^^20131\xFF#0-95.5\xFF^^3001\xFF#0-96.25\xFF^^3001\xFF^^1002hi\xFF",
                   ""},
        StreamCase{"Empty", "", ""},
        StreamCase{"StatusReplyInsideAPair", "#0-95.5\xFF^^1001\xFF^^3001\xFF",
                   "frame 2 \"^^1001\": message between a sample and its end marker"},
        StreamCase{"ChannelReplyInsideAPair", "#0-95.5\xFF^^20131\xFF^^3001\xFF",
                   "message between a sample and its end marker"},
        StreamCase{"PairInsideAPair", "#0-95.5\xFF#0-96.25\xFF^^3001\xFF^^3001\xFF",
                   "sample before the end marker of the previous one"},
        StreamCase{"EndMarkerAlone", "^^1001\xFF^^3001\xFF", "end marker without a sample"},
        StreamCase{"CutReading", "#0 5\xFF^^3001\xFF", "a sample value that was never sent"},
        StreamCase{"CutReadingWithoutItsSign", "#0 .5\xFF^^3001\xFF",
                   "a sample value that was never sent"},
        StreamCase{"ValueWithoutItsTail", "#0-95\xFF^^3001\xFF",
                   "a sample value that was never sent"},
        StreamCase{"EndsInsideAPair", "#0-95.5\xFF^^3001\xFF#0-96.25\xFF",
                   "at the end: the last sample message without its end marker"},
        StreamCase{"EndsInsideAFrame", "^^1001\xFF^^10",
                   "4 bytes: \"^^10\": bytes without a terminator at the end"},
        StreamCase{"UnknownCode", "^^9999\xFF", "unknown message"},
        StreamCase{"StatusReplyWithMore", "^^1001x\xFF", "bytes after the code"},
        StreamCase{"EmptyFrame", "\xFF", "empty frame"},
        StreamCase{"TwoChannels", "^^20132\xFF",
                   "a channel reply that does not count one channel"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(HostStream, CountsEachKindAndEachValue) {
    HostStream stream(kSent);
    // The third pair is split: its sample ends this feed and its end marker starts the next.
    stream.feed("^^1001\xFF#0-95.5\xFF^^3001\xFF^^20131\xFF#0-95.5\xFF^^3001\xFF#0-96.25\xFF");
    stream.feed("^^3001\xFF^^1001\xFF^^1002x\xFF");
    EXPECT_TRUE(stream.sound()) << stream.summary();
    EXPECT_EQ(stream.count(Kind::Sample), 3U);
    EXPECT_EQ(stream.count(Kind::EndMarker), 3U);
    EXPECT_EQ(stream.count(Kind::StatusReply), 2U);
    EXPECT_EQ(stream.count(Kind::ChannelReply), 1U);
    EXPECT_EQ(stream.count(Kind::TextMessage), 1U);
    EXPECT_EQ(stream.count(Kind::Unknown), 0U);
    EXPECT_EQ(stream.samplesOf("-95.5"), 2U);
    EXPECT_EQ(stream.samplesOf("-96.25"), 1U);
    EXPECT_EQ(stream.samplesOf("-101.125"), 0U);
}

// A peer that never ends a frame is reported once; the good frame after it is read.
TEST(HostStream, ReportsAFrameWithoutTerminatorOnceAndReadsTheNextOne) {
    HostStream stream(kSent);
    // With the next two feeds, 80,001 bytes come before the first terminator; that terminator must
    // not add an Unknown frame to the one fault.
    stream.feed(std::string(40000, 'x'));
    stream.feed(std::string(40000, 'x'));
    stream.feed("x\xFF^^1001\xFF");
    stream.finish();
    EXPECT_EQ(stream.faultCount(), 1U);
    EXPECT_EQ(stream.count(Kind::StatusReply), 1U);
    EXPECT_EQ(stream.count(Kind::Unknown), 0U);
}

}  // namespace
