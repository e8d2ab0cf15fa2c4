// macOS: the user defaults of the application, through QSettings' native
// format, which keeps the type of every value. Built on Apple only.
#pragma once

#include "PreferencesStore.h"

#include <QSettings>

namespace orvane {

class MacPreferencesStore : public PreferencesStore {
public:
    MacPreferencesStore();

    std::optional<PreferenceValue> object(const QString& key) const override;
    void setObject(const QString& key, const PreferenceValue& value) override;
    void removeObject(const QString& key) override;

private:
    QSettings settings_;
};

}  // namespace orvane
