#pragma once

#include "tools/common/frame_checker.h"

/// The bridge writes every sample value in the sign-column form, a blank or "-" before
/// the digits: the simulator takes those values and reports any other.
SampleRule signColumnSamples();
