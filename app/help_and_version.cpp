/*
 * Looks through the arguments for a request for help or the version, prints the answer to standard
 * output and returns status 0, or returns nothing so that the caller goes on. The help is put
 * together from the parts of kHelp, three of which differ by platform. Only the standard library
 * is used, so no Qt application object has to exist yet.
 */
#include "app/help_and_version.h"

#include "app/command_line.h"

#include <cstdio>
#include <string_view>

namespace {

// Where the store is, how the bridge ends and what a console needs differ by
// platform. The Linux text is also the manual page's (help2man).
#ifdef _WIN32
constexpr char kStore[] =
    "Save Defaults keeps it in the registry, key\n"
    "HKEY_CURRENT_USER\\Software\\Tolvane\\Tolvane, group Settings. Nothing is set\n"
    "on the command line. What happened (hosts, the plug-in link, failures) is\n"
    "logged in %LOCALAPPDATA%\\Tolvane\\tolvane.log.\n";
constexpr char kQtOptions[] = "Qt's own options (-platform, -style and the rest) go to Qt;\n";
constexpr char kStops[] =
    "Closing the window or taskkill /IM tolvane.exe (without /F) end the bridge;\n"
    "nothing is saved.\n"
    "\n"
    "tolvane.exe is a windowed program: a Command Prompt or PowerShell does not\n"
    "wait for it. Run tolvane-cli.exe there instead, with the same arguments: it\n"
    "prints before the prompt returns and ends with the bridge's exit status\n"
    "(%ERRORLEVEL%, $LASTEXITCODE); Ctrl+C there ends the bridge too.\n";
#else
// Carries on the sentence that the first part of kHelp leaves open at its semicolon, just as the
// line on other arguments carries on kQtOptions; new wording has to fit on both platforms.
constexpr char kStore[] =
    "Save Defaults keeps it in $XDG_CONFIG_HOME/Tolvane/Tolvane.conf (by default\n"
    "~/.config/Tolvane/Tolvane.conf). Nothing is set on the command line. What\n"
    "happened (hosts, the plug-in link, failures) is logged in\n"
    "$XDG_STATE_HOME/tolvane/tolvane.log (by default ~/.local/state/tolvane/).\n";
constexpr char kQtOptions[] =
    "Qt's own options (-platform, -style, -display and the rest) go to Qt;\n"
    "-platform offscreen runs the bridge without a window;\n";
constexpr char kStops[] =
    "Closing the window, SIGTERM or Ctrl+C end the bridge; nothing is saved.\n";
#endif

// In the order printed.
constexpr const char* kHelp[] = {
    "Usage: tolvane [Qt options]\n"
    "\n"
    "Tolvane takes received-power readings in dBm from a receiver plug-in over TCP,\n"
    "adds the antenna loss and hands each to a charting host that connects to its\n"
    "listener, in dBm or as antenna temperature. Everything is set in its window;\n",
    kStore,
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n",
    kQtOptions,
    "any other argument is named on standard error and ignored.\n",
    kStops,
};

}  // namespace

std::optional<int> answerHelpOrVersion(int argc, const char* const* argv) {
    // The whole line is read before anything is printed, so help wins wherever it stands: tolvane
    // --version --help prints the help alone. Other arguments are passed over here.
    bool help = false;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        help = help || asksForHelp(argument);
        version = version || argument == "--version";
    }
    if (help) {
        for (const char* part : kHelp) {
            // Not printf: the Windows text holds percent signs, as in %LOCALAPPDATA%, which it
            // would take for conversions.
            std::fputs(part, stdout);
        }
        return 0;
    }
    if (version) {
        std::printf("tolvane %s\n", TOLVANE_VERSION);
        return 0;
    }
    return std::nullopt;
}
