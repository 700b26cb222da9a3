#include "core/settings_store.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <memory>

namespace {

// QSettings keeps a failure's status for the life of the object, so every access
// opens the store afresh.
std::unique_ptr<QSettings> openSettings() {
    auto settings = std::make_unique<QSettings>();
    settings->beginGroup(QStringLiteral("Settings"));
    return settings;
}

// QSettings reads its file as it is made, and would wait for ever on a FIFO: the
// path comes from one made for a name in the same folder of which no file exists.
QString storeFilePath() {
    const QSettings neighbour(QSettings::NativeFormat, QSettings::UserScope,
                              QCoreApplication::organizationName(),
                              QCoreApplication::applicationName() + QStringLiteral(".absent"));
    const QFileInfo neighbourFile(neighbour.fileName());
    return neighbourFile.dir().filePath(QCoreApplication::applicationName() + QLatin1Char('.') +
                                        neighbourFile.suffix());
}

}  // namespace

// Only a store that is a file can be unreadable this way: the registry's path names
// nothing in the file system.
std::optional<StoreProblem> UserSettingsStore::readProblem() const {
    const QString path = storeFilePath();
    const QFileInfo file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (file.isDir()) {
        return StoreProblem{path, QStringLiteral("is a folder")};
    }
    if (!file.isFile()) {
        return StoreProblem{path, QStringLiteral("is not a regular file")};
    }
    if (!file.isReadable()) {
        return StoreProblem{path, QStringLiteral("is not readable")};
    }
    return std::nullopt;
}

QString UserSettingsStore::read(const QString& key, const QString& defaultText) {
    if (readProblem()) {
        return defaultText;
    }
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings->contains(key)) {
        return defaultText;
    }
    const QVariant value = settings->value(key);
    // A hand-written unquoted value with a comma reads as a list.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

void UserSettingsStore::write(const QString& key, const QString& text) {
    // Writing reads the file first, and a store that cannot be read is left as it is.
    if (const std::optional<StoreProblem> problem = readProblem()) {
        throw StoreError("the settings store " + problem->path.toStdString() + ' ' +
                         problem->reason.toStdString() + ": " + key.toStdString() + " not written");
    }
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(key, text);
    settings->sync();
    if (settings->status() == QSettings::AccessError) {
        throw StoreError("the settings store refused to write " + key.toStdString());
    }
}
