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
inline constexpr char kStoredNotUsable[] = "Stored %1 %2 not usable; later keys not read";
inline constexpr char kHostRefused[] = "Host refused: Port must be below 32767";
inline constexpr char kNoHostCanConnect[] = "No host can connect: Port must be below 32767";
inline constexpr char kStoreNotRead[] = "Settings not read: %1 %2";
inline constexpr char kStoreNotSaved[] = "Settings not saved: see the log";
// A field's text that Apply or Save Defaults cannot take; %1 is the field's name.
inline constexpr char kListenerPortNotTaken[] = "%1 takes a port from 1 to 32766";
inline constexpr char kPluginPortNotTaken[] = "%1 takes a port from 1 to 32767";

// What holds again once a failure line's cause is gone; shown only in place of one.
inline constexpr char kListening[] = "Listening on %1:%2";
inline constexpr char kSettingsLoaded[] = "Settings loaded";
inline constexpr char kSettingsSaved[] = "Settings saved";
}  // namespace status_text
