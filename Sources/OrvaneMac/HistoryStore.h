// The history of cleanings as the preferences store keeps it: the entry, its
// stored JSON form, and the store of the model's list, which reads it (a
// large one on another thread) and saves it one piece per entry.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OrvaneCore/LinkCleaner.h"
#include "Platform/PreferencesStore.h"

namespace orvane {

// One cleaning that reached the clipboard. Never changed after creation.
struct CleanHistoryEntry {
    QUuid id;
    qint64 removedCount = 0;
    QStringList removedParameterNames;  // text order, duplicates kept
    QDateTime cleanedAt;
    // A redirect link was replaced by its target; stored only when true.
    bool unwrapped = false;

    // The whole copied text and the whole text written back, in UTF-8. An
    // entry made from a cleaning shares them with that cleaning's result, so
    // a huge copy is held once however many places show it.
    std::string_view originalText() const {
        return texts_ ? std::string_view(texts_->originalText) : std::string_view();
    }
    std::string_view cleanedText() const { return texts_ ? std::string_view(texts_->cleanedText) : std::string_view(); }
    // The same texts, shared with the value that holds them: nothing is copied.
    std::shared_ptr<const std::string> sharedOriginalText() const;
    std::shared_ptr<const std::string> sharedCleanedText() const;
    void setTexts(std::string originalText, std::string cleanedText);

    // A fresh random id; count and names from the removed items, and whether a link was unwrapped.
    static CleanHistoryEntry fromResult(std::shared_ptr<const LinkCleaningResult> result, const QDateTime& cleanedAt);
    static CleanHistoryEntry fromResult(const LinkCleaningResult& result, const QDateTime& cleanedAt);

    friend bool operator==(const CleanHistoryEntry& a, const CleanHistoryEntry& b) {
        return a.id == b.id && a.originalText() == b.originalText() && a.cleanedText() == b.cleanedText() &&
               a.removedCount == b.removedCount && a.removedParameterNames == b.removedParameterNames &&
               a.cleanedAt == b.cleanedAt && a.unwrapped == b.unwrapped;
    }

private:
    std::shared_ptr<const LinkCleaningResult> texts_;
};

// The stored history: a compact UTF-8 JSON array, newest first, every "/"
// written as "\/", ids in upper case, dates as seconds since 2001-01-01 UTC.
QByteArray encodeHistory(const QList<CleanHistoryEntry>& entries);
// One object of that array, in one pass over the texts.
QByteArray encodeHistoryEntry(const CleanHistoryEntry& entry);
// Appends `text` (UTF-8) to `out` as the body of a JSON string, as the stored
// history writes it: "/" as "\/", the escapes of compact JSON otherwise.
void appendJsonStringBody(QByteArray& out, std::string_view text);
// All or nothing: nothing when any part of the document does not decode.
std::optional<QList<CleanHistoryEntry>> decodeHistory(const QByteArray& data);
// One object of that array; the form encodeHistoryEntry writes is read
// straight from its UTF-8 bytes, any other through Qt's parser.
std::optional<CleanHistoryEntry> decodeHistoryEntry(const QByteArray& data);

// The model's list of entries, newest first, and its stored form under
// "historyEntries": "[", the entries with "," between them, and "]", each a
// piece of its own, so that a new cleaning writes only its own entry and a
// huge one goes to a file of its own.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr int limit = 30;
    // A stored history from this size on is read on another thread: until it
    // is in, entries() holds only those added since the start, and
    // storedHistoryRead announces the whole list.
    static constexpr qsizetype readInBackgroundFrom = 1 << 20;

    // Reads the stored history at once, or starts reading a large one.
    explicit HistoryStore(PreferencesStore& store, QObject* parent = nullptr);
    ~HistoryStore() override;

    const QList<CleanHistoryEntry>& entries() const { return entries_; }
    // Whether a large stored history is still being read.
    bool isReading() const { return reader_ != nullptr; }

    // The newest entry first; beyond the limit the oldest go. Saved at once,
    // or, while the stored history is still being read, once it is in.
    void prepend(CleanHistoryEntry entry);
    // Empties the list and removes it from the store; what is still being
    // read is dropped.
    void clear();

signals:
    // A large stored history is in, after the entries added meanwhile.
    void storedHistoryRead();

private:
    // The entries of a stored history and, where they were stored one piece
    // each, those pieces.
    struct StoredHistory {
        QList<CleanHistoryEntry> entries;
        DataPieces pieces;
    };
    void readStoredHistory();
    static StoredHistory decodeStoredHistory(const DataPieces& stored);
    // Appends the stored entries after those in the list.
    void appendStoredHistory(const StoredHistory& history);
    void readFinished(const StoredHistory& history);
    void trimToLimit();
    void saveHistory();

    PreferencesStore& store_;
    QList<CleanHistoryEntry> entries_;
    // The stored form of each entry of entries_, in the same order.
    DataPieces pieces_;
    // Set while a large stored history is being read.
    std::unique_ptr<QFutureWatcher<StoredHistory>> reader_;
};

}  // namespace orvane
