/*
 * Feeds byte deliveries to a CommandReader and compares the calls it makes on a Recorder, in
 * order, with expected logs. A frame ends at 0xFF and its first four characters choose the
 * command; what follows the last terminator waits in the reader for the next delivery. The tests
 * cover how frames are split and joined, the cap on that waiting tail, deliveries that come in
 * while a command yields, closing, and failed writes. State and reader live in a Fixture, so
 * successive deliveries to one Fixture act as one connection.
 */
#include "host/command_reader.h"
#include "core/bridge_state.h"
#include "core/errors.h"
#include "host/messages.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Kept as a separate string because a hex escape takes in every hex digit after it: written in one
// literal, the letters of a following command could become part of the escape.
const std::string kFF = "\xFF";
// The reader keeps an unterminated tail of up to 64 KiB.
constexpr std::size_t kCap = std::size_t{64} * 1024;

// One connection's worth of state. Each call of deliver stands for one arrival, and any unfinished
// frame stays in the reader between calls.
struct Fixture {
    BridgeState state;
    Recorder host;
    CommandReader reader;

    void deliver(const std::string& bytes) { reader.ReadHostCommands(bytes, state, host); }
};

// Expected logs, one entry per call on the host, in order. Of these commands only STAT and GETC
// write a reply and then yield, so a nested delivery can come in only during those two.
const Log kStatLog = {"status Status Request Received", "repaint", "write ^^1001<FF>", "yield"};
const Log kGetcLog = {"status Channel Request Received", "repaint", "write ^^20131<FF>", "yield"};
const Log kPollLog = {"status Polling Request Received", "repaint"};
const Log kPushLog = {"status Push Request Received", "repaint"};
const Log kInitLog = {"status Init Request Received", "repaint", "VeskInit"};
// The space at the end stays because GETD passes an empty text, which would follow it.
const Log kGetdLog = {"GetSendData "};

Log concat(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One string of deliveries is one arrival. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct DeliveryCase {
    const char* name;
    std::vector<std::string> deliveries;
    Log expected;
};

class Deliveries : public testing::TestWithParam<DeliveryCase> {};

TEST_P(Deliveries, ExecuteExactlyTheirFrames) {
    Fixture f;
    for (const std::string& delivery : GetParam().deliveries) {
        f.deliver(delivery);
    }
    EXPECT_EQ(f.host.log, GetParam().expected);
}

// "STATUS", "POLL x" and "STAT1" run because only the first four characters count. The malformed
// codes do nothing: the match is case-sensitive, a leading space shifts the code, and short or
// unknown codes are ignored. The zero bytes need an explicit length, since a string made from the
// bare literal would end at the first of them.
INSTANTIATE_TEST_SUITE_P(
    HostCommands, Deliveries,
    testing::Values(
        DeliveryCase{"Stat", {"STAT" + kFF}, kStatLog},
        DeliveryCase{"Getc", {"GETC" + kFF}, kGetcLog},
        DeliveryCase{"GetcTwice", {"GETC" + kFF + "GETC" + kFF}, concat({kGetcLog, kGetcLog})},
        DeliveryCase{"Init", {"INIT" + kFF}, kInitLog},
        DeliveryCase{"PollThenGetd", {"POLL" + kFF + "GETD" + kFF}, concat({kPollLog, kGetdLog})},
        DeliveryCase{"Push", {"PUSH" + kFF}, kPushLog},
        DeliveryCase{"LongerCodesCount",
                     {"STATUS" + kFF + "POLL x" + kFF + "STAT1" + kFF},
                     concat({kStatLog, kPollLog, kStatLog})},
        DeliveryCase{"Malformed",
                     {"stat" + kFF + " STAT" + kFF + "STA" + kFF + "ABCD" + kFF + "Stat" + kFF +
                      std::string("\0\0\0\0", 4) + kFF},
                     {}},
        // A frame split over deliveries is put back together.
        DeliveryCase{"SplitAcrossDeliveries", {"ST", "AT" + kFF}, kStatLog},
        DeliveryCase{"TerminatorAlone", {"STAT", kFF}, kStatLog},
        DeliveryCase{"UnterminatedWaits", {"STAT"}, {}},
        // Empty frames are skipped; the frames behind them still run.
        DeliveryCase{
            "EmptyFrameSkipped", {"STAT" + kFF + kFF + "POLL" + kFF}, concat({kStatLog, kPollLog})},
        DeliveryCase{"LeadingTerminator", {kFF + "PUSH" + kFF}, kPushLog},
        DeliveryCase{"ShortFrameThenGood", {"AB" + kFF + "GETC" + kFF}, kGetcLog}),
    [](const testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.name); });

TEST(CommandReader, StatSetsHostReadyOnlyAfterItsYield) {
    Fixture f;
    // Starts as kTrue, the opposite of what is expected, so the test also fails if the yield never
    // happens.
    Boolean16 duringYield = kTrue;
    f.host.onYield = [&] { duringYield = f.state.HostReady; };
    f.deliver("STAT" + kFF);
    EXPECT_EQ(duringYield, kFalse);
    EXPECT_EQ(f.state.HostReady, kTrue);
    ASSERT_EQ(f.host.writes.size(), 1u);
    EXPECT_EQ(f.host.writes[0], std::string("\x5E\x5E\x31\x30\x30\x31\xFF"));
    f.deliver("STAT" + kFF);
    EXPECT_EQ(f.state.HostReady, kTrue);
}

TEST(CommandReader, CommandsChangeOnlyTheirFields) {
    Fixture f;
    f.state.ChannelCount = 1;
    f.deliver("POLL" + kFF);
    EXPECT_EQ(f.state.PollMode, 1);
    f.deliver("GETC" + kFF + "GETC" + kFF);
    // GETC reports the channel count without adding to it: two requests leave the 1 set above and
    // give two identical replies.
    EXPECT_EQ(f.state.ChannelCount, std::optional<std::int16_t>(1));
    EXPECT_EQ(f.host.writes, (std::vector<std::string>(2, "\x5E\x5E\x32\x30\x31\x33\x31\xFF")));
    f.deliver("PUSH" + kFF + "INIT" + kFF + "GETD" + kFF + "XXXX" + kFF);
    EXPECT_EQ(f.state.PollMode, 0);
    // No STAT has run in this test, so none of the other commands may have made the host ready.
    EXPECT_EQ(f.state.HostReady, kFalse);
}

TEST(CommandReader, ByteByByteDeliveriesExecuteEveryFrameOnce) {
    Fixture f;
    // Holds an empty frame behind GETC, so a terminator arriving with nothing before it is covered
    // as well.
    const std::string stream = "STAT" + kFF + "GETC" + kFF + kFF + "POLL" + kFF + "GETD" + kFF;
    for (const char c : stream) {
        f.deliver(std::string(1, c));
    }
    EXPECT_EQ(f.host.log, concat({kStatLog, kGetcLog, kPollLog, kGetdLog}));
    EXPECT_EQ(f.reader.pendingBytes(), 0u);
}

// The undivided delivery is the reference for every split. "junk" is a complete frame with an
// unknown code, which must run nothing wherever it is cut.
TEST(CommandReader, RandomSplitsGiveTheSameExecution) {
    const std::string stream =
        "STAT" + kFF + "GETC" + kFF + "junk" + kFF + "PUSH" + kFF + "GETD" + kFF + "INIT" + kFF;
    Fixture whole;
    whole.deliver(stream);
    // A fixed seed, so that a failing split comes back on the next run.
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        Fixture split;
        std::size_t at = 0;
        while (at < stream.size()) {
            // From 1 to 7 bytes, never 0, so the loop always advances; substr shortens the last
            // piece to what is left.
            const std::size_t length = 1 + random() % 7;
            split.deliver(stream.substr(at, length));
            at += length;
        }
        EXPECT_EQ(split.host.log, whole.host.log);
    }
}

// A nested run during a yield takes the frames that arrived first; the outer run
// then finds them gone and never runs one twice.
TEST(CommandReader, NestedRunKeepsArrivalOrder) {
    Fixture f;
    f.host.onYield = [&] { f.deliver("POLL" + kFF); };
    f.deliver("STAT" + kFF + "GETC" + kFF);
    // GETC is already waiting when STAT yields, so POLL lands behind it and must run after it.
    // STAT's entries stay together because the yield is its last one.
    EXPECT_EQ(f.host.log, concat({kStatLog, kGetcLog, kPollLog}));
}

TEST(CommandReader, OverlongUnterminatedTailIsDroppedUpToTheNextTerminator) {
    Fixture f;
    f.deliver(std::string(std::size_t{1024} * 1024, 'A'));
    EXPECT_LE(f.reader.pendingBytes(), kCap);
    f.deliver("STAT" + kFF + "GETC" + kFF);
    // The STAT here only continues the overlong frame, so it is dropped with it; its terminator
    // ends the dropping and GETC is the first command to run.
    EXPECT_EQ(f.host.log, concat({kGetcLog}));

    Fixture chunked;
    for (int i = 0; i < 40; ++i) {
        chunked.deliver(std::string(32767, static_cast<char>('a' + i % 26)));
        // Two chunks make 65534 bytes and still fit under 65536; the third goes over. The bound
        // allows one further delivery on top of the cap.
        EXPECT_LE(chunked.reader.pendingBytes(), kCap + 32767);
    }
    // The leading terminator closes the overlong frame, so this STAT is a frame of its own and
    // runs.
    chunked.deliver(kFF + "STAT" + kFF);
    EXPECT_EQ(chunked.host.log, kStatLog);
    EXPECT_EQ(chunked.reader.pendingBytes(), 0u);
}

// The cap at its edge: a tail of exactly 64 KiB is kept and completed by its
// terminator; one byte more and it is dropped up to that terminator.
TEST(CommandReader, TailCapHoldsAtItsBoundary) {
    const struct {
        const char* name;
        std::string before;
        std::size_t tailLength;
        std::size_t pieces;
        Log expected;
    } cases[] = {
        {"AtTheCap", "", kCap, 1, concat({kStatLog, kPollLog})},
        {"OneOver", "", kCap + 1, 1, kPollLog},
        {"AtTheCapBehindAFrame", "PUSH" + kFF, kCap, 1, concat({kPushLog, kStatLog, kPollLog})},
        {"OneOverBehindAFrame", "PUSH" + kFF, kCap + 1, 1, concat({kPushLog, kPollLog})},
        {"AtTheCapInPieces", "", kCap, 3, concat({kStatLog, kPollLog})},
        {"OneOverInPieces", "", kCap + 1, 3, kPollLog},
    };
    const std::string endThenPoll = kFF + "POLL" + kFF;
    for (const auto& c : cases) {
        Fixture f;
        // The tail starts with a real code, so whether it was kept shows in the log: a kept tail
        // runs as STAT, a dropped one leaves no trace.
        const std::string tail = "STAT" + std::string(c.tailLength - 4, 'x');
        const std::string stream = c.before + tail;
        // Rounding up keeps the number of deliveries at c.pieces: 65536 bytes in 3 pieces gives a
        // length of 21846, so 21846, 21846 and 21844 bytes.
        const std::size_t pieceLength = stream.size() / c.pieces + 1;
        for (std::size_t at = 0; at < stream.size(); at += pieceLength) {
            f.deliver(stream.substr(at, pieceLength));
        }
        // Only the unfinished tail counts towards the cap; the PUSH frame in front of it has
        // already run and been removed.
        EXPECT_EQ(f.reader.pendingBytes(), c.tailLength == kCap ? kCap : 0u) << c.name;
        f.deliver(endThenPoll);
        EXPECT_EQ(f.host.log, c.expected) << c.name;
        EXPECT_EQ(f.reader.pendingBytes(), 0u) << c.name;
    }
}

TEST(CommandReader, FramesBeforeAnOverlongTailStillRun) {
    Fixture f;
    // One delivery holds a good frame and a tail over the cap. Dropping must take the tail alone,
    // not the whole delivery.
    f.deliver("PUSH" + kFF + std::string(kCap + 1, 'x'));
    f.deliver("tail" + kFF + "POLL" + kFF);
    EXPECT_EQ(f.host.log, concat({kPushLog, kPollLog}));
}

// Dropping ends at the overlong frame's own terminator: every later delivery, each
// one command, runs that command.
TEST(CommandReader, EveryDeliveryAfterADroppedTailRunsItsCommand) {
    // One byte over the cap, so a single delivery is enough to start the dropping.
    const std::string garbage(kCap + 1, 'x');
    const struct {
        const char* name;
        std::vector<std::string> dropped;
    } cases[] = {
        {"TerminatorAlone", {garbage, kFF}},
        {"TerminatorBehindMoreGarbage", {garbage, "xyz" + kFF}},
        {"GarbageOverSeveralDeliveries", {garbage, garbage, garbage + kFF}},
        {"GarbageInPieces", {garbage.substr(0, kCap), "xx", "x" + kFF}},
    };
    const std::vector<std::string> later = {"STAT" + kFF, "GETC" + kFF, "POLL" + kFF, "PUSH" + kFF,
                                            "INIT" + kFF};
    for (const auto& c : cases) {
        Fixture f;
        for (const std::string& delivery : c.dropped) {
            f.deliver(delivery);
        }
        EXPECT_EQ(f.reader.pendingBytes(), 0u) << c.name;
        // One command per delivery, so a reader that went on dropping too long would lose at least
        // the first of them.
        for (const std::string& delivery : later) {
            f.deliver(delivery);
        }
        EXPECT_EQ(f.host.log, concat({kStatLog, kGetcLog, kPollLog, kPushLog, kInitLog})) << c.name;
    }
}

// A connection that has ended takes nothing more: neither the rest of a frame begun
// before nor whole frames after.
TEST(CommandReader, ClosedReaderRunsNothingMore) {
    Fixture f;
    f.deliver("PO");
    f.reader.close();
    EXPECT_EQ(f.reader.pendingBytes(), 0u);
    // Would complete the "PO" from before into a POLL if close had kept it.
    f.deliver("LL" + kFF);
    f.deliver("INIT" + kFF);
    f.deliver("STAT" + kFF + "GETC" + kFF);
    EXPECT_EQ(f.host.log, Log{});
    EXPECT_EQ(f.reader.pendingBytes(), 0u);
    EXPECT_EQ(f.state.HostReady, kFalse);
}

// Ended during a yield: the frames of the run not yet started are dropped, and so is
// a delivery that comes in before the run returns.
TEST(CommandReader, CloseDuringAYieldDropsTheRestOfTheRun) {
    Fixture f;
    f.host.onYield = [&] {
        f.reader.close();
        f.deliver("PUSH" + kFF);
    };
    // STAT yields, the hook closes the reader and PUSH is refused; INIT, GETC and the unfinished
    // "PO" must then go too. STAT itself still logs all its entries, as it had already started.
    f.deliver("STAT" + kFF + "INIT" + kFF + "GETC" + kFF + "PO");
    f.deliver("LL" + kFF);
    EXPECT_EQ(f.host.log, kStatLog);
    EXPECT_EQ(f.reader.pendingBytes(), 0u);
}

TEST(CommandReader, FailedReplyLeavesHostNotReady) {
    Fixture f;
    f.host.failWrites = true;
    // The error passes through the reader to the caller. HostReady is set only after the reply and
    // the yield, so a failed reply leaves it false.
    EXPECT_THROW(f.deliver("STAT" + kFF), SocketError);
    EXPECT_EQ(f.state.HostReady, kFalse);
}

TEST(CommandReader, RandomBytesNeverCrashOrReplyWrongly) {
    std::mt19937 random(5);
    // Made of letters used in the commands, with 0xFF twice so that frames end more often. Every
    // third round draws from all byte values instead.
    const std::string alphabet = "STAGEICDPULO\xFF\xFF x";
    Fixture f;
    for (int round = 0; round < 5000; ++round) {
        std::string delivery;
        const std::size_t length = random() % 64;
        for (std::size_t i = 0; i < length; ++i) {
            delivery.push_back(round % 3 == 0 ? static_cast<char>(random())
                                              : alphabet[random() % alphabet.size()]);
        }
        f.deliver(delivery);
    }
    for (const std::string& reply : f.host.writes) {
        // Only STAT and GETC write, so whatever the input, no other bytes may reach the host.
        EXPECT_TRUE(reply == "^^1001" + kFF || reply == "^^20131" + kFF) << reply;
    }
    EXPECT_LE(f.reader.pendingBytes(), kCap);
}

TEST(Messages, HaveTheirExactBytes) {
    EXPECT_EQ(statusReply(), "^^1001" + kFF);
    EXPECT_EQ(channelReply(1), "^^20131" + kFF);
    // A sample is `#0` (23 30), the text unchanged and 0xFF; the next line shows that a leading
    // space is kept as 20.
    EXPECT_EQ(sampleMessage("-87.25"), std::string("\x23\x30\x2D\x38\x37\x2E\x32\x35\xFF"));
    EXPECT_EQ(sampleMessage(" 12.5"), std::string("\x23\x30\x20\x31\x32\x2E\x35\xFF"));
    EXPECT_EQ(endMarker(), std::string("\x5E\x5E\x33\x30\x30\x31\xFF"));
}

}  // namespace
