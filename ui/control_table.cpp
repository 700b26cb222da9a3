/*
 * Holds the window's design as constant data: a row for each control, with its kind, texts, place
 * and size in twips and its rank in the tab order. VeskForm::buildControls walks the rows, creates
 * a widget for each and divides the geometry by kTwipsPerPixel, so that txtIP's height of 315
 * becomes 21 pixels. A row's name becomes the widget's object name, by which the form finds it
 * again: renaming a row means changing its bind call too. Row order sets the order of creation,
 * while tabPlace decides how Tab moves.
 */
#include "ui/control_table.h"

namespace {
// A row's kind must fit the pointer type of its member in VeskControls. The form's bind searches
// by type as well as by name, so txtIP entered as kLabel would become a QLabel, which a search for
// a QLineEdit does not find.
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kStatus = ControlKind::StatusLine;
constexpr ControlKind kField = ControlKind::TextField;
constexpr ControlKind kButton = ControlKind::Button;
constexpr ControlKind kCheck = ControlKind::CheckBox;
}  // namespace

// clang-format off
const std::array<ControlDesign, 21> kControlTable{{
    // Host link
    {"Label4",        kLabel,  "Plotwell",      600,  240,  1575, 255, 15, nullptr, nullptr},
    {"Label1",        kLabel,  "IP Address",    300,  600,  885,  255, 1,  nullptr, nullptr},
    {"txtIP",         kField,  "127.0.0.1",     1290, 570,  1125, 315, 0,  nullptr, "IP Address"},
    {"Label2",        kLabel,  "Port",          480,  990,  645,  255, 3,  nullptr, nullptr},
    {"txtPort",       kField,  "1337",          1290, 960,  735,  285, 2,  nullptr, "Plotwell Port"},
    // Settings buttons
    {"cmdGetDefaults", kButton, "&Get Defaults", 2640, 240,  1185, 345, 5,
     "Load defaults from the registry.", nullptr},
    {"cmdSave",       kButton, "&Save Defaults", 2640, 600,  1185, 345, 6,
     "Save the displayed parameters as the defaults.", nullptr},
    {"cmdApply",      kButton, "&Apply",        2640, 1080, 1185, 315, 7,
     "Apply changes to parameter fields.", nullptr},
    // Receiver link
    {"Label5",        kLabel,  "SDRUno Plugin", 600,  1680, 1485, 255, 13, nullptr, nullptr},
    {"Label6",        kLabel,  "Address",       480,  2040, 735,  255, 14, nullptr, nullptr},
    {"txtUnoAddress", kField,  "127.0.0.1",     1320, 2040, 1125, 315, 11, nullptr, "Address"},
    {"Label3",        kLabel,  "Port",          540,  2400, 645,  255, 12, nullptr, nullptr},
    {"txtUnoPort",    kField,  "5555",          1320, 2400, 735,  285, 10, nullptr, "SDRUno Plugin Port"},
    // Conversion
    {"Label7",        kLabel,  "Bandwidth Hz",  240,  2760, 1095, 255, 16, nullptr, nullptr},
    {"txtBW",         kField,  "0",             1320, 2760, 975,  285, 20,
     "Bandwidth used in SDRuno for conversion to antenna temperature.", "Bandwidth Hz"},
    {"Label8",        kLabel,  "Ant Loss dB",   360,  3120, 855,  255, 19, nullptr, nullptr},
    {"txtLoss",       kField,  "0",             1320, 3120, 975,  285, 18,
     "Losses from antenna to receiver; used to calc antenna temperature", "Ant Loss dB"},
    {"chkdBm",        kCheck,  "Use dBm",       2520, 2640, 1095, 375, 17,
     "check to send dBm to Plotwell instead of antenna  temperature.", nullptr},
    // Link buttons
    {"cmdDisconnect", kButton, "&Disconnect",   240,  3720, 1125, 345, 8,
     "Manually disconnects from Plotwell", nullptr},
    {"cmdTest",       kButton, "Test",          3000, 3720, 1095, 315, 9,  nullptr, nullptr},
    // Status line
    {"LBLstatus",     kStatus, "",              120,  4200, 4065, 315, 4,  nullptr, nullptr},
}};
// clang-format on
