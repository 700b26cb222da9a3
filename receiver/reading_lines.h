#pragma once

#include <algorithm>
#include <string_view>

/// Line ends of the receiver link: LF, CR LF or a lone CR.
inline constexpr std::string_view kReadingLineEnds = "\r\n";

/// Calls `visit` with each line of `text` that holds more than blanks and tabs, in
/// order, until it returns false.
template <typename Visit>
void forEachNonBlankLine(std::string_view text, Visit visit) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lineEnd =
            std::min(text.find_first_of(kReadingLineEnds, lineStart), text.size());
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (line.find_first_not_of(" \t") != std::string_view::npos && !visit(line)) {
            return;
        }
        lineStart = lineEnd + 1;
    }
}
