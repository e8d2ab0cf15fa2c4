#include "BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace orvane {

namespace {

#ifdef __APPLE__
// The string entries of the application bundle's Info.plist.
QVariantMap infoDictionary() {
    QVariantMap values;
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFDictionaryRef info = bundle ? CFBundleGetInfoDictionary(bundle) : nullptr;
    if (!info) return values;
    const CFIndex count = CFDictionaryGetCount(info);
    std::vector<const void*> keys(size_t(count)), entries(size_t(count));
    CFDictionaryGetKeysAndValues(info, keys.data(), entries.data());
    for (CFIndex i = 0; i < count; ++i) {
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || CFGetTypeID(entries[i]) != CFStringGetTypeID()) continue;
        values.insert(QString::fromCFString(static_cast<CFStringRef>(keys[i])),
                      QString::fromCFString(static_cast<CFStringRef>(entries[i])));
    }
    return values;
}
#endif

QVariantMap compiledIn() {
    QVariantMap values;
    values.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(ORVANE_VERSION));
    values.insert(QStringLiteral("CFBundleVersion"), QStringLiteral(ORVANE_BUILD_NUMBER));
    // The build's telemetry setting is only a base, to which the telemetry
    // service adds its path; the "OrvaneTelemetryEndpoint" entry, when a file
    // gives one, is a whole address and wins over it.
#ifdef __APPLE__
    // The bundle's own Info.plist: its version keys, endpoint and update feed.
    const QVariantMap info = infoDictionary();
    for (auto it = info.begin(); it != info.end(); ++it) values.insert(it.key(), it.value());
#endif
    return values;
}

}  // namespace

BundleInfo BundleInfo::main() {
    return withOverrides(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Info.json")));
}

BundleInfo BundleInfo::withOverrides(const QString& jsonPath) {
    QVariantMap values = compiledIn();
    QFile file(jsonPath);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            // Key by key; values of any type are kept, the readers check the type.
            const QJsonObject overrides = document.object();
            for (auto it = overrides.begin(); it != overrides.end(); ++it)
                values.insert(it.key(), it.value().toVariant());
        } else {
            qWarning("Ignoring %s: not a JSON object", qPrintable(jsonPath));
        }
    }
    return fromMap(std::move(values));
}

std::optional<QString> BundleInfo::string(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

}  // namespace orvane
