/*
 * Ends a run once: m_finished is set before the signal goes out, so a later or nested ending
 * neither prints a line nor emits again.
 */
#include "tools/common/tool_session.h"

#include "tools/common/console.h"

void ToolSession::stop() {
    guarded([this] { finishWithSummary(); });
}

void ToolSession::finishWithSummary() {
    if (!m_finished) {
        printOut(summary());
    }
    finish(0);
}

void ToolSession::fail(const QString& message) {
    if (!m_finished) {
        printError(message);
    }
    finish(1);
}

void ToolSession::finish(int status) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit finished(status);
}
