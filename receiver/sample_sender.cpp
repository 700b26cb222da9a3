#include "receiver/sample_sender.h"

#include "core/bridge_actions.h"
#include "core/bridge_state.h"
#include "core/failure.h"
#include "core/number_rules.h"
#include "host/messages.h"
#include "receiver/sample_computation.h"

#include <cmath>

void SampleSender::GetSendData(const std::string& text, const BridgeState& state,
                               BridgeActions& actions) {
    if (state.HostReady == kFalse) {
        return;
    }
    double bandwidth = 0;
    skipOnFailure([&] { bandwidth = LeadingNumber(actions.bandwidthText()); });
    if (bandwidth < 1) {
        bandwidth = 1;
    }
    bool connected = false;
    skipOnFailure(
        [&] { connected = actions.hostConnectionExists() && actions.hostConnectionConnected(); });
    if (!connected || text == "Aborted") {
        return;
    }
    double level = ReadingNumber(state.LastReading);
    if (level == 0) {
        return;
    }
    level += state.AntLoss;
    const double sample =
        state.UseDbm != kFalse ? level : AntennaTemperatureKiloKelvin(level, bandwidth);
    // An overflowing conversion has no honest value to send, nor has a text that a
    // reader takes for infinity.
    if (!std::isfinite(sample)) {
        return;
    }
    const std::string valueText = SignColumnText(sample);
    if (!ReadsBackFinite(valueText)) {
        return;
    }
    skipOnFailure([&] { actions.setStatus(valueText); });
    skipOnFailure([&] { actions.repaintStatus(); });
    if (m_waiting.size() == kMaxWaiting) {
        m_waiting.pop_front();
    }
    m_waiting.push_back(sampleMessage(valueText));
    writeWaiting(actions);
}

void SampleSender::writeWaiting(BridgeActions& actions) {
    if (!m_writing && !m_waiting.empty()) {
        writePairs(actions);
    }
}

// One pair at a time: those still waiting go from the event loop's next turn, so
// that a peer that never stops sending cannot keep the bridge here for good.
void SampleSender::writePairs(BridgeActions& actions) {
    m_writing = true;
    const std::string message = std::move(m_waiting.front());
    m_waiting.pop_front();
    skipOnFailure([&] { actions.writeSample(message); });
    skipOnFailure([&] { actions.yieldToEvents(YieldPoint::SampleSend); });
    if (!m_waiting.empty()) {
        skipOnFailure([&] { actions.writeWaitingSamplesLater(); });
    }
    m_writing = false;
}
