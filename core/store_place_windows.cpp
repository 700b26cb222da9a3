#include "core/store_place.h"

#include "core/errors.h"

#include <QCoreApplication>

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

QString subKey() {
    return QStringLiteral("Software\\") + QCoreApplication::organizationName() + QLatin1Char('\\') +
           QCoreApplication::applicationName();
}

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// How the registry names the type of a value that is not a text.
QString typeName(DWORD type) {
    static constexpr std::pair<DWORD, const char*> kNames[] = {
        {REG_NONE, "REG_NONE"},
        {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
        {REG_BINARY, "REG_BINARY"},
        {REG_DWORD, "REG_DWORD"},
        {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
        {REG_LINK, "REG_LINK"},
        {REG_MULTI_SZ, "REG_MULTI_SZ"},
        {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
        {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
        {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
        {REG_QWORD, "REG_QWORD"},
    };
    for (const auto& [known, name] : kNames) {
        if (type == known) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("type %1").arg(type);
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

// REG_SZ values only, read by the registry's own calls: QSettings would read any
// type, and decode the forms it gives other values.
std::optional<QString> storedText(const QString& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(subKey() + QStringLiteral("\\Settings")), 0,
                      KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const OpenKey settings(opened);
    DWORD type = REG_NONE;
    std::vector<wchar_t> data;
    DWORD size = 0;
    LONG answer = ERROR_MORE_DATA;
    // The value may grow between asking for its size and reading it.
    while (answer == ERROR_MORE_DATA) {
        data.resize(size / sizeof(wchar_t) + 1);
        size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        answer = RegQueryValueExW(settings.get(), wide(key), nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size);
    }
    if (answer != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type != REG_SZ) {
        throw StoredSettingError(key.toStdString(), typeName(type).toStdString(),
                                 "not a text: only REG_SZ values are read");
    }
    // The text ends at its first NUL, or with the data when none ends it.
    const QString stored = QString::fromWCharArray(data.data(), size / sizeof(wchar_t));
    return textOfStoredForm(stored.left(stored.indexOf(QChar::Null)));
}

}  // namespace store_place
