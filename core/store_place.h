#pragma once

#include "core/settings_store.h"

#include <QSettings>
#include <QString>

#include <optional>

/// Where the per-user store is, and what keeps it from being used; one file for each
/// platform. The store is opened by its path alone: QSettings made from the program's
/// names would read the organisation's and the system's files as well.
namespace store_place {

/// What QSettings opens the store by: the INI file, in a format that holds texts only,
/// or the registry key, which only writes go through.
QString path();
QSettings::Format format();
/// Whether there is a store to read; looks without opening or creating anything.
bool exists();
/// Set when something stands where the store should be, so that it can be neither
/// read nor written.
std::optional<StoreProblem> readProblem();
/// Why a write that QSettings refused could not be made.
StoreProblem writeProblem();
/// The text stored under the key of the group "Settings", or none when the key is
/// absent or the store cannot be read; raises StoredSettingError for a value that is
/// not a text. Nothing in a value is decoded as anything else.
std::optional<QString> storedText(const QString& key);

/// A text as QSettings stores it on either platform: a leading '@' is doubled, so
/// that no text is taken for one of the forms QSettings gives other values.
inline QString storedFormOf(const QString& text) {
    return text.startsWith(u'@') ? u'@' + text : text;
}

inline QString textOfStoredForm(const QString& stored) {
    return stored.startsWith(QLatin1String("@@")) ? stored.sliced(1) : stored;
}

}  // namespace store_place
