// The preferences store in memory, for tests and benchmarks.

#pragma once

#include <QString>
#include <map>
#include <optional>

#include "Platform/PreferencesStore.h"

namespace orvane {

// Kept in memory only; for tests.
class MemoryPreferencesStore : public PreferencesStore {
public:
    std::optional<PreferenceValue> object(const QString& key) const override;
    void setObject(const QString& key, const PreferenceValue& value) override;
    void removeObject(const QString& key) override;
    const std::map<QString, PreferenceValue>& values() const { return values_; }

private:
    std::map<QString, PreferenceValue> values_;
};

}  // namespace orvane
