#include "PreferencesStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

// ---- typed readers ---------------------------------------------------------

bool PreferencesStore::boolValue(const QString& key) const { return valueOf<bool>(key).value_or(false); }
std::int64_t PreferencesStore::integerValue(const QString& key) const {
    return valueOf<std::int64_t>(key).value_or(0);
}
std::optional<double> PreferencesStore::doubleValue(const QString& key) const { return valueOf<double>(key); }
std::optional<QString> PreferencesStore::stringValue(const QString& key) const { return valueOf<QString>(key); }
std::optional<QByteArray> PreferencesStore::dataValue(const QString& key) const {
    return valueOf<QByteArray>(key);
}

// ---- in memory -------------------------------------------------------------

std::optional<PreferenceValue> MemoryPreferencesStore::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryPreferencesStore::setObject(const QString& key, const PreferenceValue& value) { values_[key] = value; }
void MemoryPreferencesStore::removeObject(const QString& key) { values_.erase(key); }

// ---- JSON file -------------------------------------------------------------

namespace {

const QString kTemporarySuffix = QStringLiteral(".tmp-");

QJsonValue encodeDouble(double value) {
    // JSON numbers hold neither NaN, the infinities nor the sign of zero.
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (value == 0 && std::signbit(value)) return QStringLiteral("-0");
    return value;  // Qt writes the shortest text that reads back to the same double
}

std::optional<double> decodeDouble(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    const QString text = value.toString();
    if (text == QLatin1String("nan")) return std::nan("");
    if (text == QLatin1String("inf")) return HUGE_VAL;
    if (text == QLatin1String("-inf")) return -HUGE_VAL;
    if (text == QLatin1String("-0")) return -0.0;
    return std::nullopt;
}

std::optional<std::int64_t> decodeInteger(const QJsonValue& value) {
    if (value.isString()) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok, 10);
        if (ok) return number;
        return std::nullopt;
    }
    // A hand-edited file may hold a plain number; take it while it is exact.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::fabs(number) <= 9007199254740992.0)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<PreferenceValue> decodeEntry(const QJsonValue& entry) {
    if (!entry.isObject()) return std::nullopt;
    const QJsonObject tagged = entry.toObject();
    if (tagged.size() != 1) return std::nullopt;
    const QString tag = tagged.begin().key();
    const QJsonValue value = tagged.begin().value();
    if (tag == QLatin1String("bool")) {
        if (value.isBool()) return PreferenceValue(value.toBool());
    } else if (tag == QLatin1String("int")) {
        if (auto number = decodeInteger(value)) return PreferenceValue(*number);
    } else if (tag == QLatin1String("double")) {
        if (auto number = decodeDouble(value)) return PreferenceValue(*number);
    } else if (tag == QLatin1String("string")) {
        if (value.isString()) return PreferenceValue(value.toString());
    } else if (tag == QLatin1String("bytes")) {
        if (value.isString()) {
            auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) return PreferenceValue(*decoded);
        }
    }
    return std::nullopt;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool syncDirectory(const QString& directory) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a directory; the rename itself is done then.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

// Creates the missing folders of `directory`, each readable by the user only.
bool makeDirectories(const QString& directory) {
    const QFileInfo info(directory);
    if (info.exists()) return info.isDir();
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath() || !makeDirectories(parent)) return false;
    return ::mkdir(QFile::encodeName(directory).constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

QByteArray JsonFilePreferencesStore::encode(const std::map<QString, PreferenceValue>& values) {
    QJsonObject document;
    for (const auto& [key, value] : values) {
        QJsonObject tagged;
        std::visit(
            [&tagged](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) tagged.insert(QStringLiteral("bool"), v);
                else if constexpr (std::is_same_v<T, std::int64_t>) tagged.insert(QStringLiteral("int"), QString::number(v));
                else if constexpr (std::is_same_v<T, double>) tagged.insert(QStringLiteral("double"), encodeDouble(v));
                else if constexpr (std::is_same_v<T, QString>) tagged.insert(QStringLiteral("string"), v);
                else tagged.insert(QStringLiteral("bytes"), QString::fromLatin1(v.toBase64()));
            },
            value);
        document.insert(key, tagged);
    }
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<std::map<QString, PreferenceValue>> JsonFilePreferencesStore::decode(const QByteArray& document) {
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) return std::nullopt;
    std::map<QString, PreferenceValue> values;
    const QJsonObject object = parsed.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = decodeEntry(it.value());
        if (!value) return std::nullopt;
        values.emplace(it.key(), std::move(*value));
    }
    return values;
}

QString JsonFilePreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

JsonFilePreferencesStore::JsonFilePreferencesStore(QString path) : path_(std::move(path)) { load(); }

void JsonFilePreferencesStore::load() {
    const QFileInfo info(path_);
    const QDir directory = info.absoluteDir();

    // Temporary files of writes that never finished (the program was killed).
    const QStringList leftovers =
        directory.entryList({info.fileName() + kTemporarySuffix + QStringLiteral("??????")},
                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) QFile::remove(directory.filePath(name));

    if (!info.exists()) return;
    QFile file(path_);
    QByteArray document;
    if (file.open(QIODevice::ReadOnly)) document = file.readAll();
    if (!file.isOpen() || file.error() != QFile::NoError) {
        // Present but unreadable (permissions, I/O error, a folder): leave it be.
        qWarning("Preferences file %s cannot be read: %s", qPrintable(path_), qPrintable(file.errorString()));
        fileIsProtected_ = true;
        return;
    }
    file.close();

    if (auto values = decode(document)) {
        values_ = std::move(*values);
        return;
    }

    // Keep the unreadable document under a name that no earlier one has.
    const QString base = path_ + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (QFileInfo::exists(candidate)) continue;
        if (QFile::rename(path_, candidate)) quarantinedPath_ = candidate;
        break;
    }
    if (quarantinedPath_.isEmpty()) {
        qWarning("Preferences file %s is unreadable and could not be moved aside", qPrintable(path_));
        fileIsProtected_ = true;
    } else {
        qWarning("Preferences file %s was unreadable; kept as %s", qPrintable(path_), qPrintable(quarantinedPath_));
    }
}

std::optional<PreferenceValue> JsonFilePreferencesStore::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void JsonFilePreferencesStore::setObject(const QString& key, const PreferenceValue& value) {
    values_[key] = value;
    changed();
}

void JsonFilePreferencesStore::removeObject(const QString& key) {
    if (values_.erase(key) == 0) return;
    changed();
}

void JsonFilePreferencesStore::changed() {
    if (batchDepth_ > 0) {
        unsaved_ = true;
        return;
    }
    lastWriteSucceeded_ = save();
}

void JsonFilePreferencesStore::endBatch() {
    if (--batchDepth_ > 0 || !unsaved_) return;
    unsaved_ = false;
    lastWriteSucceeded_ = save();
}

// Writes the whole document to a new file beside the store, syncs it, and
// renames it over the store: the store is always either the old document or
// the new one, never a mixture, even when the program is killed midway.
bool JsonFilePreferencesStore::save() {
    if (fileIsProtected_) return false;
    const QString directory = QFileInfo(path_).absolutePath();
    if (!makeDirectories(directory)) return false;

    const QByteArray document = encode(values_);
    QByteArray temporaryName = QFile::encodeName(path_ + kTemporarySuffix) + "XXXXXX";
    const int fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return false;

    bool written = writeAll(fd, document) && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporaryName.constData(), QFile::encodeName(path_).constData()) != 0) {
        ::unlink(temporaryName.constData());
        return false;
    }
    return syncDirectory(directory);
}

}  // namespace orvane
