#pragma once

#include <array>

enum class ControlKind { Label, StatusLine, TextField, Button, CheckBox };

/// One control of the window as designed: geometry in twips, 15 to a pixel at 96 dpi.
struct ControlDesign {
    const char* name;
    ControlKind kind;
    const char* text;
    int left;
    int top;
    int width;
    int height;
    int tabPlace;
    const char* toolTip;         // nullptr: none
    const char* accessibleName;  // nullptr: the control's own caption, or none
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kClientWidthTwips = 4290;
inline constexpr int kClientHeightTwips = 4560;
inline constexpr const char* kWindowCaption = "Tolvane.exe";
inline constexpr double kFontPointSize = 7.5;

extern const std::array<ControlDesign, 21> kControlTable;
