/*
 * Copies the settings fields into the bridge state, between dropping the host connection and
 * restarting the listener.
 */
#include "ui/vesk_form.h"

#include "core/number_rules.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

std::string bytesOf(const QLineEdit* field) {
    return field->text().toLatin1().toStdString();
}

}  // namespace

void VeskForm::GetParamsFromDisplay() {
    DropHostConnection();
    m_state.AntLoss = LeadingNumber(bytesOf(m_ui.txtLoss));
    m_state.UseDbm = toBoolean16(m_ui.chkdBm->isChecked());
    m_state.HostIP = m_ui.txtIP->text();
    m_state.HostPort = WholeNumber(m_ui.txtPort->text());
    m_state.UnoIP = m_ui.txtUnoAddress->text();
    // Only the leading number counts, so "5000x" gives 5000 here while txtPort would raise; above
    // 32767 both raise.
    m_state.UnoPort = RoundToInt16(LeadingNumber(bytesOf(m_ui.txtUnoPort)));
    m_state.Bandwidth = LeadingNumber(bytesOf(m_ui.txtBW));
    RestartListener();
}
