#include "app/command_line.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

constexpr int kUsageStatus = 2;

struct QtOption {
    std::string_view name;
    bool takesValue;
};

// Qt's own options, given with one dash or two: those of QApplication and of its
// X11 platform plug-in, then the X11 ones of older Qt, which Qt 6 lets pass unused.
// clang-format off
constexpr std::array<QtOption, 36> kQtOptions{{
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true}, {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true}, {"qwindowtitle", true}, {"reverse", false}, {"session", true},
    {"style", true}, {"stylesheet", true}, {"widgetcount", false}, {"testability", false},
    {"display", true}, {"geometry", true}, {"title", true}, {"icon", true}, {"name", true},
    {"visual", true}, {"nograb", false}, {"dograb", false}, {"sync", false},
    {"ncols", true}, {"cmap", false}, {"im", true}, {"inputstyle", true},
    {"font", true}, {"fn", true}, {"background", true}, {"bg", true},
    {"foreground", true}, {"fg", true}, {"button", true}, {"btn", true},
    {"graphicssystem", true},
}};
// clang-format on

constexpr char kHelp[] =
    "Usage: tolvane [Qt options]\n"
    "\n"
    "Tolvane takes received-power readings in dBm from a receiver plug-in over TCP,\n"
    "adds the antenna loss and hands each to a charting host that connects to its\n"
    "listener, in dBm or as antenna temperature. Everything is set in its window;\n"
    "Save Defaults keeps it in $XDG_CONFIG_HOME/Tolvane/Tolvane.conf (by default\n"
    "~/.config/Tolvane/Tolvane.conf; on Windows, the registry). Nothing is set on\n"
    "the command line.\n"
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, -display and the rest) go to Qt.\n"
    "Closing the window, SIGTERM or Ctrl+C end the bridge; nothing is saved.\n";

const QtOption* qtOption(std::string_view name) {
    for (const QtOption& option : kQtOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

int refuse(const char* why, std::string_view argument) {
    std::fprintf(stderr, "tolvane: %s: %.*s\nsee tolvane --help\n", why,
                 static_cast<int>(argument.size()), argument.data());
    return kUsageStatus;
}

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
    bool help = false;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help") {
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        std::string_view name = argument;
        if (name.substr(0, 2) == "--") {
            name.remove_prefix(2);
        } else if (name.substr(0, 1) == "-") {
            name.remove_prefix(1);
        } else {
            return refuse("unexpected argument", argument);
        }
        const std::size_t equals = name.find('=');
        const QtOption* option = qtOption(name.substr(0, equals));
        if (option == nullptr || (equals != std::string_view::npos && !option->takesValue)) {
            return refuse("unknown option", argument);
        }
        if (option->takesValue && equals == std::string_view::npos && ++index == argc) {
            return refuse("missing value after", argument);
        }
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
