#pragma once

#include <string>

/// The places where a handler lets the waiting events run, nested, before it goes on.
enum class YieldPoint {
    AcceptHost,
    EndHostConnection,
    StatusReply,
    ChannelReply,
    SampleSend,
    TextMessage,
};

/// Whether a host's peer closed its connection while a yield let the events run.
enum class HostAfterYield { NotClosedByPeer, ClosedByPeer };

/// What the host protocol and the sample output need from the window, so that
/// both run without sockets or widgets. Texts are bytes, one character each.
class BridgeActions {
public:
    virtual ~BridgeActions() = default;

    virtual void setStatus(const std::string& text) = 0;
    virtual void repaintStatus() = 0;
    virtual void VeskInit() = 0;
    virtual void GetSendData(const std::string& text) = 0;
    /// The live text of the bandwidth field.
    virtual std::string bandwidthText() = 0;
    virtual bool hostConnectionExists() = 0;
    virtual bool hostConnectionConnected() = 0;
    /// Writes one whole message to the host connection; raises when it cannot.
    virtual void writeToHost(const std::string& message) = 0;
    /// Writes a sample's message and its end marker together; raises when it cannot.
    virtual void writeSample(const std::string& message) = 0;
    /// Lets the waiting events run, nested, then tells whether a host's peer closed
    /// meanwhile; a data arrival among them ends the yield's turn, so that a flooding
    /// peer cannot keep the yield.
    virtual HostAfterYield yieldToEvents(YieldPoint where) = 0;
    /// Calls `SampleSender::writeWaiting` once the event loop has had its turn.
    virtual void writeWaitingSamplesLater() = 0;
    /// Tells the log when `by` (a command or a click) changed the host's mode.
    virtual void logHostMode(const char* by) = 0;

protected:
    BridgeActions() = default;
    BridgeActions(const BridgeActions&) = default;
    BridgeActions& operator=(const BridgeActions&) = default;
};

/// Replaces the status line and repaints it before the caller goes on.
inline void showStatusNow(BridgeActions& actions, const std::string& text) {
    actions.setStatus(text);
    actions.repaintStatus();
}
