#pragma once

#include <QString>

#include <optional>

/// Why a store that exists cannot be read: the file's path and, after it, the reason.
struct StoreProblem {
    QString path;
    QString reason;  // "is a folder", ...
};

/// The per-user settings store, narrowed to the bridge's one section. Every value
/// is a text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The stored text of the key, or the default when the key is absent or the
    /// store cannot be read.
    virtual QString read(const QString& key, const QString& defaultText) = 0;
    /// Creates or replaces the key; raises StoreError when the store refuses.
    virtual void write(const QString& key, const QString& text) = 0;
    /// Set when the store exists but cannot be read; reads then give their defaults.
    virtual std::optional<StoreProblem> readProblem() const { return std::nullopt; }

protected:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = default;
    SettingsStore& operator=(const SettingsStore&) = default;
};

/// The platform's store, under the organisation and application names of the
/// program: an INI file under the user's configuration folder on Linux, the
/// registry on Windows.
class UserSettingsStore : public SettingsStore {
public:
    QString read(const QString& key, const QString& defaultText) override;
    void write(const QString& key, const QString& text) override;
    std::optional<StoreProblem> readProblem() const override;
};
