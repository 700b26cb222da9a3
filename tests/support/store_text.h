#pragma once

#include <QByteArray>
#include <QDateTime>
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

// A file of its own each time: QSettings caches INI files by name.
inline void write(const QString&, const QByteArray& text) {
    const QTemporaryDir image;
    const QString path = image.filePath(QStringLiteral("store.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    const QSettings ini(path, QSettings::IniFormat);
    QSettings store(kKey, QSettings::NativeFormat);
    store.clear();
    copyValues(ini, store);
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

}  // namespace store_text
