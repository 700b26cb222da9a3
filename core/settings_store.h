#pragma once

#include <QString>

#include <optional>

/// Why the store cannot be read or written: the path of what is in the way (the file,
/// or a folder on its way) and, after it, the reason.
struct StoreProblem {
    QString path;
    QString reason;  // "is a folder", "is not writable", ...
};

/// The per-user settings store, narrowed to the bridge's one section. Every value
/// is a text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The stored text of the key, or the default when the key is absent or the
    /// store cannot be read; raises StoredSettingError for a value that is not a text.
    virtual QString read(const QString& key, const QString& defaultText) = 0;
    /// Creates or replaces the key; raises StoreError when the store refuses.
    virtual void write(const QString& key, const QString& text) = 0;
    /// Set when something stands where the store should be, so that it cannot be read;
    /// reads then give their defaults.
    virtual std::optional<StoreProblem> readProblem() const { return std::nullopt; }

protected:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = default;
    SettingsStore& operator=(const SettingsStore&) = default;
};

/// The platform's per-user store, under the organisation and application names of
/// the program, and nothing else: an INI file under the user's configuration folder
/// on Linux, the user's registry key on Windows. Only a write creates it.
class UserSettingsStore : public SettingsStore {
public:
    QString read(const QString& key, const QString& defaultText) override;
    void write(const QString& key, const QString& text) override;
    std::optional<StoreProblem> readProblem() const override;
};
