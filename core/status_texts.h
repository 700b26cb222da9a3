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

// What could not be done; %1, %2 are filled in where they are shown.
inline constexpr char kCannotListen[] = "Cannot listen on %1:%2";
inline constexpr char kStoredNotUsable[] = "Stored %1 %2 not usable";
inline constexpr char kStoredNotUsableAtStart[] = "Stored %1 %2 not usable: defaults used";
inline constexpr char kHostRefused[] = "Host refused: Port must be below 32767";
}  // namespace status_text
