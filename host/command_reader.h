#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class BridgeActions;
struct BridgeState;

/// Splits one host connection's byte stream into command frames and executes
/// them. Frames may arrive split over deliveries; each complete frame runs once,
/// in arrival order, also when a nested run (during a yield) takes frames first.
class CommandReader {
public:
    /// An unterminated tail longer than this is dropped up to the next terminator.
    static constexpr std::size_t kMaxPending = std::size_t{64} * 1024;

    void ReadHostCommands(std::string_view delivery, BridgeState& state, BridgeActions& actions);

    /// Bytes held for frames not yet complete or not yet executed.
    std::size_t pendingBytes() const { return m_pending.size() - m_head; }

    /// The connection has ended: frames not yet started are dropped, never run
    /// against another host, and nothing more is taken.
    void close();

private:
    void append(std::string_view delivery);
    std::optional<std::string> takeFrame();

    std::string m_pending;
    std::size_t m_head = 0;
    bool m_discarding = false;
    bool m_closed = false;
};
