#pragma once

#include "core/errors.h"
#include "core/settings_store.h"

#include <QMap>
#include <QStringList>

/// A settings store that remembers the order of reads and writes, which the real
/// store's sorted file hides, and can refuse the write of one key.
class MemoryStore : public SettingsStore {
public:
    QMap<QString, QString> values;
    QStringList reads;
    QStringList writes;  // "key=text"
    QString refusedKey;

    QString read(const QString& key, const QString& defaultText) override {
        reads.append(key);
        return values.value(key, defaultText);
    }

    void write(const QString& key, const QString& text) override {
        if (key == refusedKey) {
            throw StoreError("refused");
        }
        writes.append(key + QLatin1Char('=') + text);
        values.insert(key, text);
    }
};
