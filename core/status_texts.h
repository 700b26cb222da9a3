#pragma once

/// Every fixed text of the status line.
namespace status_text {
inline constexpr char kAttemptingTest[] = "Attempting Test";
inline constexpr char kConnectionRequest[] = "Connection Request Recieved";
inline constexpr char kConnected[] = "Connected";
inline constexpr char kDisconnected[] = "Disconnected";
inline constexpr char kInitRequest[] = "Init Request Received";
inline constexpr char kPollingRequest[] = "Polling Request Received";
inline constexpr char kPushRequest[] = "Push Request Received";
inline constexpr char kChannelRequest[] = "Channel Request Received";
inline constexpr char kStatusRequest[] = "Status Request Received";
inline constexpr char kReceiverConnected[] = "SDRuno Connected.";
inline constexpr char kReceiverDisconnected[] = "SDRuno disconnected.";
}  // namespace status_text
