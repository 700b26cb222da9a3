#include "core/store_place.h"

#include "core/settings_store_ini.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// Only stat() and access() here: whoever opens a FIFO to read waits for a writer.
namespace {

QString folderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QCoreApplication::organizationName();
}

// The store's folder, or the nearest folder above it that exists, where a write has
// to make the rest.
QFileInfo nearestExisting(const QString& folder) {
    QString entry = folder;
    while (!QFileInfo::exists(entry)) {
        const QString above = QFileInfo(entry).absolutePath();
        if (above == entry) {
            break;
        }
        entry = above;
    }
    return QFileInfo(entry);
}

StoreProblem problem(const QFileInfo& entry, const char* reason) {
    return {entry.absoluteFilePath(), QString::fromLatin1(reason)};
}

}  // namespace

namespace store_place {

QString path() {
    return folderPath() + QLatin1Char('/') + QCoreApplication::applicationName() +
           QStringLiteral(".conf");
}

QSettings::Format format() {
    return settings_store_ini::format();
}

bool exists() {
    return QFileInfo::exists(path());
}

std::optional<StoreProblem> readProblem() {
    const QFileInfo folder = nearestExisting(folderPath());
    if (!folder.isDir()) {
        return problem(folder, "is not a folder");
    }
    const QFileInfo file(path());
    if (!file.exists()) {
        return std::nullopt;
    }
    if (file.isDir()) {
        return problem(file, "is a folder");
    }
    if (!file.isFile()) {
        return problem(file, "is not a regular file");
    }
    if (!file.isReadable()) {
        return problem(file, "is not readable");
    }
    return std::nullopt;
}

StoreProblem writeProblem() {
    const QFileInfo file(path());
    if (file.exists() && !file.isWritable()) {
        return problem(file, "is not writable");
    }
    const QFileInfo folder = nearestExisting(folderPath());
    if (!folder.isWritable()) {
        return problem(folder, "is not writable");
    }
    // Otherwise the file system itself refused (a full disk, say): a file of the
    // store's size beside it shows why.
    QTemporaryFile probe(folder.absoluteFilePath() + QStringLiteral("/probe"));
    if (!probe.open() || probe.write(QByteArray(std::max<qint64>(file.size(), 1), ' ')) < 0 ||
        !probe.flush()) {
        return {file.absoluteFilePath(),
                QStringLiteral("could not be written (%1)").arg(probe.errorString())};
    }
    return problem(file, "could not be written");
}

std::optional<QString> storedText(const QString& key) {
    QSettings settings(path(), format());
    settings.beginGroup(QStringLiteral("Settings"));
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    return settings.value(key).toString();
}

}  // namespace store_place
