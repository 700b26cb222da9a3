/*
 * Checks the tables of docs/protocol.md against the program by finding each table through its
 * exact heading row and turning its cells into bytes or text. Most tests put a row's input through
 * a Bridge and compare the statuses and writes that its Host recorded with the row's other cells;
 * the message and value tables are compared with the builders' results directly. Rows are
 * independent, each with a Bridge of its own, except in the push session, where one Bridge carries
 * state from row to row. A heading that isn't found gives an empty table, so each test asserts a
 * row count before its loop.
 */
#include "core/bridge_state.h"
#include "core/number_rules.h"
#include "host/command_reader.h"
#include "host/messages.h"
#include "receiver/reading_assembler.h"
#include "receiver/sample_sender.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The protocol notes' examples, read from the page and run through the bridge's own
// command reader, message builders, reading assembler and sample computation, so that
// the page cannot say what the program does not do.
namespace {

using Row = std::vector<std::string>;

struct Table {
    Row heads;
    std::vector<Row> rows;
};

// The path is built from TOLVANE_SOURCE_DIR, so the page is found whatever directory the test runs
// in. A file that can't be opened reads as empty text, which then shows as a table not found.
std::string pageText() {
    std::ifstream file(TOLVANE_SOURCE_DIR "/docs/protocol.md");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Starts behind the leading bar and stores a cell only when its closing bar comes, so text after
// the last bar is dropped. `| a \| b | c |` gives "a | b" and "c".
Row cellsOf(const std::string& line) {
    Row cells;
    std::string cell;
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '|') {
            cell += '|';
            ++at;
        } else if (line[at] == '|') {
            const auto first = cell.find_first_not_of(' ');
            const auto last = cell.find_last_not_of(' ');
            // A blank cell has no first non-space character, and substr at npos would throw, so it
            // becomes an empty string.
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            cell.clear();
        } else {
            cell += line[at];
        }
    }
    return cells;
}

/// The page's table whose columns are headed so, or one with no rows.
Table tableHeaded(const Row& heads) {
    std::istringstream lines(pageText());
    std::string line;
    Table table;
    bool inside = false;
    while (std::getline(lines, line)) {
        // Searching back from position 0 can match only there, so this asks whether the line
        // starts with a bar. An indented table is passed over, and the first line without a
        // leading bar ends the table being read.
        if (line.rfind('|', 0) != 0) {
            if (inside) {
                return table;
            }
            continue;
        }
        const Row cells = cellsOf(line);
        if (!inside && cells == heads) {
            table.heads = cells;
            inside = true;
            std::getline(lines, line);  // the line of dashes
        } else if (inside) {
            table.rows.push_back(cells);
        }
    }
    // Reached when the table runs to the end of the page, or with no heads and no rows when the
    // heading was never met.
    return table;
}

// Gives the text between backticks, in page order. The tests read an empty result as "nothing
// expected here"; where a span is required they use at(0), which throws and so fails the test.
std::vector<std::string> codeSpans(const std::string& cell) {
    std::vector<std::string> spans;
    const std::regex span("`([^`]*)`");
    for (auto found = std::sregex_iterator(cell.begin(), cell.end(), span);
         found != std::sregex_iterator(); ++found) {
        spans.push_back((*found)[1]);
    }
    return spans;
}

/// The bytes that a run of hex pairs such as "23 30 FF" stands for; "…" marks bytes
/// left out, which split the run into the part before and the part after.
std::vector<std::string> hexParts(const std::string& text) {
    // One empty part to begin with, so back() is valid and text without hex gives a single empty
    // string. "23 30 … FF" gives two parts, of two bytes and one byte.
    std::vector<std::string> parts(1);
    // Only upper-case pairs are read; spaces and other characters between matches are skipped.
    const std::regex pair("([0-9A-F]{2})|…");
    for (auto found = std::sregex_iterator(text.begin(), text.end(), pair);
         found != std::sregex_iterator(); ++found) {
        if ((*found)[1].matched) {
            parts.back() += static_cast<char>(std::strtol((*found)[1].str().c_str(), nullptr, 16));
        } else {
            parts.emplace_back();
        }
    }
    return parts;
}

std::string hexBytes(const std::string& text) {
    const std::vector<std::string> parts = hexParts(text);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After the failure the caller still gets the bytes before the gap.
    EXPECT_EQ(parts.size(), 1U) << text << ": bytes left out where all are wanted";
    return parts.front();
}

/// Whether `bytes` are what hex `text` shows, "…" standing for any bytes.
bool showsBytes(const std::string& text, const std::string& bytes) {
    const std::vector<std::string> parts = hexParts(text);
    if (parts.size() == 1) {
        return bytes == parts.front();
    }
    // The length check keeps the two parts from sharing bytes and the subtraction below from
    // wrapping: "23 30 … 30 FF" needs at least four bytes, so 23 30 FF doesn't match. Text with
    // more than one "…" never matches.
    return parts.size() == 2 && bytes.size() >= parts[0].size() + parts[1].size() &&
           bytes.compare(0, parts[0].size(), parts[0]) == 0 &&
           bytes.compare(bytes.size() - parts[1].size(), parts[1].size(), parts[1]) == 0;
}

/// Writes a sample as the host connection does, with the program's own end marker.
class Host : public Recorder {
public:
    // Sample and end marker go out in one call, so the tests expect them as a single entry of
    // writes.
    void writeSample(const std::string& message) override { writeToHost(message + endMarker()); }

    std::vector<std::string> statuses() const {
        std::vector<std::string> shown;
        for (const std::string& line : log) {
            if (line.rfind("status ", 0) == 0) {
                // 7 is the length of "status ", which leaves the bare text to compare with a code
                // span.
                shown.push_back(line.substr(7));
            }
        }
        return shown;
    }
};

// State, recorder, reader and sender for one run. HostReady is set at the start, as the STAT
// command would leave it, so that no row has to run that command first.
struct Bridge {
    BridgeState state;
    Host host;
    CommandReader reader;
    SampleSender sender;

    Bridge() { state.HostReady = kTrue; }
};

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) {
        all += part;
    }
    return all;
}

TEST(ProtocolExamples, EachCommandsBytesRunAsItsRowSays) {
    const Table table =
        tableHeaded({"command", "bytes (hex)", "effect, in order", "status line", "reply"});
    ASSERT_EQ(table.rows.size(), 6U) << "the table of commands was not found";
    for (const Row& row : table.rows) {
        SCOPED_TRACE(row[0]);
        const std::string bytes = hexBytes(row[1]);
        // The name and the hex are two spellings of one command on the page; this keeps them in
        // agreement, with the 0xFF terminator shown only in the hex.
        EXPECT_EQ(bytes, codeSpans(row[0]).at(0) + "\xFF");
        Bridge bridge;
        bridge.reader.ReadHostCommands(bytes, bridge.state, bridge.host);
        const std::vector<std::string> status = codeSpans(row[3]);
        const std::vector<std::string> shown = bridge.host.statuses();
        if (status.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, (std::vector<std::string>{status.front()}));
        }
        const std::vector<std::string> reply = codeSpans(row[4]);
        // A reply cell may hold several code spans; together they form one message, so exactly one
        // write is expected, with its terminator added here.
        EXPECT_EQ(bridge.host.writes, reply.empty()
                                          ? std::vector<std::string>{}
                                          : std::vector<std::string>{joined(reply) + "\xFF"});
    }
}

TEST(ProtocolExamples, EachMessageIsTheBytesItsBuilderMakes) {
    const Table table = tableHeaded({"message", "bytes", "hex"});
    const std::map<std::string, std::string> built = {
        {"status reply", statusReply()},       {"channel reply", channelReply(1)},
        {"sample", sampleMessage(" 7")},       {"end marker", endMarker()},
        {"text message", textMessage("text")},
    };
    ASSERT_EQ(table.rows.size(), built.size()) << "the table of messages was not found";
    for (const Row& row : table.rows) {
        SCOPED_TRACE(row[0]);
        // Stops at a name the map doesn't know, where at() below would throw instead of naming the
        // row.
        ASSERT_EQ(built.count(row[0]), 1U);
        EXPECT_TRUE(showsBytes(row[2], built.at(row[0])));
    }
}

TEST(ProtocolExamples, EachValueHasItsTextAndSampleMessage) {
    const Table table = tableHeaded({"value", "text", "sample message (hex)"});
    ASSERT_GT(table.rows.size(), 4U) << "the table of value texts was not found";
    for (const Row& row : table.rows) {
        SCOPED_TRACE(row[0]);
        // The same text serves both checks: first against the text column, then wrapped as a
        // sample against the hex column.
        const std::string text = SignColumnText(std::strtod(row[0].c_str(), nullptr));
        EXPECT_EQ(text, codeSpans(row[1]).at(0));
        EXPECT_TRUE(showsBytes(row[2], sampleMessage(text)));
    }
}

TEST(ProtocolExamples, EachWorkedExampleSendsItsBytes) {
    const Table table = tableHeaded({"reading", "loss dB", "bandwidth Hz", "Use dBm", "value text",
                                     "sample and end marker (hex)"});
    ASSERT_GT(table.rows.size(), 6U) << "the table of worked examples was not found";
    for (const Row& row : table.rows) {
        SCOPED_TRACE(row[0] + ", loss " + row[1] + ", bandwidth " + row[2] + ", Use dBm " + row[3]);
        Bridge bridge;
        bridge.state.LastReading = codeSpans(row[0]).at(0);
        bridge.state.AntLoss = std::strtod(row[1].c_str(), nullptr);
        bridge.host.bandwidth = row[2];
        // Without this, a misspelt cell would count as clear and the row would test the wrong
        // setting.
        ASSERT_TRUE(row[3] == "checked" || row[3] == "clear");
        bridge.state.UseDbm = toBoolean16(row[3] == "checked");
        // The text argument is empty, as it is when the reader handles GETD, so the reading has to
        // come from LastReading, set above.
        bridge.sender.GetSendData("", bridge.state, bridge.host);
        // A row that sends nothing says "none" in both columns and has no code span, so it must
        // leave before the at(0) below.
        if (row[4] == "none") {
            EXPECT_EQ(row[5], "none");
            EXPECT_TRUE(bridge.host.writes.empty());
            EXPECT_TRUE(bridge.host.statuses().empty());
            continue;
        }
        EXPECT_EQ(bridge.host.statuses(), (std::vector<std::string>{codeSpans(row[4]).at(0)}));
        EXPECT_EQ(bridge.host.writes, (std::vector<std::string>{hexBytes(row[5])}));
    }
}

/// The bytes of an arrival written as C strings: `"-95.5\n"`, `"x" × 3`, joined by `+`.
std::string arrivalBytes(const std::string& written) {
    // Collects the quoted parts and skips what stands between them, such as `+`. `"ab" × 2 + "\n"`
    // gives "abab" and a newline, five bytes.
    std::string bytes;
    const std::regex part(R"re("((?:[^"\\]|\\.)*)"(?: × (\d+))?)re");
    const std::map<char, char> escapes = {{'n', '\n'}, {'r', '\r'}, {'\\', '\\'}, {'"', '"'}};
    for (auto found = std::sregex_iterator(written.begin(), written.end(), part);
         found != std::sregex_iterator(); ++found) {
        std::string text;
        const std::string literal = (*found)[1];
        for (std::size_t at = 0; at < literal.size(); ++at) {
            // The pattern lets a backslash through only with a character after it, so the step to
            // the next index stays inside the literal. An escape that isn't in the map throws.
            text += literal[at] == '\\' ? escapes.at(literal[++at]) : literal[at];
        }
        const int times = (*found)[2].matched ? std::stoi((*found)[2]) : 1;
        for (int count = 0; count < times; ++count) {
            bytes += text;
        }
    }
    return bytes;
}

// Each arrival goes as the receiver link hands it over in push mode: what the assembler
// takes, if it holds a reading, becomes the stored reading and is sent.
TEST(ProtocolExamples, EachFramingExampleGivesItsSamples) {
    const Table table = tableHeaded({"arrivals, one at a time", "samples", "why"});
    ASSERT_GT(table.rows.size(), 10U) << "the table of framing examples was not found";
    for (const Row& row : table.rows) {
        SCOPED_TRACE(row[0]);
        Bridge bridge;
        bridge.state.UseDbm = kTrue;
        // One assembler serves all arrivals of a row, so what it keeps from one can meet the next;
        // the next row starts with a new one.
        ReadingAssembler readings;
        for (const std::string& written : codeSpans(row[0])) {
            if (written.rfind('"', 0) != 0) {
                continue;  // an aside, not an arrival
            }
            const ReadingAssembler::Taken taken = readings.take(arrivalBytes(written), false);
            if (taken.readings > 0) {
                bridge.state.LastReading = taken.text;
                bridge.sender.GetSendData(taken.text, bridge.state, bridge.host);
            }
        }
        // Compares the whole list in order, so a missing, extra or misplaced sample fails; a row
        // without code spans expects none.
        EXPECT_EQ(bridge.host.statuses(), codeSpans(row[1]));
    }
}

// Host rows run their command; the plug-in's row is a reading in push mode with the
// defaults: loss 0, bandwidth 3000 Hz, Use dBm clear.
TEST(ProtocolExamples, ThePushSessionGoesAsItsTableSays) {
    const Table table = tableHeaded({"from", "bytes (hex)", "the bridge"});
    ASSERT_GT(table.rows.size(), 5U) << "the table of the push session was not found";
    Bridge bridge;
    int checked = 0;
    for (const Row& row : table.rows) {
        const std::vector<std::string> hex = hexParts(row[1]);
        if (hex.front().empty()) {
            continue;  // a connect or close, which takes sockets
        }
        SCOPED_TRACE(row[0] + " " + row[1]);
        // The Bridge lives on through the session, so earlier output is cleared to leave only this
        // row's, while modes set by earlier commands stay in force.
        bridge.host.log.clear();
        bridge.host.writes.clear();
        if (row[0] == "host") {
            bridge.reader.ReadHostCommands(hexBytes(row[1]), bridge.state, bridge.host);
        } else {
            ASSERT_EQ(row[0], "plug-in");
            bridge.state.LastReading = hexBytes(row[1]);
            bridge.sender.GetSendData(bridge.state.LastReading, bridge.state, bridge.host);
        }
        const std::vector<std::string> status = codeSpans(row[2]);
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(bridge.host.statuses().at(0), status.front());
        // Takes the hex after "replies" or "sends". A cell with neither word leaves the match
        // empty, which means no write is expected. The match points into row[2], which outlives
        // it.
        const std::smatch sent = [&] {
            std::smatch found;
            std::regex_search(row[2], found, std::regex("(replies|sends) ([0-9A-F ]+)"));
            return found;
        }();
        EXPECT_EQ(bridge.host.writes, sent.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{hexBytes(sent[2])});
        ++checked;
    }
    // Rows without hex are skipped silently, so the count proves that the rows with bytes were
    // really run.
    EXPECT_EQ(checked, 5);
}

}  // namespace
