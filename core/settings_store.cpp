#include "core/settings_store.h"

#include "core/errors.h"

#include <QSettings>
#include <QStringList>

#include <memory>

namespace {

// QSettings keeps a failure's status for the life of the object, so every access
// opens the store afresh.
std::unique_ptr<QSettings> openSettings() {
    auto settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Tolvane"), QStringLiteral("Tolvane"));
    settings->beginGroup(QStringLiteral("Settings"));
    return settings;
}

}  // namespace

QString UserSettingsStore::read(const QString& key, const QString& defaultText) {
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
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(key, text);
    settings->sync();
    if (settings->status() == QSettings::AccessError) {
        throw StoreError("the settings store refused to write " + key.toStdString());
    }
}
