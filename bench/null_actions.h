/*
 * Implements the bridge's window interface as a stub: status and scheduling calls return at once,
 * the queries report a connected host, and the two write methods only add message sizes to a
 * running total.
 */
#pragma once

#include "core/bridge_actions.h"

#include <cstddef>
#include <string>

/// A window that does nothing, so a benchmark measures only the code under it.
class NullActions : public BridgeActions {
public:
    std::size_t bytesWritten = 0;
    std::string bandwidth = "3000";

    void setStatus(const std::string&) override {}
    void repaintStatus() override {}
    void VeskInit() override {}
    void GetSendData(const std::string&) override {}
    std::string bandwidthText() override { return bandwidth; }
    bool hostConnectionExists() override { return true; }
    bool hostConnectionConnected() override { return true; }
    void writeToHost(const std::string& message) override { bytesWritten += message.size(); }
    // Counts 7 bytes on top of the message, so a 7-byte message adds 14 to the total.
    void writeSample(const std::string& message) override { bytesWritten += message.size() + 7; }
    HostAfterYield yieldToEvents(YieldPoint /*where*/) override {
        return HostAfterYield::NotClosedByPeer;
    }
    void writeWaitingSamplesLater() override {}
    void logHostMode(const char*) override {}
};
