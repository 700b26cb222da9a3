#pragma once

#include "core/settings_store.h"

#include <QSettings>
#include <QString>

#include <optional>

/// Where the per-user store is, and what keeps it from being used; one file for each
/// platform. The store is opened by its path alone: QSettings made from the program's
/// names would read the organisation's and the system's files as well.
namespace store_place {

/// What QSettings opens the store by: the INI file, or the registry key.
QString path();
QSettings::Format format();
/// Whether there is a store to read; looks without opening or creating anything.
bool exists();
/// Set when something stands where the store should be, so that it can be neither
/// read nor written.
std::optional<StoreProblem> readProblem();
/// Why a write that QSettings refused could not be made.
StoreProblem writeProblem();

}  // namespace store_place
