/*
 * Maps each alternative of PreferenceValue to a QVariant in QSettings and back: setObject visits
 * the variant to store its value, and object picks the alternative from the type QSettings
 * returns.
 */
#include "PreferencesStoreMac.h"

#include <QCoreApplication>

namespace orvane {

// The application's own defaults domain (organization and application name).
MacPreferencesStore::MacPreferencesStore()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                QCoreApplication::applicationName()) {}

std::optional<PreferenceValue> MacPreferencesStore::object(const QString& key) const {
    const QVariant value = settings_.value(key);
    // Switching on the stored type, rather than converting, keeps a string "1" from being read as
    // an integer. An absent key gives an invalid QVariant and ends in the default branch.
    switch (value.typeId()) {
        case QMetaType::Bool:
            return PreferenceValue(value.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Widened to one type, because valueOf<std::int64_t> matches that alternative alone.
            return PreferenceValue(static_cast<std::int64_t>(value.toLongLong()));
        case QMetaType::Float:
        case QMetaType::Double:
            return PreferenceValue(value.toDouble());
        case QMetaType::QString:
            return PreferenceValue(value.toString());
        case QMetaType::QByteArray:
            return PreferenceValue(value.toByteArray());
        default:
            return std::nullopt;  // absent, or a type this application never writes
    }
}

void MacPreferencesStore::setObject(const QString& key, const PreferenceValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The cast names a type QVariant has a constructor for, whichever built-in type
            // std::int64_t is here.
            if constexpr (std::is_same_v<T, std::int64_t>)
                settings_.setValue(key, static_cast<qlonglong>(v));
            else
                settings_.setValue(key, v);
        },
        value);
}

void MacPreferencesStore::removeObject(const QString& key) { settings_.remove(key); }

}  // namespace orvane
