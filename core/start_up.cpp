/*
 * Runs the form's start-up steps in order: LoadDefaults puts the stored settings into the state
 * and the fields, then GetParamsFromDisplay takes the fields back into the state and restarts the
 * listener, under a guard of its own.
 */
#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/failure.h"
#include "core/status_texts.h"

// A failing step is skipped; what failed is shown, not swallowed.
void VeskForm::load() {
    skipOnFailure([&] { m_state.ChannelCount = 1; });
    guardHandler("start-up", [&] {
        try {
            LoadDefaults();
        } catch (const StoredSettingError& failure) {
            showFailureStatus(QString::fromLatin1(status_text::kStoredNotUsableAtStart)
                                  .arg(QString::fromStdString(failure.key()),
                                       QString::fromStdString(failure.text())));
            throw;
        }
    });
    guardHandler("start-up", [&] { GetParamsFromDisplay(); });
}
