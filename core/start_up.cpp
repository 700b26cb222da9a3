#include "ui/vesk_form.h"

#include "core/failure.h"

void VeskForm::load() {
    skipOnFailure([&] { m_state.ChannelCount = 1; });
    skipOnFailure([&] { LoadDefaults(); });
    skipOnFailure([&] { GetParamsFromDisplay(); });
}
