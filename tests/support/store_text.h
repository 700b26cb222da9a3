#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

/// The bridge's settings store as the text of its INI file, under a configuration
/// folder of the test's. On Windows the store is the registry, one for every program
/// of the user: the text is written to and read from its values there (in the order
/// the registry lists them), and the tests that use it hold CTest's lock on it.
namespace store_text {

inline QString filePath(const QString& configHome) {
    return QDir(configHome).filePath(QStringLiteral("Tolvane/Tolvane.conf"));
}

#ifdef Q_OS_WIN

inline void copyValues(const QSettings& from, QSettings& to) {
    for (const QString& key : from.allKeys()) {
        to.setValue(key, from.value(key));
    }
    to.sync();
}

/// Empties the store.
inline void clear() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
              QStringLiteral("Tolvane"))
        .clear();
}

// A file of its own each time: QSettings caches INI files by name.
inline void write(const QString&, const QByteArray& text) {
    const QTemporaryDir image;
    const QString path = image.filePath(QStringLiteral("store.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    const QSettings ini(path, QSettings::IniFormat);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
                    QStringLiteral("Tolvane"));
    store.clear();
    copyValues(ini, store);
}

inline QByteArray read(const QString&) {
    const QTemporaryDir image;
    const QString path = image.filePath(QStringLiteral("store.ini"));
    {
        const QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Tolvane"), QStringLiteral("Tolvane"));
        QSettings ini(path, QSettings::IniFormat);
        copyValues(store, ini);
    }
    QFile file(path);
    // Text mode: the file has Windows' line ends, CR LF.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

#else

inline void clear() {}

inline void write(const QString& configHome, const QByteArray& text) {
    QDir(configHome).mkpath(QStringLiteral("Tolvane"));
    QFile file(filePath(configHome));
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

inline QByteArray read(const QString& configHome) {
    QFile file(filePath(configHome));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif

}  // namespace store_text
