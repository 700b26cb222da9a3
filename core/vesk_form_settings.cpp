/*
 * Moves the bridge's settings between three places: the store, m_state and the window's fields.
 * LoadDefaults goes from the store through m_state to the fields, GetParamsFromDisplay from the
 * fields to m_state and on to the listener, and SaveDefaults from m_state to the store. Text that
 * cannot be converted is raised again as an error naming its field or key. The status line is told
 * of a mended failure only after the store has proved readable.
 */
#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/event_log.h"
#include "core/number_rules.h"
#include "core/settings_store.h"
#include "core/status_texts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

#include <string>

namespace {

namespace key {
// These texts are the stored names: change one, and a value saved under the old name counts as
// absent and gives its default.
const QString kLoss = QStringLiteral("Loss");
const QString kUseDbm = QStringLiteral("useDBm");
const QString kIP = QStringLiteral("IP");
const QString kPort = QStringLiteral("Port");
const QString kGenerateTimeStamps = QStringLiteral("GenerateTimeStamps");
const QString kBW = QStringLiteral("BW");
const QString kUnoIP = QStringLiteral("unoIP");
const QString kUnoPort = QStringLiteral("unoPort");
const QString kUnoRetry = QStringLiteral("unoRetry");
}  // namespace key

// Number texts are bytes, one character each.
double leadingNumberOf(const QString& text) {
    return LeadingNumber(text.toLatin1().toStdString());
}

QString textOf(const std::string& bytes) {
    return QString::fromLatin1(bytes);
}

// A failed conversion names the field and the line that says what it takes, so
// that the window can point at it.
template <typename Rule>
auto take(QLineEdit* field, const char* notTaken, Rule rule) {
    try {
        return rule(field->text());
    } catch (const ConversionError& failure) {
        throw FieldError(field->objectName().toStdString(), notTaken, failure.what());
    }
}

// Seconds from 1 to 3600; anything else means the receiver link is never retried.
int retrySecondsFrom(const QString& text) {
    // " 30 " gives 30, while "0", "3601", "2.5" and an empty text all give 0.
    bool whole = false;
    const int seconds = text.trimmed().toInt(&whole);
    return whole && seconds >= 1 && seconds <= 3600 ? seconds : 0;
}

std::int16_t portFromLeadingNumber(const QString& text) {
    return RoundToInt16(leadingNumberOf(text));
}

// A failed conversion names the key and its text, so that the operator can be told.
template <typename Rule>
auto stored(SettingsStore& store, const QString& key, const QString& defaultText, Rule rule) {
    // The read stays outside the try, so a StoredSettingError from the store itself passes on
    // unchanged.
    const QString text = store.read(key, defaultText);
    try {
        return rule(text);
    } catch (const ConversionError& failure) {
        throw StoredSettingError(key.toStdString(), text.toStdString(), failure.what());
    }
}

// Each setting is stored as soon as it is converted: a failure keeps those before it.
void readStoredSettings(SettingsStore& store, BridgeState& settings) {
    // An absent switch keeps its current state.
    settings.UseDbm = stored(store, key::kUseDbm, TrueFalseText(settings.UseDbm), BooleanFromText);
    settings.AntLoss = leadingNumberOf(store.read(key::kLoss, QStringLiteral("0")));
    settings.HostIP = store.read(key::kIP, QStringLiteral("127.0.0.1"));
    // With an unusable Port, the switch, loss and IP read above are already new, while the port
    // and the settings below it keep their former values.
    settings.HostPort = stored(store, key::kPort, QStringLiteral("1377"), portFromLeadingNumber);
    settings.UnoIP = store.read(key::kUnoIP, QStringLiteral("127.0.0.1"));
    settings.UnoPort = stored(store, key::kUnoPort, QStringLiteral("5555"), portFromLeadingNumber);
    settings.Bandwidth = leadingNumberOf(store.read(key::kBW, QStringLiteral("3000")));
}

// Any text is taken; only a stored value that is not a text fails.
QString readRetryText(SettingsStore& store) {
    return store.read(key::kUnoRetry, QStringLiteral("0"));
}

}  // namespace

void VeskForm::GetParamsFromDisplay() {
    DropHostConnection();
    m_state.AntLoss = leadingNumberOf(m_ui.txtLoss->text());
    takeDbmSwitch();
    m_state.HostIP = m_ui.txtIP->text();
    // A refused port leaves by exception: the host connection is already dropped and the loss,
    // switch and address are taken, but the listener is not restarted.
    m_state.HostPort = take(m_ui.txtPort, status_text::kListenerPortNotTaken, WholeNumber);
    m_state.UnoIP = m_ui.txtUnoAddress->text();
    m_state.UnoPort =
        take(m_ui.txtUnoPort, status_text::kPluginPortNotTaken, portFromLeadingNumber);
    m_state.Bandwidth = leadingNumberOf(m_ui.txtBW->text());
    // Comes after the last conversion, so the listener restarts only with a full set of accepted
    // values.
    RestartListener();
    showListening();
}

void VeskForm::UpdateOptionsDisplay() {
    m_ui.txtLoss->setText(textOf(SignColumnText(m_state.AntLoss)));
    m_ui.txtIP->setText(m_state.HostIP);
    m_ui.txtPort->setText(textOf(SignColumnText(m_state.HostPort)));
    m_ui.txtUnoAddress->setText(m_state.UnoIP);
    m_ui.txtUnoPort->setText(textOf(PlainNumberText(m_state.UnoPort)));
    m_ui.txtBW->setText(textOf(SignColumnText(m_state.Bandwidth)));
    m_ui.chkdBm->setChecked(m_state.UseDbm != kFalse);
}

void VeskForm::LoadDefaults() {
    // Asked before reading, because an unreadable store raises nothing and just gives defaults;
    // without this flag the "Settings loaded" line below would follow the failure just reported.
    const bool readable = reportUnreadableStore();
    try {
        // Reads straight into m_state, so a failure leaves it partly updated, with the retry time
        // unchanged and the fields not refreshed.
        readStoredSettings(*m_store, m_state);
        m_unoRetrySeconds = retrySecondsFrom(readRetryText(*m_store));
    } catch (const StoredSettingError& failure) {
        showStoredSettingFailure(failure);
        throw;
    }
    // 0 stands for no retry, so one that an earlier setting started must not go on.
    if (m_unoRetrySeconds == 0) {
        cancelReceiverRetry();
    }
    UpdateOptionsDisplay();
    if (readable) {
        showMended({FailureCause::StoredSetting, FailureCause::StoreRead},
                   QString::fromLatin1(status_text::kSettingsLoaded));
    }
}

// The receiver's address and port are read but never saved.
void VeskForm::SaveDefaults() {
    // Takes the values from m_state, not from the fields. The writes go one by one: when one is
    // refused, those before it stay stored and the rest are not tried.
    SettingsStore& store = *m_store;
    try {
        store.write(key::kLoss, textOf(PlainNumberText(m_state.AntLoss)));
        store.write(key::kUseDbm, TrueFalseText(m_state.UseDbm));
        store.write(key::kIP, m_state.HostIP);
        store.write(key::kPort, textOf(SignColumnText(m_state.HostPort)));
        store.write(key::kGenerateTimeStamps, TrueFalseText(kFalse));
        store.write(key::kBW, textOf(SignColumnText(m_state.Bandwidth)));
    } catch (const StoreError&) {
        showFailureStatus(FailureCause::StoreWrite,
                          QString::fromLatin1(status_text::kStoreNotSaved));
        throw;
    }
    // Successful writes do not prove that the store loads: an unusable unoPort, say, is not among
    // the keys written and would still fail at the next load. The failure line is cleared only
    // when a trial read succeeds.
    if (storedSettingsLoad()) {
        showMended({FailureCause::StoredSetting, FailureCause::StoreRead, FailureCause::StoreWrite},
                   QString::fromLatin1(status_text::kSettingsSaved));
    }
}

// Returns true when nothing stands in the store's way. Otherwise the log gets the full path and
// the status line just its last part, and the caller may go on with defaults.
bool VeskForm::reportUnreadableStore() {
    const std::optional<StoreProblem> problem = m_store->readProblem();
    if (!problem) {
        return true;
    }
    writeErrorLine(("tolvane: settings not read: " + problem->path + ' ' + problem->reason +
                    QStringLiteral("; going on as with an empty store"))
                       .toStdString());
    showFailureStatus(FailureCause::StoreRead,
                      QString::fromLatin1(status_text::kStoreNotRead)
                          .arg(QFileInfo(problem->path).fileName(), problem->reason));
    return false;
}

bool VeskForm::storedSettingsLoad() {
    if (m_store->readProblem()) {
        return false;
    }
    // The trial read fills a copy, so checking the store never changes the settings in use, even
    // when it stops halfway.
    BridgeState loaded = m_state;
    try {
        readStoredSettings(*m_store, loaded);
        readRetryText(*m_store);
    } catch (const ConversionError&) {
        return false;
    }
    return true;
}

// Takes the switch alone, without dropping the host connection or restarting the listener as
// GetParamsFromDisplay does around it.
void VeskForm::takeDbmSwitch() {
    m_state.UseDbm = toBoolean16(m_ui.chkdBm->isChecked());
}
