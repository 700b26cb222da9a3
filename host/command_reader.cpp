/*
 * Collects the host's bytes in one buffer, cuts them at the terminator and runs the command named
 * by the first four characters of a frame. Commands may yield, and a delivery arriving then runs
 * ReadHostCommands again on the same buffer. The nested run takes the frames still waiting, and
 * the outer loop goes on with what is left. Closing the reader during a yield empties the buffer,
 * so loops still on the stack find no further frame.
 */
#include "host/command_reader.h"

#include "core/bridge_actions.h"
#include "core/bridge_state.h"
#include "core/status_texts.h"
#include "host/messages.h"

#include <array>

namespace {

constexpr std::size_t kCodeLength = 4;

struct HostCommand {
    std::string_view code;
    void (*execute)(BridgeState&, BridgeActions&);
};

const std::array<HostCommand, 6> kHostCommands{{
    {"INIT",
     [](BridgeState&, BridgeActions& actions) {
         showStatusNow(actions, status_text::kInitRequest);
         actions.VeskInit();
         actions.logHostMode("INIT");
     }},
    {"POLL",
     [](BridgeState& state, BridgeActions& actions) {
         state.PollMode = 1;
         actions.logHostMode("POLL");
         showStatusNow(actions, status_text::kPollingRequest);
     }},
    {"PUSH",
     [](BridgeState& state, BridgeActions& actions) {
         state.PollMode = 0;
         actions.logHostMode("PUSH");
         showStatusNow(actions, status_text::kPushRequest);
     }},
    {"GETC",
     [](BridgeState& state, BridgeActions& actions) {
         showStatusNow(actions, status_text::kChannelRequest);
         // Set before the reply is built, which dereferences this optional.
         state.ChannelCount = 1;
         actions.writeToHost(channelReply(*state.ChannelCount));
         actions.yieldToEvents(YieldPoint::ChannelReply);
     }},
    {"GETD", [](BridgeState&, BridgeActions& actions) { actions.GetSendData(std::string()); }},
    {"STAT",
     [](BridgeState& state, BridgeActions& actions) {
         const std::string reply = statusReply();
         showStatusNow(actions, status_text::kStatusRequest);
         actions.writeToHost(reply);
         // Only now: a handler that runs during the yield still sees False. A close
         // by the peer meanwhile came last, and HostReady stays as the close left it.
         if (actions.yieldToEvents(YieldPoint::StatusReply) != HostAfterYield::ClosedByPeer) {
             state.HostReady = kTrue;
         }
     }},
}};

}  // namespace

void CommandReader::ReadHostCommands(std::string_view delivery, BridgeState& state,
                                     BridgeActions& actions) {
    append(delivery);
    while (std::optional<std::string> frame = takeFrame()) {
        // The view points into the frame's own string, not the buffer, so a nested run may move
        // the buffer freely. Text after the code is ignored, and an unknown code matches no entry
        // and runs nothing.
        const std::string_view code = std::string_view(*frame).substr(0, kCodeLength);
        for (const HostCommand& command : kHostCommands) {
            if (command.code == code) {
                command.execute(state, actions);
                break;
            }
        }
    }
}

void CommandReader::close() {
    m_closed = true;
    m_pending.clear();
    m_pending.shrink_to_fit();
    // Has to go back to 0 with the buffer: pendingBytes subtracts it from the size and would wrap
    // around.
    m_head = 0;
}

void CommandReader::append(std::string_view delivery) {
    if (m_closed) {
        return;
    }
    if (m_discarding) {
        const std::size_t end = delivery.find(kTerminator);
        if (end == std::string_view::npos) {
            return;
        }
        // What precedes the terminator is the end of the dropped frame; with "xyz", terminator,
        // "POLL", only "POLL" is kept.
        delivery.remove_prefix(end + 1);
        m_discarding = false;
    }
    // Taken bytes are erased only once they make up half the buffer: at 60 of 100 the other 40
    // move, at 10 of 100 nothing does. This keeps many small frames from costing a move each.
    if (m_head > 0 && m_head * 2 >= m_pending.size()) {
        m_pending.erase(0, m_head);
        m_head = 0;
    }
    m_pending.append(delivery);
    // A peer must not grow the buffer: drop an overlong tail up to the next terminator.
    const std::size_t lastEnd = m_pending.rfind(kTerminator);
    const std::size_t tailStart = lastEnd == std::string::npos ? m_head : lastEnd + 1;
    if (m_pending.size() - tailStart > kMaxPending) {
        // Cuts only the unterminated tail; complete frames before it stay and still run.
        m_pending.resize(tailStart);
        m_pending.shrink_to_fit();
        m_discarding = true;
    }
}

std::optional<std::string> CommandReader::takeFrame() {
    while (true) {
        const std::size_t end = m_pending.find(kTerminator, m_head);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        std::string frame = m_pending.substr(m_head, end - m_head);
        // Moves on before the frame is handed out, so a nested run starts at the next frame and
        // none runs twice.
        m_head = end + 1;
        if (m_head == m_pending.size()) {
            m_pending.clear();
            m_head = 0;
        }
        // Empty frames and frames too short for a code are skipped; the rest still run.
        if (frame.size() >= kCodeLength) {
            return frame;
        }
    }
}
