#include "core/store_place.h"

#include <QCoreApplication>

#include <windows.h>

namespace {

QString subKey() {
    return QStringLiteral("Software\\") + QCoreApplication::organizationName() + QLatin1Char('\\') +
           QCoreApplication::applicationName();
}

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

}  // namespace

namespace store_place {

QString path() {
    return QStringLiteral("HKEY_CURRENT_USER\\") + subKey();
}

QSettings::Format format() {
    return QSettings::NativeFormat;
}

// QSettings creates the key it is made for, even only to read it.
bool exists() {
    const QString name = subKey();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(name), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// The registry's path names nothing in the file system.
std::optional<StoreProblem> readProblem() {
    return std::nullopt;
}

// QSettings keeps the registry's answer to itself: asking for the key again gets it.
StoreProblem writeProblem() {
    HKEY key = nullptr;
    const QString settingsKey = subKey() + QStringLiteral("\\Settings");
    const LONG opened = RegCreateKeyExW(HKEY_CURRENT_USER, wide(settingsKey), 0, nullptr, 0,
                                        KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) {
        return {path(), QStringLiteral("could not be written (%1)")
                            .arg(qt_error_string(static_cast<int>(opened)))};
    }
    RegCloseKey(key);
    return {path(), QStringLiteral("could not be written")};
}

}  // namespace store_place
