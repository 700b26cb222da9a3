#include "core/settings_store.h"

#include "core/errors.h"
#include "core/store_place.h"

#include <QSettings>

#include <memory>

namespace {

// QSettings keeps a failure's status for the life of the object, so every access
// opens the store afresh.
std::unique_ptr<QSettings> openSettings() {
    auto settings = std::make_unique<QSettings>(store_place::path(), store_place::format());
    settings->beginGroup(QStringLiteral("Settings"));
    return settings;
}

StoreError notWritten(const StoreProblem& problem, const QString& key) {
    return StoreError{"the settings store " + problem.path.toStdString() + ' ' +
                      problem.reason.toStdString() + ": " + key.toStdString() + " not written"};
}

}  // namespace

std::optional<StoreProblem> UserSettingsStore::readProblem() const {
    return store_place::readProblem();
}

// Nothing is made to read: a store that is not there reads as empty.
QString UserSettingsStore::read(const QString& key, const QString& defaultText) {
    if (readProblem() || !store_place::exists()) {
        return defaultText;
    }
    return store_place::storedText(key).value_or(defaultText);
}

void UserSettingsStore::write(const QString& key, const QString& text) {
    // Writing reads the file first, and a store that cannot be read is left as it is.
    if (const std::optional<StoreProblem> problem = readProblem()) {
        throw notWritten(*problem, key);
    }
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(key, text);
    settings->sync();
    if (settings->status() == QSettings::AccessError) {
        throw notWritten(store_place::writeProblem(), key);
    }
}
