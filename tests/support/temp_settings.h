#pragma once

#include "support/store_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

/// Points the per-user settings store at a fresh folder for the life of the object, as
/// the user's configuration folder (XDG_CONFIG_HOME); QSettings caches by file, so every
/// test takes its own. On Windows the store is the registry, emptied at both ends instead.
class TempSettings {
public:
    TempSettings() {
        if (qEnvironmentVariableIsSet(kHome)) {
            m_previousHome = qgetenv(kHome);
        }
        // The names main() gives the program, which choose the store's file.
        QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
        qputenv(kHome, QFile::encodeName(m_dir.path()));
        store_text::clear();
    }
    ~TempSettings() {
        store_text::clear();
        if (m_previousHome) {
            qputenv(kHome, *m_previousHome);
        } else {
            qunsetenv(kHome);
        }
    }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    QString configHome() const { return m_dir.path(); }
    QString folderPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("Tolvane")); }
    QString filePath() const { return store_text::filePath(m_dir.path()); }

    /// Writes the store's file by hand, as an operator would edit it.
    void writeFile(const QByteArray& text) const { store_text::write(m_dir.path(), text); }

    QByteArray fileText() const { return store_text::read(m_dir.path()); }

    /// Whether anything was made where the store lives: a file, a folder or the key.
    bool madeAnything() const { return store_text::exists(m_dir.path()); }

    /// A folder in place of the file makes every write fail, even for root.
    [[nodiscard]] bool blockFile() const {
        removeFile();
        return QDir(m_dir.path()).mkpath(QStringLiteral("Tolvane/Tolvane.conf"));
    }

    /// A plain file in place of the store's folder, as refusing as a folder for the file.
    [[nodiscard]] bool blockFolder() const {
        removeFile();
        QDir(folderPath()).removeRecursively();
        QFile file(folderPath());
        return file.open(QIODevice::WriteOnly) && file.write("not a folder\n") > 0;
    }

    /// Removes whatever stands at the file's path, or at the folder's.
    void removeFile() const {
        if (QFileInfo(folderPath()).isDir()) {
            QDir(m_dir.path()).rmdir(QStringLiteral("Tolvane/Tolvane.conf"));
            QFile::remove(filePath());
        } else {
            QFile::remove(folderPath());
        }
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

    /// Leaves the file readable only; root writes it all the same.
    [[nodiscard]] bool makeReadOnly() const {
        return QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    }

private:
    static constexpr char kHome[] = "XDG_CONFIG_HOME";
    std::optional<QByteArray> m_previousHome;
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

/// A case that needs file permissions to hold back the test runs only without
/// privileges: as root it skips here, and the program's CTest entry `_unprivileged`
/// runs it again as nobody. The registry has no file permissions.
#ifdef Q_OS_WIN
#define REQUIRE_FILE_PERMISSIONS() QSKIP("the store is the registry: no file permissions")
#else
#define REQUIRE_FILE_PERMISSIONS()                                           \
    do {                                                                     \
        if (::geteuid() == 0) {                                              \
            QSKIP(                                                           \
                "root passes every file permission: the test's CTest entry " \
                "_unprivileged runs this as nobody");                        \
        }                                                                    \
    } while (false)
#endif
