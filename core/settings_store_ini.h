#pragma once

#include <QSettings>

/// The store's INI file, read and written as texts only. QSettings' own INI format
/// decodes values written as `@Variant(...)`, `@ByteArray(...)` and the like, and a
/// crafted one crashes it; this one writes the same bytes for a text and reads every
/// value back as the text it is. On Windows, whose store is the registry, only the
/// tests use it, to read the INI texts they store there.
namespace settings_store_ini {

/// Registered with QSettings on first use.
QSettings::Format format();

}  // namespace settings_store_ini
