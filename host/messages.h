#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Every message between host and bridge ends with this byte; nothing escapes it.
inline constexpr char kTerminator = '\xFF';

/// The write operation takes a 16-bit length, so no message is longer.
inline constexpr std::size_t kMaxMessageLength = 32767;

std::string statusReply();
std::string channelReply(std::int16_t channelCount);
std::string sampleMessage(std::string_view valueText);
std::string endMarker();
/// Raises when the text holds the terminator, so a text cannot forge a frame,
/// or when the message would not fit one write.
std::string textMessage(std::string_view text);
