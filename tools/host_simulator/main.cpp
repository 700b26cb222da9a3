/*
 * Turns the command line into a HostSettings and wraps it in a HostSimulator for runTool to drive.
 * The options are built first, then listed in the tool's description, and read back inside the
 * lambda once a parser is at hand. Seconds given by the user become whole milliseconds on the way,
 * and a mode is chosen by whether its option was given: --poll fills the poll interval, --every
 * the progress interval. A combination that contradicts itself ends in an OptionError before any
 * session exists.
 */
#include "tools/common/option_values.h"
#include "tools/common/tool_run.h"
#include "tools/host_simulator/host_simulator.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Upper limit for --poll, --timeout and --every alike. It comes to 3,600,000 ms, so the result
// fits an int, and so do the five poll periods SampleWatch multiplies it to (18,000,000).
constexpr double kLongestSeconds = 3600;

// Rounds to the nearest millisecond but never returns 0, which a QTimer would take as firing on
// every pass of the event loop: 2.5 gives 2500, while 0.0004 rounds to 0 and is raised to 1.
int milliseconds(double seconds) {
    return std::max(1, static_cast<int>(std::lround(seconds * 1000)));
}

}  // namespace

// The options are locals that the lambda captures by reference; they stay alive because runTool is
// called, and returns, within this function.
int main(int argc, char** argv) {
    const QString listener = QStringLiteral("the bridge's host listener");
    const QCommandLineOption address = addressOption(listener);
    const QCommandLineOption port = portOption(listener, 1377);
    // It has no default on purpose: its absence is what selects push mode.
    const QCommandLineOption poll(
        QStringLiteral("poll"),
        QStringLiteral("Poll mode: send POLL, then GETD every <seconds>. Without it, push mode: "
                       "send PUSH and take samples as the bridge sends them."),
        QStringLiteral("seconds"));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QStringLiteral("End with status 0 after <n> samples, each with its end marker. "
                       "Without it, run until Ctrl+C."),
        QStringLiteral("n"));
    // Only a label: no value is converted. SampleWatch also compares it with kK to decide whether
    // a negative value deserves a hint.
    const QCommandLineOption unit(
        QStringLiteral("unit"),
        QStringLiteral("Unit printed after each value: kK (thousands of kelvin, the bridge's "
                       "antenna temperature) or dBm (when the bridge's Use dBm box is checked). "
                       "The wire does not say which; default kK."),
        QStringLiteral("unit"), QStringLiteral("kK"));
    // The default is text and takes the same path as a typed value, so "10" ends up as 10000 ms.
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up with status 1 when the bridge does not accept the connection, or "
                       "does not answer STAT or GETC, within <seconds>; also the wait before "
                       "the warning that no sample has come, and the whole time a --check may "
                       "take (default 10). Once samples flow, a silence of 5 s (5 poll periods "
                       "in poll mode) is warned of, again and again while it lasts."),
        QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption every(
        QStringLiteral("every"),
        QStringLiteral("Every <seconds>, print a line with the samples received so far, the "
                       "rate since the line before and the last value: \"samples received: 52, "
                       "10.0 a second, last -99.87 dBm\"."),
        QStringLiteral("seconds"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Check the set-up: the same commands, then wait up to --timeout for 3 "
                       "samples and print one line, \"check passed: ...\" on standard output "
                       "with status 0, or \"check failed: ...\" on standard error with status "
                       "1."));

    const ToolDescription tool{
        QStringLiteral("tolvane-host"),
        QStringLiteral(
            "Plays the host program's side of the bridge: connects to the bridge's host listener, "
            "sends STAT, GETC, INIT and then PUSH (or POLL and GETD at an interval), and prints "
            "each sample on a line of its own: local time, value, unit. Every frame from the "
            "bridge is checked; one that breaks the protocol is shown in hex on standard error "
            "and the run goes on.\n\n"
            "Warning: the bridge holds one host connection, and a new one replaces the old: "
            "started while the host program is connected, this takes the bridge over from it, "
            "and the host program receives nothing until it connects again.\n\n"
            "Exit status: 0 after --count samples, on Ctrl+C or when a --check passes; 1 when "
            "the bridge cannot be reached, does not answer or closes the connection, or a "
            "--check fails; 2 for a bad option."),
        {address, port, poll, count, unit, timeout, every, check}};

    return runTool(argc, argv, tool, [&](const QCommandLineParser& parser) {
        HostSettings settings;
        settings.address = addressValue(parser, address);
        settings.port = portValue(parser, port);
        if (parser.isSet(poll)) {
            // Filled only when --poll is given, since SampleWatch tells the modes apart by whether
            // the interval has a value. --poll 0.5 gives 500 ms.
            settings.pollIntervalMs =
                milliseconds(positiveNumberValue(parser, poll, kLongestSeconds));
        }
        settings.count = countValue(parser, count);
        settings.timeoutMs = milliseconds(positiveNumberValue(parser, timeout, kLongestSeconds));
        settings.unit = choiceValue(parser, unit, {QStringLiteral("kK"), QStringLiteral("dBm")});
        if (parser.isSet(every)) {
            settings.everyMs = milliseconds(positiveNumberValue(parser, every, kLongestSeconds));
        }
        settings.check = parser.isSet(check);
        // Tests whether the settings are present, not how large they are, so any --count or
        // --every clashes with --check.
        if (settings.check && (settings.count || settings.everyMs)) {
            throw OptionError(
                "--check ends after its own samples and prints one line: "
                "give it without --count and --every");
        }
        return std::make_unique<HostSimulator>(settings);
    });
}
