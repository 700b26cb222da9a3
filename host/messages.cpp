/*
 * Builds the byte strings sent to the host: a fixed head, an optional body, then the terminator,
 * so channelReply(8) gives "^^20138" and the byte 0xFF.
 */
#include "host/messages.h"

#include "core/errors.h"

namespace {

std::string framed(std::string_view head, std::string_view body = {}) {
    std::string message;
    message.reserve(head.size() + body.size() + 1);
    message.append(head).append(body).push_back(kTerminator);
    return message;
}

}  // namespace

std::string statusReply() {
    return framed("^^1001");
}

std::string channelReply(std::int16_t channelCount) {
    return framed("^^2013", std::to_string(channelCount));
}

std::string sampleMessage(std::string_view valueText) {
    return framed("#0", valueText);
}

std::string endMarker() {
    return framed("^^3001");
}

std::string textMessage(std::string_view text) {
    if (text.find(kTerminator) != std::string_view::npos) {
        throw ProtocolError("a text message cannot hold the terminator");
    }
    std::string message = framed("^^1002", text);
    // The size counts the six-byte head and the terminator, so the longest text that passes is
    // 32760 bytes.
    if (message.size() > kMaxMessageLength) {
        throw ProtocolError("a text message must fit 32767 bytes");
    }
    return message;
}
