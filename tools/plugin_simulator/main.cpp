/*
 * Turns the command line into a PluginSettings and one ReadingSource, and gives both to a
 * PluginSimulator for runTool to drive. The source decides what is sent; the settings decide
 * where, how often, how many and with what line end. At most one of --fixed, --replay and --seed
 * may be given, and with none the synthetic signal is used. The source is built before the
 * session, so a replay file that cannot be read stops the run before the port is opened.
 */
#include "tools/common/option_values.h"
#include "tools/common/tool_run.h"
#include "tools/plugin_simulator/plugin_simulator.h"

#include <QCommandLineParser>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {

// At this rate the interval is 1 ms, the shortest that the whole milliseconds of the interval can
// express.
constexpr double kHighestRate = 1000;

// The keys must match the choices listed for --line-end in the lambda: a choice without an entry
// here would make at() throw.
const std::map<QString, std::string> kLineEnds{{QStringLiteral("none"), ""},
                                               {QStringLiteral("lf"), "\n"},
                                               {QStringLiteral("crlf"), "\r\n"},
                                               {QStringLiteral("cr"), "\r"}};

}  // namespace

int main(int argc, char** argv) {
    const QString listener =
        QStringLiteral("this plug-in's listener, where the bridge's receiver link connects");
    const QCommandLineOption address = addressOption(listener);
    const QCommandLineOption port = portOption(listener, 5555);
    const QCommandLineOption fixed(QStringLiteral("fixed"),
                                   QStringLiteral("Send the same reading, <dBm>, every time."),
                                   QStringLiteral("dBm"));
    const QCommandLineOption replay(
        QStringLiteral("replay"),
        QStringLiteral("Send the lines of <file> once each, in order, as they stand (blank lines "
                       "are skipped), then end."),
        QStringLiteral("file"));
    // The default supplies a value without making isSet() true, so a run with no source option
    // does not count as having chosen --seed.
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the synthetic signal, the default source: a noise floor near -100 "
                       "dBm with a slow drift and now and then a rise of a few dB. The same seed "
                       "and rate give the same readings (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption rate(
        QStringLiteral("rate"),
        QStringLiteral("Readings per second, for every source, the replay included (default 10, "
                       "at most 1000). The first reading goes one interval after the bridge "
                       "connects; none go while it is not connected."),
        QStringLiteral("per-second"), QStringLiteral("10"));
    // Works with every source: a replay ends at whichever comes first, this count or the last line
    // of the file.
    const QCommandLineOption count(
        QStringLiteral("count"),
        QStringLiteral("End after <n> readings. Without it, run until Ctrl+C (or the replay's "
                       "end)."),
        QStringLiteral("n"));

    const QCommandLineOption lineEnd(
        QStringLiteral("line-end"),
        QStringLiteral("What ends each reading: none (the default: each write is one reading), lf, "
                       "crlf or cr."),
        QStringLiteral("end"), QStringLiteral("none"));

    const ToolDescription tool{
        QStringLiteral("tolvane-plugin"),
        QStringLiteral(
            "Plays the receiver plug-in's side of the bridge: listens for the bridge's receiver "
            "link (which the bridge opens on the host's INIT) and sends received-power readings "
            "in dBm as text, one TCP write each, by default without a line end (see "
            "--line-end). Prints each reading sent with its local time, and the count at the "
            "end.\n\n"
            "Exit status: 0 after --count readings, at the replay's end or on Ctrl+C; 1 when "
            "the port cannot be listened on or the file cannot be read; 2 for a bad option."),
        {address, port, fixed, replay, seed, rate, count, lineEnd}};

    // Runs with the parsed options and reads them through references to main's locals. The
    // settings and the source it builds are handed on to the session it returns.
    return runTool(argc, argv, tool, [&](const QCommandLineParser& parser) {
        PluginSettings settings;
        settings.address = addressValue(parser, address);
        settings.port = portValue(parser, port);
        const double perSecond = positiveNumberValue(parser, rate, kHighestRate);
        // Readings per second become the gap between them, rounded to a millisecond: 10 gives 100
        // ms, 3 gives 333 ms and 300 gives 3 ms.
        settings.intervalMs = std::max(1, static_cast<int>(std::lround(1000 / perSecond)));
        settings.count = countValue(parser, count);
        const QString end = choiceValue(parser, lineEnd,
                                        {QStringLiteral("none"), QStringLiteral("lf"),
                                         QStringLiteral("crlf"), QStringLiteral("cr")});
        settings.lineEnd = kLineEnds.at(end);
        // Counts the source options given, each as 0 or 1, so that one test covers every pair as
        // well as all three together.
        const int sources = static_cast<int>(parser.isSet(fixed)) +
                            static_cast<int>(parser.isSet(replay)) +
                            static_cast<int>(parser.isSet(seed));
        if (sources > 1) {
            throw OptionError("--fixed, --replay and --seed choose a source each; give one");
        }
        std::unique_ptr<ReadingSource> source;
        if (parser.isSet(fixed)) {
            source = std::make_unique<FixedReading>(numberValue(parser, fixed));
        } else if (parser.isSet(replay)) {
            // The constructor reads the whole file at once, so later changes to the file do not
            // reach the run.
            source = std::make_unique<ReplayedReadings>(parser.value(replay));
        } else {
            // Bounded to 0 and the largest qint64, so the cast to an unsigned number below keeps
            // the value as it is.
            const qint64 seedValue =
                wholeNumberValue(parser, seed, 0, std::numeric_limits<qint64>::max());
            // The signal needs the rate as well as the seed, because it works out its own time
            // from the number of readings made. Another rate therefore gives other readings for
            // the same seed.
            source =
                std::make_unique<SyntheticSignal>(static_cast<std::uint64_t>(seedValue), perSecond);
        }
        // The source is moved, so the session is its sole owner and the readings live as long as
        // the session does.
        return std::make_unique<PluginSimulator>(settings, std::move(source));
    });
}
