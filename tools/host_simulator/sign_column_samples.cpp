#include "tools/host_simulator/sign_column_samples.h"

#include "core/number_rules.h"

#include <string>

SampleRule signColumnSamples() {
    // A text in that form reads back to itself.
    return {[](std::string_view value) {
                return SignColumnText(LeadingNumber(value)) == std::string(value);
            },
            "sample value is not a sign-column number"};
}
