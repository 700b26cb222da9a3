/*
 * Lets code that drives BridgeActions run without a window or a socket. A test sets the answers
 * and hooks first, runs the code, then compares log and writes with what it expects. The queries
 * answer from the fields and leave no line in the log.
 */
#pragma once

#include "core/bridge_actions.h"
#include "core/errors.h"

#include <functional>
#include <string>
#include <vector>

/// Stands in for the window: records every action in order, as readable lines
/// ("status Connected", "repaint", "write ^^1001<FF>", "yield", ...).
class Recorder : public BridgeActions {
public:
    std::vector<std::string> log;
    // Holds only the writes that went through; a refused one shows in the log alone.
    std::vector<std::string> writes;  // exact bytes
    std::string bandwidth = "3000";
    bool exists = true;
    bool connected = true;
    bool failWrites = false;
    /// What each yield reports of the host connection.
    HostAfterYield afterYield = HostAfterYield::NotClosedByPeer;
    int laterWrites = 0;
    /// Runs inside each yield, as nested events would.
    std::function<void()> onYield;
    std::function<void(const std::string&)> onGetSendData;

    static std::string readable(const std::string& bytes) {
        std::string out;
        for (const char c : bytes) {
            out += c == '\xFF' ? std::string("<FF>") : std::string(1, c);
        }
        return out;
    }

    void setStatus(const std::string& text) override { log.push_back("status " + text); }
    void repaintStatus() override { log.emplace_back("repaint"); }
    void VeskInit() override { log.emplace_back("VeskInit"); }
    void GetSendData(const std::string& text) override {
        log.push_back("GetSendData " + text);
        if (onGetSendData) {
            onGetSendData(text);
        }
    }
    std::string bandwidthText() override { return bandwidth; }
    bool hostConnectionExists() override { return exists; }
    bool hostConnectionConnected() override { return connected; }
    void writeToHost(const std::string& message) override {
        log.push_back("write " + readable(message));
        if (failWrites) {
            throw SocketError("write refused");
        }
        writes.push_back(message);
    }
    // Sample and end marker go out as one write, so they are one entry and are refused together;
    // the message brings its own 0xFF.
    void writeSample(const std::string& message) override { writeToHost(message + "^^3001\xFF"); }
    HostAfterYield yieldToEvents(YieldPoint /*where*/) override {
        log.emplace_back("yield");
        if (onYield) {
            // The hook is taken out before it runs, so a yield inside it does not call it again.
            // It serves one yield, unless it sets onYield anew for the next.
            auto nested = std::move(onYield);
            onYield = nullptr;
            nested();
        }
        // Read after the hook, which may thus change the answer of this very yield.
        return afterYield;
    }
    void writeWaitingSamplesLater() override { ++laterWrites; }
    void logHostMode(const char* /*by*/) override {}
};
