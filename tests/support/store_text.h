#pragma once

#include "core/settings_store_ini.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
// It brings windows.h, without the older socket header that windows.h alone brings,
// which collides with the sockets of the tests that include this.
#include <winsock2.h>
#endif

/// The bridge's settings store as the text of its INI file, under a configuration
/// folder of the test's. On Windows the store is the registry, one for every program
/// of the user: the text is written to and read from its values there (in the order
/// the registry lists them), and the tests that use it hold CTest's lock on it.
namespace store_text {

inline QString filePath(const QString& configHome) {
    return QDir(configHome).filePath(QStringLiteral("Tolvane/Tolvane.conf"));
}

#ifdef Q_OS_WIN

inline const QString kKey = QStringLiteral(R"(HKEY_CURRENT_USER\Software\Tolvane\Tolvane)");

inline void copyValues(const QSettings& from, QSettings& to) {
    for (const QString& key : from.allKeys()) {
        to.setValue(key, from.value(key));
    }
    to.sync();
}

/// Removes the store's key.
inline void clear() {
    QSettings(QStringLiteral(R"(HKEY_CURRENT_USER\Software\Tolvane)"), QSettings::NativeFormat)
        .remove(QStringLiteral("Tolvane"));
}

/// Whether the store's key is there.
inline bool exists(const QString&) {
    return QSettings(QStringLiteral(R"(HKEY_CURRENT_USER\Software\Tolvane)"),
                     QSettings::NativeFormat)
        .childGroups()
        .contains(QStringLiteral("Tolvane"), Qt::CaseInsensitive);
}

// A file of its own each time: QSettings caches INI files by name. Its values are
// read as the bridge reads its file on Linux, each the text it is, and stored as
// texts (REG_SZ).
inline void write(const QString&, const QByteArray& text) {
    const QTemporaryDir image;
    const QString path = image.filePath(QStringLiteral("store.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    const QSettings ini(path, settings_store_ini::format());
    QSettings store(kKey, QSettings::NativeFormat);
    store.clear();
    copyValues(ini, store);
}

/// Sets a value of the store's group "Settings" to data of any registry type, as
/// another program could.
[[nodiscard]] inline bool writeRegistryValue(const QString& name, DWORD type,
                                             const QByteArray& data) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, LR"(Software\Tolvane\Tolvane\Settings)", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool set = RegSetValueExW(key, reinterpret_cast<const wchar_t*>(name.utf16()), 0, type,
                                    reinterpret_cast<const BYTE*>(data.constData()),
                                    static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

inline QByteArray read(const QString&) {
    const QTemporaryDir image;
    const QString path = image.filePath(QStringLiteral("store.ini"));
    {
        const QSettings store(kKey, QSettings::NativeFormat);
        QSettings ini(path, QSettings::IniFormat);
        copyValues(store, ini);
    }
    QFile file(path);
    // Text mode: the file has Windows' line ends, CR LF.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

#else

inline void clear() {}

/// Whether anything at all stands in the configuration folder.
inline bool exists(const QString& configHome) {
    return !QDir(configHome)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .isEmpty();
}

// Qt keeps every INI file it has read, and reads it again only when its size or its
// time of change, to the millisecond, differs; a text of the same size written within
// one tick of the file system's clock would go unseen. So each is stamped later than
// any file before it.
inline QDateTime laterStamp() {
    static QDateTime last;
    QDateTime stamp = QDateTime::currentDateTimeUtc().addMSecs(1);
    if (last.isValid() && stamp <= last) {
        stamp = last.addMSecs(1);
    }
    last = stamp;
    return stamp;
}

inline void write(const QString& configHome, const QByteArray& text) {
    QDir(configHome).mkpath(QStringLiteral("Tolvane"));
    QFile file(filePath(configHome));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    // Written out first: the write itself would stamp the file anew.
    file.flush();
    file.setFileTime(laterStamp(), QFileDevice::FileModificationTime);
}

inline QByteArray read(const QString& configHome) {
    QFile file(filePath(configHome));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif

/// A text as the data of a registry value: UTF-16, as Windows keeps it.
inline QByteArray utf16Bytes(const QString& text) {
    return {reinterpret_cast<const char*>(text.utf16()), text.size() * 2};
}

/// Values made for QSettings' own readers, which decode them; a store of texts reads
/// them as the texts they are. Each as the escaped text of an INI line, and as the
/// text it stands for, one character for each escape.
namespace crafted {

struct Value {
    QByteArray line;
    QString text;
};

inline QString latin1(const char* bytes, qsizetype size) {
    return QString::fromLatin1(bytes, size);
}

/// `@Variant(` and a map holding a map (type 8, one item, an empty key), and so on
/// `depth` deep, then `)`: 40,000 deep overflows the stack of QSettings' INI reader.
inline Value nestedMaps(int depth) {
    return {"@Variant(" + QByteArray(R"(\0\0\0\b\0\0\0\x1\0\0\0\0)").repeated(depth) +
                R"(\0\0\0\b\0\0\0\0))",
            "@Variant(" + latin1("\0\0\0\b\0\0\0\x01\0\0\0\0", 12).repeated(depth) +
                latin1("\0\0\0\b\0\0\0\0", 8) + u')'};
}

/// `@Variant(` and a string list (type 11) that claims 2^31-1 items, then `)`: QSettings'
/// reader makes room for them all, some 51 GB.
inline Value hugeStringList() {
    return {R"(@Variant(\0\0\0\v\x7f\xff\xff\xff))",
            "@Variant(" + latin1("\0\0\0\v\x7f\xff\xff\xff", 8) + u')'};
}

/// `@Variant(` and a list holding a list (type 9), and so on `depth` deep, then `)`, as
/// a text: 5,000 deep, as the data of a REG_BINARY value, ends QSettings' registry
/// reader under Wine.
inline QString nestedLists(int depth) {
    return "@Variant(" + latin1("\0\0\0\t\0\0\0\x01", 8).repeated(depth) +
           latin1("\0\0\0\t\0\0\0\0", 8) + u')';
}

}  // namespace crafted

}  // namespace store_text
