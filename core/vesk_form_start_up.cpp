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
            showStoredSettingFailure(status_text::kStoredNotUsableAtStart, failure);
            throw;
        }
    });
    guardHandler("start-up", [&] { GetParamsFromDisplay(); });
}
