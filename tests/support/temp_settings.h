#pragma once

#include "support/store_text.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

/// Points the per-user settings store at a fresh folder for the life of the object;
/// QSettings caches by file, so every test takes its own. On Windows the store is
/// the registry, emptied at both ends instead.
class TempSettings {
public:
    TempSettings() {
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
