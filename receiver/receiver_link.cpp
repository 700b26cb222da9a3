#include "ui/vesk_form.h"

#include "core/failure.h"

#include <QLineEdit>

void VeskForm::VeskInit() {
    skipOnFailure([&] { m_state.LastReading.clear(); });
    skipOnFailure([&] { m_state.PollMode = 1; });
}

void VeskForm::GetSendData(const std::string& text) {
    skipOnFailure([&] { m_samples.GetSendData(text, m_state, *this); });
}

std::string VeskForm::bandwidthText() { return m_ui.txtBW->text().toLatin1().toStdString(); }
