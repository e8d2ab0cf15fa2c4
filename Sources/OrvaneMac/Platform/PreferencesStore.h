// The user's preferences store: typed values under string keys. A reader can
// tell a missing value from one of another type. Writes are visible at once to
// every later read of this process and survive a restart.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace orvane {

using PreferenceValue = std::variant<bool, std::int64_t, double, QString, QByteArray>;

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The value with its type, or nothing when the key is absent.
    virtual std::optional<PreferenceValue> object(const QString& key) const = 0;
    virtual void setObject(const QString& key, const PreferenceValue& value) = 0;
    virtual void removeObject(const QString& key) = 0;

    // The value when it is there and has type T (bool, std::int64_t, double,
    // QString or QByteArray), else nothing.
    template <typename T>
    std::optional<T> valueOf(const QString& key) const {
        const auto value = object(key);
        if (value && std::holds_alternative<T>(*value)) return std::get<T>(*value);
        return std::nullopt;
    }

    // Typed readers: the value when it has that type, else the default.
    bool boolValue(const QString& key) const;            // false when absent or of another type
    std::int64_t integerValue(const QString& key) const;  // 0 when absent or of another type
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, std::int64_t value) { setObject(key, value); }
    void setDouble(const QString& key, double value) { setObject(key, value); }
    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void setData(const QString& key, const QByteArray& value) { setObject(key, value); }

    // Groups the writes of one operation: a store that writes to the disk does
    // so once, when the outermost batch ends, so that the whole group is on
    // the disk together when the operation returns.
    class Batch {
    public:
        explicit Batch(PreferencesStore& store) : store_(store) { store_.beginBatch(); }
        ~Batch() { store_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PreferencesStore& store_;
    };

protected:
    virtual void beginBatch() {}
    virtual void endBatch() {}
};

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

// Linux: one JSON document, rewritten atomically (temporary file, then rename)
// and synced on every change, mode 0600. A document that cannot be read is
// moved aside with a timestamp and kept; the store then starts empty.
//
// The document is an object of tagged values, one tag per type:
//   {"launch": {"bool": true}, "count": {"int": "9223372036854775807"},
//    "ratio": {"double": 0.30000000000000004}, "name": {"string": "…"},
//    "blob": {"bytes": "<base64>"}}
// Integers are decimal strings, so every 64-bit value survives; doubles are
// written in their shortest exact form ("nan", "inf", "-inf" and "-0" as
// strings, which JSON numbers cannot hold).
class JsonFilePreferencesStore : public PreferencesStore {
public:
    // The default location is QStandardPaths::AppConfigLocation/preferences.json.
    static QString defaultPath();
    explicit JsonFilePreferencesStore(QString path = defaultPath());

    std::optional<PreferenceValue> object(const QString& key) const override;
    void setObject(const QString& key, const PreferenceValue& value) override;
    void removeObject(const QString& key) override;

    QString path() const { return path_; }
    // Whether the last write reached the disk; a failed write keeps the
    // previous file unchanged and the new value in memory.
    bool lastWriteSucceeded() const { return lastWriteSucceeded_; }
    // Where an unreadable document was moved at load, if one was.
    QString quarantinedPath() const { return quarantinedPath_; }

    // The document for the given values, and the values of a document
    // (nothing when it is not a well-formed document of this store).
    static QByteArray encode(const std::map<QString, PreferenceValue>& values);
    static std::optional<std::map<QString, PreferenceValue>> decode(const QByteArray& document);

protected:
    void beginBatch() override { ++batchDepth_; }
    void endBatch() override;

private:
    void load();
    bool save();
    void changed();

    QString path_;
    int batchDepth_ = 0;
    bool unsaved_ = false;
    std::map<QString, PreferenceValue> values_;
    bool lastWriteSucceeded_ = true;
    QString quarantinedPath_;
    // Set when a file exists that could be neither read nor moved aside:
    // writing would destroy it, so nothing is written.
    bool fileIsProtected_ = false;
};

}  // namespace orvane
