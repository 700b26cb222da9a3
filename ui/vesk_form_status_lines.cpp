#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/status_texts.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <limits>

void VeskForm::showFailureStatus(FailureCause cause, const QString& text) {
    QLabel& label = *m_ui.LBLstatus;
    // An address of any length is shortened to fit.
    label.setText(
        label.fontMetrics().elidedText(text, Qt::ElideMiddle, label.contentsRect().width()));
    m_failureCause = cause;
    m_failureLine = label.text();
    logFailureLine(text);
}

// A stored text of any length is shortened so that the words around it stay whole.
void VeskForm::showStoredSettingFailure(const StoredSettingError& failure) {
    const QString line = QString::fromLatin1(status_text::kStoredNotUsable)
                             .arg(QString::fromStdString(failure.key()), QStringLiteral("%1"));
    const QFontMetrics metrics = m_ui.LBLstatus->fontMetrics();
    const int room =
        m_ui.LBLstatus->contentsRect().width() - metrics.horizontalAdvance(line.arg(QString()));
    showFailureStatus(FailureCause::StoredSetting,
                      line.arg(metrics.elidedText(QString::fromStdString(failure.text()),
                                                  Qt::ElideMiddle, room)));
}

// Any other text written since has replaced the failure line already.
bool VeskForm::failureShown(std::initializer_list<FailureCause> causes) const {
    return m_failureCause && m_ui.LBLstatus->text() == m_failureLine &&
           std::find(causes.begin(), causes.end(), *m_failureCause) != causes.end();
}

void VeskForm::showMended(std::initializer_list<FailureCause> mended, const QString& text) {
    if (!failureShown(mended)) {
        return;
    }
    m_failureCause.reset();
    m_ui.LBLstatus->setText(text);
}

// The listener listens on the last port too, but the host connection needs the port
// after it: no host can be taken there.
void VeskForm::showListening() {
    const bool listeningShown =
        !m_listeningLine.isEmpty() && m_ui.LBLstatus->text() == m_listeningLine;
    if (m_state.HostPort == std::numeric_limits<std::int16_t>::max()) {
        if (listeningShown || failureShown({FailureCause::Listener, FailureCause::Field})) {
            showFailureStatus(FailureCause::HostRefused,
                              QString::fromLatin1(status_text::kNoHostCanConnect));
        }
        return;
    }
    if (listeningShown ||
        failureShown({FailureCause::Listener, FailureCause::Field, FailureCause::HostRefused})) {
        m_failureCause.reset();
        m_listeningLine =
            QString::fromLatin1(status_text::kListening).arg(m_state.HostIP).arg(m_state.HostPort);
        m_ui.LBLstatus->setText(m_listeningLine);
    }
}

void VeskForm::showFieldFailure(const FieldError& failure) {
    auto* field = findChild<QLineEdit*>(QString::fromStdString(failure.field()));
    if (field == nullptr) {
        return;
    }
    field->setFocus();
    field->selectAll();
    showFailureStatus(FailureCause::Field,
                      QString::fromLatin1(failure.notTakenLine()).arg(field->accessibleName()));
}
