#include "HistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPromise>
#include <QThreadPool>
#include <QTimeZone>
#include <cctype>
#include <charconv>
#include <cmath>

#include "EngineText.h"

namespace orvane {

namespace {

const QString historyEntriesKey = QStringLiteral("historyEntries");

// 2001-01-01 00:00:00 UTC, the reference date of stored history times.
constexpr qint64 referenceDateMSecsSinceEpoch = 978307200000LL;

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::abs(number) >= 9.2e18) return std::nullopt;
    return value.toInteger();
}

std::optional<CleanHistoryEntry> entryFromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();

    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue originalText = object.value(QStringLiteral("originalText"));
    const QJsonValue cleanedText = object.value(QStringLiteral("cleanedText"));
    const QJsonValue names = object.value(QStringLiteral("removedParameterNames"));
    const QJsonValue cleanedAt = object.value(QStringLiteral("cleanedAt"));
    const std::optional<qint64> removedCount = wholeNumber(object.value(QStringLiteral("removedCount")));
    const QJsonValue unwrapped = object.value(QStringLiteral("unwrapped"));
    if (!id.isString() || !originalText.isString() || !cleanedText.isString() || !names.isArray() ||
        !cleanedAt.isDouble() || !removedCount || !(unwrapped.isUndefined() || unwrapped.isBool())) {
        return std::nullopt;
    }

    CleanHistoryEntry entry;
    // Only the 36-character form, in either case.
    const QString idText = id.toString();
    entry.id = QUuid::fromString(idText);
    if (idText.size() != 36 || entry.id.toString(QUuid::WithoutBraces) != idText.toLower()) return std::nullopt;

    entry.setTexts(originalText.toString().toStdString(), cleanedText.toString().toStdString());
    entry.removedCount = *removedCount;
    entry.unwrapped = unwrapped.toBool();
    for (const QJsonValue& name : names.toArray()) {
        if (!name.isString()) return std::nullopt;
        entry.removedParameterNames.append(name.toString());
    }

    // Milliseconds are the precision of QDateTime; beyond ±30 million years is not a date we wrote.
    const double seconds = cleanedAt.toDouble();
    if (!(std::abs(seconds) < 1.0e15)) return std::nullopt;
    entry.cleanedAt =
        QDateTime::fromMSecsSinceEpoch(referenceDateMSecsSinceEpoch + std::llround(seconds * 1000.0), QTimeZone::utc());
    return entry;
}

}  // namespace

std::shared_ptr<const std::string> CleanHistoryEntry::sharedOriginalText() const {
    if (!texts_) return std::make_shared<const std::string>();
    return {texts_, &texts_->originalText};
}

std::shared_ptr<const std::string> CleanHistoryEntry::sharedCleanedText() const {
    if (!texts_) return std::make_shared<const std::string>();
    return {texts_, &texts_->cleanedText};
}

void CleanHistoryEntry::setTexts(std::string originalText, std::string cleanedText) {
    texts_ = std::make_shared<const LinkCleaningResult>(
        LinkCleaningResult{std::move(originalText), std::move(cleanedText), {}});
}

CleanHistoryEntry CleanHistoryEntry::fromResult(std::shared_ptr<const LinkCleaningResult> result,
                                                const QDateTime& cleanedAt) {
    CleanHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.removedCount = static_cast<qint64>(result->removedItems.size());
    for (const RemovedQueryItem& item : result->removedItems)
        entry.removedParameterNames.append(fromEngineText(item.name));
    entry.unwrapped = !result->unwrappedLinks.empty();
    entry.cleanedAt = cleanedAt;
    entry.texts_ = std::move(result);
    return entry;
}

CleanHistoryEntry CleanHistoryEntry::fromResult(const LinkCleaningResult& result, const QDateTime& cleanedAt) {
    return fromResult(std::make_shared<const LinkCleaningResult>(result), cleanedAt);
}

namespace {

// Lower-case, as compact JSON writes the hexadecimal digits of its escapes.
constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at `at`, or 0 (overlong
// forms, surrogates and code points past U+10FFFF are not well-formed).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t left = text.size() - at;
    const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continuation(at + 1) || !continuation(at + 2)) return 0;
        if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
        if (lead == 0xED && byte(at + 1) >= 0xA0) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(at + 1) || !continuation(at + 2) || !continuation(at + 3)) return 0;
        if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;
        if (lead == 0xF4 && byte(at + 1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Appends the body and tells whether the text was well-formed UTF-8; what
// was appended of an ill-formed one is to be thrown away.
bool appendWellFormedBody(QByteArray& out, std::string_view text) {
    // Escapes make it longer; most texts have few of them.
    out.reserve(out.size() + static_cast<qsizetype>(text.size() + text.size() / 16 + 16));
    std::size_t plainFrom = 0;
    const auto flush = [&](std::size_t to) {
        out.append(text.data() + plainFrom, static_cast<qsizetype>(to - plainFrom));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = sequenceLength(text, i);
            if (length == 0) return false;
            i += length;
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '/':
                escape = "\\/";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                break;
        }
        if (!escape && c >= 0x20) {
            ++i;
            continue;
        }
        flush(i);
        if (escape) {
            out.append(escape);
        } else {
            const char unicode[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            out.append(unicode, sizeof unicode);
        }
        plainFrom = ++i;
    }
    flush(text.size());
    return true;
}

}  // namespace

void appendJsonStringBody(QByteArray& out, std::string_view text) {
    const qsizetype start = out.size();
    if (appendWellFormedBody(out, text)) return;
    // Ill-formed bytes are written as the replacement character, as the text
    // reads once converted.
    out.truncate(start);
    const QByteArray wellFormed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    appendWellFormedBody(out, std::string_view(wellFormed.constData(), static_cast<std::size_t>(wellFormed.size())));
}

namespace {

// What the stored form of an entry is made of, taken on the main thread, so
// that the entry can be encoded on any thread. The texts are shared, not copied.
struct StoredEntry {
    QString id;
    CleanHistoryEntry texts;
    qint64 removedCount = 0;
    QStringList removedParameterNames;
    double cleanedAt = 0;  // seconds since the reference date
    bool unwrapped = false;
};

StoredEntry storedEntry(const CleanHistoryEntry& entry) {
    return {entry.id.toString(QUuid::WithoutBraces).toUpper(),
            entry,
            entry.removedCount,
            entry.removedParameterNames,
            static_cast<double>(entry.cleanedAt.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0,
            entry.unwrapped};
}

bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

using PartSink = DataPiece::PartSink;

// A text's string body, a slice at a time, so that a huge one is never
// escaped whole in memory.
bool emitJsonStringBody(std::string_view text, QByteArray& buffer, const PartSink& sink) {
    QByteArray wellFormed;
    if (!isWellFormedUtf8(text)) {
        // Ill-formed bytes are written as the replacement character, as the text
        // reads once converted.
        wellFormed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        text = std::string_view(wellFormed.constData(), static_cast<std::size_t>(wellFormed.size()));
    }
    constexpr std::size_t slice = 1024 * 1024;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t to = std::min(text.size(), from + slice);
        // Cut before a lead byte, so that every slice is well-formed too.
        while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) --to;
        buffer.resize(0);
        appendWellFormedBody(buffer, text.substr(from, to - from));
        if (!sink(buffer.constData(), buffer.size())) return false;
        from = to;
    }
    return true;
}

// The small members go through Qt's JSON writer (it sorts the keys, so the
// texts' empty places come first, before any string a user chose); the
// texts are written into those places in one pass each, in slices handed to
// `sink`. Stops early, with false, when the sink does.
bool encodeStoredEntryInParts(const StoredEntry& entry, const PartSink& sink) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), entry.id);
    object.insert(QStringLiteral("originalText"), QString());
    object.insert(QStringLiteral("cleanedText"), QString());
    object.insert(QStringLiteral("removedCount"), entry.removedCount);
    object.insert(QStringLiteral("removedParameterNames"), QJsonArray::fromStringList(entry.removedParameterNames));
    object.insert(QStringLiteral("cleanedAt"), entry.cleanedAt);
    // Sorted after the texts' places; absent for a cleaning that unwrapped nothing.
    if (entry.unwrapped) object.insert(QStringLiteral("unwrapped"), true);
    const QByteArray skeleton = QJsonDocument(object).toJson(QJsonDocument::Compact);

    static const QByteArray cleanedPlace = QByteArrayLiteral("\"cleanedText\":\"");
    static const QByteArray originalPlace = QByteArrayLiteral("\"originalText\":\"");
    const qsizetype cleanedAt = skeleton.indexOf(cleanedPlace) + cleanedPlace.size();
    const qsizetype originalAt = skeleton.indexOf(originalPlace, cleanedAt) + originalPlace.size();

    QByteArray buffer;
    // Outside strings compact JSON has no "/", so each one in the small parts
    // is inside a string and escaped on the way.
    const auto emitSkeleton = [&](qsizetype from, qsizetype to) {
        buffer.resize(0);
        for (qsizetype i = from; i < to; ++i) {
            if (skeleton[i] == '/') buffer.append('\\');
            buffer.append(skeleton[i]);
        }
        return sink(buffer.constData(), buffer.size());
    };
    return emitSkeleton(0, cleanedAt) && emitJsonStringBody(entry.texts.cleanedText(), buffer, sink) &&
           emitSkeleton(cleanedAt, originalAt) && emitJsonStringBody(entry.texts.originalText(), buffer, sink) &&
           emitSkeleton(originalAt, skeleton.size());
}

QByteArray encodeStoredEntry(const StoredEntry& entry) {
    QByteArray json;
    const std::size_t texts = entry.texts.originalText().size() + entry.texts.cleanedText().size();
    json.reserve(static_cast<qsizetype>(texts + texts / 16) + 512);
    encodeStoredEntryInParts(entry, [&json](const char* data, qsizetype size) {
        json.append(data, size);
        return true;
    });
    return json;
}

// Reads one entry as encodeStoredEntry writes it, straight from its UTF-8
// bytes: the texts go into their strings without a UTF-16 copy. It knows
// compact objects of the entry's own members, each once; for anything else
// (whitespace, other members, ill-formed UTF-8, lone surrogates) it gives
// nothing and the entry is read through Qt's parser instead.
class StoredEntryReader {
public:
    explicit StoredEntryReader(const QByteArray& bytes) : at_(bytes.constData()), end_(at_ + bytes.size()) {}

    std::optional<CleanHistoryEntry> read() {
        std::optional<std::string> id, original, cleaned;
        std::optional<QStringList> names;
        std::optional<double> cleanedAt;
        std::optional<qint64> removedCount;
        std::optional<bool> unwrapped;
        if (!take('{')) return std::nullopt;
        for (bool first = true; !take('}'); first = false) {
            if (!first && !take(',')) return std::nullopt;
            std::string key;
            if (!string(key) || !take(':')) return std::nullopt;
            bool ok = false;
            if (key == "id" && !id)
                ok = string(id.emplace());
            else if (key == "originalText" && !original)
                ok = string(original.emplace());
            else if (key == "cleanedText" && !cleaned)
                ok = string(cleaned.emplace());
            else if (key == "removedParameterNames" && !names)
                ok = stringList(names.emplace());
            else if (key == "cleanedAt" && !cleanedAt)
                ok = (cleanedAt = number()).has_value();
            else if (key == "removedCount" && !removedCount)
                ok = (removedCount = wholeNumber()).has_value();
            else if (key == "unwrapped" && !unwrapped)
                ok = (unwrapped = boolean()).has_value();
            if (!ok) return std::nullopt;
        }
        if (at_ != end_ || !id || !original || !cleaned || !names || !cleanedAt || !removedCount) return std::nullopt;

        CleanHistoryEntry entry;
        // Only the 36-character form, in either case.
        const QString idText = QString::fromStdString(*id);
        entry.id = QUuid::fromString(idText);
        if (idText.size() != 36 || entry.id.toString(QUuid::WithoutBraces) != idText.toLower()) return std::nullopt;
        entry.setTexts(std::move(*original), std::move(*cleaned));
        entry.removedCount = *removedCount;
        entry.removedParameterNames = std::move(*names);
        entry.unwrapped = unwrapped.value_or(false);
        if (!(std::abs(*cleanedAt) < 1.0e15)) return std::nullopt;
        entry.cleanedAt = QDateTime::fromMSecsSinceEpoch(
            referenceDateMSecsSinceEpoch + std::llround(*cleanedAt * 1000.0), QTimeZone::utc());
        return entry;
    }

private:
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::optional<char32_t> hex4() {
        if (end_ - at_ < 4) return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(*at_++);
            if (digit < 0) return std::nullopt;
            value = value * 16 + char32_t(digit);
        }
        return value;
    }

    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        const char* closing = at_;
        while (closing < end_ && *closing != '"') {
            if (*closing == '\\' && ++closing == end_) return false;
            ++closing;
        }
        if (closing == end_) return false;
        out.reserve(std::size_t(closing - at_));  // escapes only shorten it
        const std::string_view whole(at_, std::size_t(end_ - at_));
        const char* plainFrom = at_;
        const auto flush = [&] { out.append(plainFrom, std::size_t(at_ - plainFrom)); };
        while (*at_ != '"') {
            const auto c = static_cast<unsigned char>(*at_);
            if (c >= 0x80) {
                const std::size_t length = sequenceLength(whole, std::size_t(at_ - whole.data()));
                if (length == 0) return false;
                at_ += length;
                continue;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                ++at_;
                continue;
            }
            flush();
            ++at_;
            const char escape = *at_++;
            switch (escape) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::optional<char32_t> unit = hex4();
                    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
                    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                        if (!take('\\') || !take('u')) return false;
                        const std::optional<char32_t> low = hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
                        unit = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    appendUtf8(out, *unit);
                    break;
                }
                default:
                    return false;
            }
            plainFrom = at_;
        }
        flush();
        ++at_;
        return true;
    }

    bool stringList(QStringList& out) {
        if (!take('[')) return false;
        for (bool first = true; !take(']'); first = false) {
            if (!first && !take(',')) return false;
            std::string name;
            if (!string(name)) return false;
            out.append(QString::fromStdString(name));
        }
        return true;
    }

    std::optional<bool> boolean() {
        for (const bool value : {true, false}) {
            const std::string_view word = value ? "true" : "false";
            if (std::size_t(end_ - at_) >= word.size() && std::string_view(at_, word.size()) == word) {
                at_ += word.size();
                return value;
            }
        }
        return std::nullopt;
    }

    // The text of a JSON number.
    std::optional<std::string_view> numberText() {
        const char* start = at_;
        while (at_ < end_ && (std::isdigit(static_cast<unsigned char>(*at_)) || *at_ == '-' || *at_ == '+' ||
                              *at_ == '.' || *at_ == 'e' || *at_ == 'E'))
            ++at_;
        if (at_ == start) return std::nullopt;
        return std::string_view(start, std::size_t(at_ - start));
    }

    std::optional<double> number() {
        const std::optional<std::string_view> text = numberText();
        if (!text) return std::nullopt;
        double value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
        return value;
    }

    // An integral number as Qt reads it; anything unusual is left to Qt.
    std::optional<qint64> wholeNumber() {
        const std::optional<std::string_view> text = numberText();
        if (!text || text->find_first_of(".eE+") != std::string_view::npos) return std::nullopt;
        qint64 value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc() || end != text->data() + text->size() || std::abs(double(value)) >= 9.0e15)
            return std::nullopt;
        return value;
    }

    const char* at_;
    const char* end_;
};

}  // namespace

std::optional<CleanHistoryEntry> decodeHistoryEntry(const QByteArray& bytes) {
    if (std::optional<CleanHistoryEntry> entry = StoredEntryReader(bytes).read()) return entry;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? entryFromJson(document.object())
                                                                          : std::nullopt;
}

namespace {

// The stored history is "[", the entries with "," between them, and "]": the
// separators are pieces of their own, so that each entry is one piece.
const std::shared_ptr<const DataPiece>& separatorPiece(char separator) {
    static const std::shared_ptr<const DataPiece> open = std::make_shared<const DataPiece>(QByteArray("["));
    static const std::shared_ptr<const DataPiece> comma = std::make_shared<const DataPiece>(QByteArray(","));
    static const std::shared_ptr<const DataPiece> close = std::make_shared<const DataPiece>(QByteArray("]"));
    return separator == '[' ? open : separator == ',' ? comma : close;
}

// An entry's stored form, made when the store first needs it (on its writer thread).
std::shared_ptr<const DataPiece> entryPiece(const CleanHistoryEntry& entry) {
    const auto expectedSize = static_cast<qsizetype>(entry.originalText().size() + entry.cleanedText().size()) + 256;
    // Made in parts, so that a store can write a huge one to its file as it is made.
    return std::make_shared<const DataPiece>(
        DataPiece::PartMaker([stored = storedEntry(entry)](const DataPiece::PartSink& sink) {
            return encodeStoredEntryInParts(stored, sink);
        }),
        expectedSize);
}

}  // namespace

QByteArray encodeHistoryEntry(const CleanHistoryEntry& entry) { return encodeStoredEntry(storedEntry(entry)); }

QByteArray encodeHistory(const QList<CleanHistoryEntry>& entries) {
    QByteArray json("[");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) json.append(',');
        json.append(encodeHistoryEntry(entries[i]));
    }
    json.append(']');
    return json;
}

std::optional<QList<CleanHistoryEntry>> decodeHistory(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<CleanHistoryEntry> entries;
    for (const QJsonValue& value : document.array()) {
        std::optional<CleanHistoryEntry> entry = entryFromJson(value);
        if (!entry) return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

HistoryStore::HistoryStore(PreferencesStore& store, QObject* parent) : QObject(parent), store_(store) {
    readStoredHistory();
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::readStoredHistory() {
    const std::optional<DataPieces> stored = store_.dataPieces(historyEntriesKey);
    if (!stored) return;
    qsizetype size = 0;
    for (const auto& piece : *stored) size += piece->size();
    if (size < readInBackgroundFrom) {
        appendStoredHistory(decodeStoredHistory(*stored));
        return;
    }

    // Texts of many megabytes take a while to decode: the application starts
    // without waiting for them.
    auto promise = std::make_shared<QPromise<StoredHistory>>();
    reader_ = std::make_unique<QFutureWatcher<StoredHistory>>();
    connect(reader_.get(), &QFutureWatcherBase::finished, this, [this] {
        const StoredHistory read = reader_->result();
        reader_.release()->deleteLater();  // it is the sender of this very signal
        readFinished(read);
    });
    reader_->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, pieces = *stored] {
        promise->start();
        promise->addResult(decodeStoredHistory(pieces));
        promise->finish();
    });
}

HistoryStore::StoredHistory HistoryStore::decodeStoredHistory(const DataPieces& stored) {
    // Stored as saveHistory stores it, one piece per entry between separator
    // pieces, each entry decodes on its own and its piece is its encoded form:
    // neither the whole text is joined nor an entry encoded again.
    const qsizetype count = (stored.size() - 1) / 2;
    bool asSaved = stored.size() % 2 == 1;
    for (qsizetype i = 0; asSaved && i <= count; ++i) {
        const char separator = i == 0 ? '[' : i == count ? ']' : ',';
        asSaved = stored.at(2 * i)->bytes() == QByteArray(1, separator);
    }
    StoredHistory history;
    for (qsizetype i = 0; asSaved && i < count; ++i) {
        std::optional<CleanHistoryEntry> entry = decodeHistoryEntry(stored.at(2 * i + 1)->bytes());
        if (!entry) {
            asSaved = false;
            break;
        }
        history.entries.append(std::move(*entry));
        history.pieces.append(stored.at(2 * i + 1));
    }
    if (asSaved) return history;

    // Any other form is read whole, all or nothing.
    history.pieces.clear();
    history.entries = decodeHistory(joinedBytes(stored)).value_or(QList<CleanHistoryEntry>());
    return history;
}

void HistoryStore::appendStoredHistory(const StoredHistory& history) {
    for (qsizetype i = 0; i < history.entries.size(); ++i) {
        entries_.append(history.entries[i]);
        pieces_.append(i < history.pieces.size() ? history.pieces[i] : entryPiece(history.entries[i]));
    }
}

void HistoryStore::readFinished(const StoredHistory& history) {
    // Entries added meanwhile are newer than everything stored.
    const bool addedMeanwhile = !entries_.isEmpty();
    appendStoredHistory(history);
    if (addedMeanwhile) {
        trimToLimit();
        saveHistory();
    }
    emit storedHistoryRead();
}

void HistoryStore::prepend(CleanHistoryEntry entry) {
    pieces_.prepend(entryPiece(entry));
    entries_.prepend(std::move(entry));
    trimToLimit();
    // While the stored history is still being read, it is saved once it is in.
    if (!reader_) saveHistory();
}

void HistoryStore::clear() {
    reader_.reset();  // what is still being read is cleared as well
    entries_.clear();
    pieces_.clear();
    store_.removeObject(historyEntriesKey);
}

void HistoryStore::trimToLimit() {
    if (entries_.size() <= limit) return;
    entries_.resize(limit);
    pieces_.resize(limit);
}

void HistoryStore::saveHistory() {
    // The lighter form leaves out the huge entries that are not on the disk
    // yet: the store may write it first, so that the newer small cleanings
    // and the counters do not wait for them.
    DataPieces pieces{separatorPiece('[')};
    DataPieces interim{separatorPiece('[')};
    for (qsizetype i = 0; i < pieces_.size(); ++i) {
        const std::shared_ptr<const DataPiece>& piece = pieces_[i];
        if (i > 0) pieces.append(separatorPiece(','));
        pieces.append(piece);
        if (piece->size() >= JsonFilePreferencesStore::hugePieceSize && !piece->isInFile()) continue;
        if (interim.size() > 1) interim.append(separatorPiece(','));
        interim.append(piece);
    }
    pieces.append(separatorPiece(']'));
    interim.append(separatorPiece(']'));
    store_.setDataPieces(historyEntriesKey, pieces, interim);
}

}  // namespace orvane
