#pragma once

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

/// Points the per-user settings store at a fresh folder for the life of the object;
/// QSettings caches by file, so every test takes its own.
class TempSettings {
public:
    TempSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    QString filePath() const { return m_dir.filePath(QStringLiteral("Tolvane/Tolvane.conf")); }

    /// Writes the store's file by hand, as an operator would edit it.
    void writeFile(const QByteArray& text) const {
        QDir(m_dir.path()).mkpath(QStringLiteral("Tolvane"));
        QFile file(filePath());
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }

    QByteArray fileText() const {
        QFile file(filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    /// A folder in place of the file makes every write fail, even for root.
    [[nodiscard]] bool blockFile() const {
        QFile::remove(filePath());
        return QDir(m_dir.path()).mkpath(QStringLiteral("Tolvane/Tolvane.conf"));
    }
    void unblockFile() const { QDir(m_dir.path()).rmdir(QStringLiteral("Tolvane/Tolvane.conf")); }

private:
    QTemporaryDir m_dir;
};
