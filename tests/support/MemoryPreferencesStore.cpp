/*
 * Backs the preferences interface with an ordered map, so a key reads as nullopt until it is set
 * and again once removed.
 */
#include "MemoryPreferencesStore.h"

namespace orvane {

std::optional<PreferenceValue> MemoryPreferencesStore::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryPreferencesStore::setObject(const QString& key, const PreferenceValue& value) { values_[key] = value; }
void MemoryPreferencesStore::removeObject(const QString& key) { values_.erase(key); }

}  // namespace orvane
