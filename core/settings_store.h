#pragma once

#include <QString>

/// The per-user settings store, narrowed to the bridge's one section. Every value
/// is a text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The stored text of the key, or the default when the key is absent.
    virtual QString read(const QString& key, const QString& defaultText) = 0;
    /// Creates or replaces the key; raises StoreError when the store refuses.
    virtual void write(const QString& key, const QString& text) = 0;

protected:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = default;
    SettingsStore& operator=(const SettingsStore&) = default;
};

/// The platform's store: an INI file under the user's configuration folder on
/// Linux, the registry on Windows.
class UserSettingsStore : public SettingsStore {
public:
    QString read(const QString& key, const QString& defaultText) override;
    void write(const QString& key, const QString& text) override;
};
