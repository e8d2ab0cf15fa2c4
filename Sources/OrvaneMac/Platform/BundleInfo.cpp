#include "BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvane {

namespace {

QVariantMap compiledIn() {
    QVariantMap values;
    values.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(ORVANE_VERSION));
    values.insert(QStringLiteral("CFBundleVersion"), QStringLiteral(ORVANE_BUILD_NUMBER));
    // The build's telemetry setting is only a base, to which the telemetry
    // service adds its path; the "OrvaneTelemetryEndpoint" entry, when a file
    // gives one, is a whole address and wins over it.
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
            for (auto it = overrides.begin(); it != overrides.end(); ++it) values.insert(it.key(), it.value().toVariant());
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
