#pragma once

#include <string_view>

/// Every fixed text of the status line.
namespace status_text {
inline constexpr std::string_view kAttemptingTest = "Attempting Test";
inline constexpr std::string_view kConnectionRequest = "Connection Request Recieved";
inline constexpr std::string_view kConnected = "Connected";
inline constexpr std::string_view kDisconnected = "Disconnected";
inline constexpr std::string_view kInitRequest = "Init Request Received";
inline constexpr std::string_view kPollingRequest = "Polling Request Received";
inline constexpr std::string_view kPushRequest = "Push Request Received";
inline constexpr std::string_view kChannelRequest = "Channel Request Received";
inline constexpr std::string_view kStatusRequest = "Status Request Received";
inline constexpr std::string_view kReceiverConnected = "SDRuno Connected.";
inline constexpr std::string_view kReceiverDisconnected = "SDRuno disconnected.";
}  // namespace status_text
