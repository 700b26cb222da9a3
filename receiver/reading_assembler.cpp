/*
 * Joins arrivals into whole readings and counts them. take() puts the held tail before the new
 * bytes, cuts at the last line end where more is expected, returns the front and gives the rest to
 * hold(). The held text and both flags carry over between calls, so arrivals must come in order.
 */
#include "receiver/reading_assembler.h"

#include "receiver/reading_lines.h"

#include <utility>

namespace {

bool endsLine(std::string_view text) {
    return !text.empty() && kReadingLineEnds.find(text.back()) != std::string_view::npos;
}

ReadingAssembler::Taken readingsIn(std::string text) {
    std::size_t readings = 0;
    forEachNonBlankLine(text, [&](std::string_view) {
        ++readings;
        return true;
    });
    // Line ends alone are no reading: they must not replace the one stored.
    if (readings == 0) {
        return {};
    }
    return {std::move(text), readings};
}

}  // namespace

ReadingAssembler::Taken ReadingAssembler::take(std::string_view arrival, bool moreWaiting) {
    // Read before the prefix is cut off: a discard that consumes the whole arrival would otherwise
    // hide its line end.
    const bool arrivalEndsLine = endsLine(arrival);
    if (m_discarding) {
        const std::size_t end = arrival.find_first_of(kReadingLineEnds);
        if (end == std::string_view::npos) {
            m_discarding = m_lineEnded || moreWaiting;
            return {};
        }
        arrival.remove_prefix(end + 1);
        m_discarding = false;
    }
    m_lineEnded = m_lineEnded || arrivalEndsLine;
    std::string text = std::exchange(m_held, {});
    text.append(arrival);
    if (!m_lineEnded && !moreWaiting) {
        return readingsIn(std::move(text));
    }
    // On a line-ended link, held "-9" and arrival "5.5\n-80" return "-95.5\n" and hold "-80".
    const std::size_t lastEnd = text.find_last_of(kReadingLineEnds);
    const std::size_t wholeSize = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    hold(text.substr(wholeSize));
    text.resize(wholeSize);
    return readingsIn(std::move(text));
}

void ReadingAssembler::reset() {
    *this = ReadingAssembler();
}

void ReadingAssembler::hold(std::string text) {
    if (text.size() > kMaxHeld) {
        m_discarding = true;
        return;
    }
    m_held = std::move(text);
}
