#include "app/command_line.h"

#include "core/event_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <string_view>

namespace {

constexpr int kUsageStatus = 2;

constexpr char kHelp[] =
    "Usage: tolvane [Qt options]\n"
    "\n"
    "Tolvane takes received-power readings in dBm from a receiver plug-in over TCP,\n"
    "adds the antenna loss and hands each to a charting host that connects to its\n"
    "listener, in dBm or as antenna temperature. Everything is set in its window;\n"
    "Save Defaults keeps it in $XDG_CONFIG_HOME/Tolvane/Tolvane.conf (by default\n"
    "~/.config/Tolvane/Tolvane.conf; on Windows, the registry). Nothing is set on\n"
    "the command line. What happened (hosts, the plug-in link, failures) is logged\n"
    "in $XDG_STATE_HOME/tolvane/tolvane.log (by default ~/.local/state/tolvane/;\n"
    "on Windows, %LOCALAPPDATA%\\Tolvane\\tolvane.log).\n"
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, -display and the rest) go to Qt;\n"
    "-platform offscreen runs the bridge without a window.\n"
    "Closing the window, SIGTERM or Ctrl+C end the bridge; nothing is saved.\n";

int refuse(const QString& why) {
    writeErrorLine("tolvane: " + why.toStdString());
    writeErrorLine("see tolvane --help");
    return kUsageStatus;
}

}  // namespace

std::optional<int> answerHelpOrVersion(int argc, const char* const* argv) {
    bool help = false;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        help = help || argument == "--help";
        version = version || argument == "--version";
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (version) {
        std::printf("tolvane %s\n", TOLVANE_VERSION);
        return 0;
    }
    return std::nullopt;
}

std::optional<int> refuseRemainingArguments() {
    QCommandLineParser parser;
    if (!parser.parse(QCoreApplication::arguments())) {
        return refuse(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("unexpected argument: ") +
                      parser.positionalArguments().first());
    }
    return std::nullopt;
}
