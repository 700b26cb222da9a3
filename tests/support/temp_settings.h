#pragma once

#include "support/store_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

/// Points the per-user settings store at a fresh folder for the life of the object;
/// QSettings caches by file, so every test takes its own. On Windows the store is
/// the registry, emptied at both ends instead.
class TempSettings {
public:
    TempSettings() {
        // The names main() gives the program, which choose the store's file.
        QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        store_text::clear();
    }
    ~TempSettings() { store_text::clear(); }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    QString filePath() const { return store_text::filePath(m_dir.path()); }

    /// Writes the store's file by hand, as an operator would edit it.
    void writeFile(const QByteArray& text) const { store_text::write(m_dir.path(), text); }

    QByteArray fileText() const { return store_text::read(m_dir.path()); }

    /// A folder in place of the file makes every write fail, even for root.
    [[nodiscard]] bool blockFile() const {
        QFile::remove(filePath());
        return QDir(m_dir.path()).mkpath(QStringLiteral("Tolvane/Tolvane.conf"));
    }
    void unblockFile() const { QDir(m_dir.path()).rmdir(QStringLiteral("Tolvane/Tolvane.conf")); }

    /// Removes whatever stands at the file's path.
    void removeFile() const {
        unblockFile();
        QFile::remove(filePath());
    }

#ifdef Q_OS_UNIX
    /// A FIFO in place of the file: whoever opens it to read waits for a writer.
    [[nodiscard]] bool placeFifo() const {
        removeFile();
        QDir(m_dir.path()).mkpath(QStringLiteral("Tolvane"));
        return ::mkfifo(QFile::encodeName(filePath()).constData(), 0600) == 0;
    }
#endif

    /// Takes every permission from the file; root reads it all the same.
    [[nodiscard]] bool takePermissions() const {
        return QFile::setPermissions(filePath(), QFileDevice::Permissions());
    }

private:
    QTemporaryDir m_dir;
};

/// Makes the store refuse every write, as blockFile does, or skips the test where
/// the store is the registry, which the tests have no way to make refuse a write.
#ifdef Q_OS_WIN
#define BLOCK_STORE_OR_SKIP(settings) \
    QSKIP("the store is the registry: the tests cannot make it refuse a write")
#else
#define BLOCK_STORE_OR_SKIP(settings) QVERIFY((settings).blockFile())
#endif
