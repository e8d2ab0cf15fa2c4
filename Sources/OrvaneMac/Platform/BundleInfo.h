// The application's information dictionary: version keys, the telemetry
// endpoint and the update feed. macOS: the bundle's Info.plist. Linux: the
// version keys compiled in from CMake settings. On both, "Info.json" beside
// the executable may override any entry and give the others.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace orvane {

class BundleInfo {
public:
    // Compiled-in values, then the file beside the running executable.
    static BundleInfo main();
    // Compiled-in values, then the given JSON file (missing or invalid: ignored).
    static BundleInfo withOverrides(const QString& jsonPath);
    static BundleInfo fromMap(QVariantMap values) {
        BundleInfo info;
        info.values_ = std::move(values);
        return info;
    }

    // The value of a key when it is a string.
    std::optional<QString> string(const QString& key) const;
    const QVariantMap& values() const { return values_; }

private:
    QVariantMap values_;
};

}  // namespace orvane
