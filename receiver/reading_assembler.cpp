#include "receiver/reading_assembler.h"

#include <utility>

namespace {

constexpr char kLineEnd = '\n';

}  // namespace

std::string ReadingAssembler::take(std::string_view delivery, bool moreWaiting) {
    if (m_discarding) {
        const std::size_t end = delivery.find(kLineEnd);
        if (end == std::string_view::npos) {
            m_discarding = moreWaiting;
            return {};
        }
        delivery.remove_prefix(end + 1);
        m_discarding = false;
    }
    std::string text = std::exchange(m_held, {});
    text.append(delivery);
    const std::size_t lastEnd = text.rfind(kLineEnd);
    if (lastEnd == std::string::npos) {
        if (moreWaiting) {
            hold(std::move(text));
            return {};
        }
        // An overlong line that ends with its backlog is dropped as a whole.
        return text.size() > kMaxHeld ? std::string() : text;
    }
    hold(text.substr(lastEnd + 1));
    text.resize(lastEnd + 1);
    return text;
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
