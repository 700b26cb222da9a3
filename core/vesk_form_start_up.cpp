#include "ui/vesk_form.h"

#include "core/failure.h"

// A failing step is skipped; what failed is shown, not swallowed.
void VeskForm::load() {
    skipOnFailure([&] { m_state.ChannelCount = 1; });
    guardHandler("start-up", [&] { LoadDefaults(); });
    guardHandler("start-up", [&] { GetParamsFromDisplay(); });
    guardHandler("start-up", [&] { logSettings("start-up"); });
}
