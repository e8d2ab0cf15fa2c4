#include "AppState.h"

#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "PlatformTexts.h"
#include "TelemetryService.h"

#include <QDir>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPromise>
#include <QThreadPool>
#include <cctype>
#include <charconv>
#include <cmath>

namespace orvane {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

namespace {

const QString autoCleanEnabledKey = QStringLiteral("autoCleanEnabled");
const QString launchAtLoginEnabledKey = QStringLiteral("launchAtLoginEnabled");
const QString ignoredDomainsTextKey = QStringLiteral("ignoredDomainsText");
const QString askBeforeCleaningEnabledKey = QStringLiteral("askBeforeCleaningEnabled");
const QString telemetryEnabledKey = QStringLiteral("telemetryEnabled");
const QString languageKey = QStringLiteral("language");
const QString appThemeKey = QStringLiteral("appTheme");
const QString totalCleanedKey = QStringLiteral("totalCleaned");
const QString totalTrackersRemovedKey = QStringLiteral("totalTrackersRemoved");
const QString cleanedTodayKey = QStringLiteral("cleanedToday");
const QString todayKeyKey = QStringLiteral("todayKey");
const QString historyEntriesKey = QStringLiteral("historyEntries");

// 2001-01-01 00:00:00 UTC, the reference date of stored history times.
constexpr qint64 referenceDateMSecsSinceEpoch = 978307200000LL;

// The lines of the ignore list, trimmed, without empty ones. A CR LF pair
// yields an empty piece between its two breaks, which is dropped like any other.
QStringList domainLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i))) continue;
        const QString line = text.mid(start, i - start).trimmed();
        if (!line.isEmpty()) lines.append(line);
        start = i + 1;
    }
    return lines;
}

// An integer counter; a stored floating-point number counts by its whole part.
qint64 storedInteger(const PreferencesStore& store, const QString& key) {
    const auto value = store.object(key);
    if (!value) return 0;
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) return *integer;
    if (const auto* number = std::get_if<double>(&*value)) {
        if (std::isfinite(*number) && std::abs(*number) < 9.0e18) return static_cast<qint64>(*number);
    }
    return 0;
}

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
    if (!id.isString() || !originalText.isString() || !cleanedText.isString() || !names.isArray() ||
        !cleanedAt.isDouble() || !removedCount) {
        return std::nullopt;
    }

    CleanHistoryEntry entry;
    // Only the 36-character form, in either case.
    const QString idText = id.toString();
    entry.id = QUuid::fromString(idText);
    if (idText.size() != 36 || entry.id.toString(QUuid::WithoutBraces) != idText.toLower()) return std::nullopt;

    entry.setTexts(originalText.toString().toStdString(), cleanedText.toString().toStdString());
    entry.removedCount = *removedCount;
    for (const QJsonValue& name : names.toArray()) {
        if (!name.isString()) return std::nullopt;
        entry.removedParameterNames.append(name.toString());
    }

    // Milliseconds are the precision of QDateTime; beyond ±30 million years is not a date we wrote.
    const double seconds = cleanedAt.toDouble();
    if (!(std::abs(seconds) < 1.0e15)) return std::nullopt;
    entry.cleanedAt = QDateTime::fromMSecsSinceEpoch(referenceDateMSecsSinceEpoch + std::llround(seconds * 1000.0),
                                                     QTimeZone::utc());
    return entry;
}

}  // namespace

std::string toEngineText(const QString& text) { return text.toStdString(); }

QString fromEngineText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {
constexpr qsizetype kPreviewEnd = 512;
}  // namespace

QString previewText(const QString& text) {
    if (text.size() <= 2 * kPreviewEnd) return text;
    return text.left(kPreviewEnd) + QChar(0x2026) + text.right(kPreviewEnd);
}

QString previewText(std::string_view text) {
    constexpr qsizetype kEnd = kPreviewEnd;
    // 512 characters take at most 2048 bytes of UTF-8; a longer text is
    // always more than twice 512 characters long.
    constexpr std::size_t kEndBytes = 4 * kEnd;
    const auto isContinuation = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    if (text.size() <= 2 * kEndBytes) return previewText(fromEngineText(text));
    std::size_t headEnd = kEndBytes;
    while (headEnd > 0 && isContinuation(headEnd)) --headEnd;
    std::size_t tailStart = text.size() - kEndBytes;
    while (tailStart < text.size() && isContinuation(tailStart)) ++tailStart;
    return fromEngineText(text.substr(0, headEnd)).left(kEnd) + QChar(0x2026) +
           fromEngineText(text.substr(tailStart)).right(kEnd);
}

QList<AppTab> allAppTabs() { return {AppTab::general, AppTab::cleaning, AppTab::history}; }

QString displayName(AppTab tab, const LocalizedStrings& strings) {
    switch (tab) {
    case AppTab::general: return strings.choose(QStringLiteral("General"), QStringLiteral("Allgemein"));
    case AppTab::cleaning: return strings.choose(QStringLiteral("Cleaning"), QStringLiteral("Bereinigung"));
    case AppTab::history: return strings.choose(QStringLiteral("History"), QStringLiteral("Verlauf"));
    }
    return {};
}

QString rawValue(OrvaneTheme theme) {
    switch (theme) {
    case OrvaneTheme::aurora: return QStringLiteral("aurora");
    case OrvaneTheme::ocean: return QStringLiteral("ocean");
    case OrvaneTheme::light: return QStringLiteral("light");
    case OrvaneTheme::graphite: return QStringLiteral("graphite");
    }
    return {};
}

std::optional<OrvaneTheme> orvaneThemeFromRawValue(const QString& raw) {
    for (OrvaneTheme theme : allOrvaneThemes()) {
        if (rawValue(theme) == raw) return theme;
    }
    return std::nullopt;
}

QList<OrvaneTheme> allOrvaneThemes() {
    return {OrvaneTheme::aurora, OrvaneTheme::ocean, OrvaneTheme::light, OrvaneTheme::graphite};
}

QString displayName(OrvaneTheme theme, const LocalizedStrings& strings) {
    switch (theme) {
    case OrvaneTheme::aurora: return strings.choose(QStringLiteral("Aurora"), QStringLiteral("Aurora"));
    case OrvaneTheme::ocean: return strings.choose(QStringLiteral("Ocean"), QStringLiteral("Ocean"));
    case OrvaneTheme::light: return strings.choose(QStringLiteral("Light"), QStringLiteral("Hell"));
    case OrvaneTheme::graphite: return strings.choose(QStringLiteral("Graphite"), QStringLiteral("Graphit"));
    }
    return {};
}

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
    for (const RemovedQueryItem& item : result->removedItems) entry.removedParameterNames.append(fromEngineText(item.name));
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
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '/': escape = "\\/"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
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
};

StoredEntry storedEntry(const CleanHistoryEntry& entry) {
    return {entry.id.toString(QUuid::WithoutBraces).toUpper(),
            entry,
            entry.removedCount,
            entry.removedParameterNames,
            static_cast<double>(entry.cleanedAt.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0};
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
        if (!take('{')) return std::nullopt;
        for (bool first = true; !take('}'); first = false) {
            if (!first && !take(',')) return std::nullopt;
            std::string key;
            if (!string(key) || !take(':')) return std::nullopt;
            bool ok = false;
            if (key == "id" && !id) ok = string(id.emplace());
            else if (key == "originalText" && !original) ok = string(original.emplace());
            else if (key == "cleanedText" && !cleaned) ok = string(cleaned.emplace());
            else if (key == "removedParameterNames" && !names) ok = stringList(names.emplace());
            else if (key == "cleanedAt" && !cleanedAt) ok = (cleanedAt = number()).has_value();
            else if (key == "removedCount" && !removedCount) ok = (removedCount = wholeNumber()).has_value();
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
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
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
            default: return false;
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

QString dayKey(const QDateTime& moment, const QTimeZone& zone) {
    const QDate date = moment.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

AppState::AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
                   TelemetryService* telemetry, QObject* parent)
    : AppState(store, clock, clipboard, loginItems, telemetry, std::optional<QLocale>(), parent) {}

AppState::AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
                   TelemetryService* telemetry, const QLocale& systemLocale, QObject* parent)
    : AppState(store, clock, clipboard, loginItems, telemetry, std::optional<QLocale>(systemLocale), parent) {}

AppState::AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
                   TelemetryService* telemetry, std::optional<QLocale> systemLocale, QObject* parent)
    : QObject(parent),
      defaults_(store),
      clock_(clock),
      clipboard_(clipboard),
      loginItems_(loginItems),
      telemetry_(telemetry),
      systemLocale_(std::move(systemLocale)) {
    load();
    // The footer says so while the store cannot write.
    defaults_.setWriteFailureHandler([this](bool failing) {
        setStoreWriteFailure(failing ? std::optional<QString>(defaults_.folder()) : std::nullopt);
    });
}

AppState::~AppState() { defaults_.setWriteFailureHandler({}); }

void AppState::load() {
    autoCleanEnabled_ = defaults_.valueOf<bool>(autoCleanEnabledKey).value_or(true);
    launchAtLoginEnabled_ = defaults_.valueOf<bool>(launchAtLoginEnabledKey).value_or(false);
    ignoredDomainsText_ = defaults_.stringValue(ignoredDomainsTextKey).value_or(QString());
    askBeforeCleaningEnabled_ = defaults_.valueOf<bool>(askBeforeCleaningEnabledKey).value_or(false);
    telemetryEnabled_ = defaults_.valueOf<bool>(telemetryEnabledKey).value_or(true);

    const std::optional<QString> theme = defaults_.stringValue(appThemeKey);
    appTheme_ = (theme ? orvaneThemeFromRawValue(*theme) : std::nullopt).value_or(OrvaneTheme::graphite);

    const std::optional<QString> language = defaults_.stringValue(languageKey);
    const std::optional<AppLanguage> storedLanguage = language ? appLanguageFromRawValue(*language) : std::nullopt;
    language_ = storedLanguage ? *storedLanguage : defaultAppLanguage(systemLocale_.value_or(QLocale::system()));

    totalCleaned_ = storedInteger(defaults_, totalCleanedKey);
    totalTrackersRemoved_ = storedInteger(defaults_, totalTrackersRemovedKey);
    cleanedToday_ = rolledOverDayCount(clock_.now());
    readHistory();
}

qint64 AppState::rolledOverDayCount(const QDateTime& now) {
    const QString today = dayKey(now, clock_.timeZone());
    if (defaults_.stringValue(todayKeyKey) == today) return storedInteger(defaults_, cleanedTodayKey);
    PreferencesStore::Batch batch(defaults_);
    defaults_.setString(todayKeyKey, today);
    defaults_.setInteger(cleanedTodayKey, 0);
    return 0;
}

void AppState::readHistory() {
    historyEntries_.clear();
    historyPieces_.clear();
    const std::optional<DataPieces> stored = defaults_.dataPieces(historyEntriesKey);
    if (!stored) return;
    qsizetype size = 0;
    for (const auto& piece : *stored) size += piece->size();
    if (size < historyReadInBackgroundFrom) {
        applyStoredHistory(decodeStoredHistory(*stored));
        return;
    }

    // Texts of many megabytes take a while to decode: the application starts
    // without waiting for them.
    auto promise = std::make_shared<QPromise<StoredHistory>>();
    historyReader_ = std::make_unique<QFutureWatcher<StoredHistory>>();
    connect(historyReader_.get(), &QFutureWatcherBase::finished, this, [this] {
        const StoredHistory read = historyReader_->result();
        historyReader_.release()->deleteLater();  // it is the sender of this very signal
        historyLoaded(read);
    });
    historyReader_->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, pieces = *stored] {
        promise->start();
        promise->addResult(decodeStoredHistory(pieces));
        promise->finish();
    });
}

AppState::StoredHistory AppState::decodeStoredHistory(const DataPieces& stored) {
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

void AppState::applyStoredHistory(const StoredHistory& history) {
    for (qsizetype i = 0; i < history.entries.size(); ++i) {
        historyEntries_.append(history.entries[i]);
        historyPieces_.append(i < history.pieces.size() ? history.pieces[i] : entryPiece(history.entries[i]));
    }
}

void AppState::historyLoaded(const StoredHistory& history) {
    // Cleanings recorded meanwhile are newer than everything stored.
    const bool recordedMeanwhile = !historyEntries_.isEmpty();
    applyStoredHistory(history);
    if (recordedMeanwhile) {
        if (historyEntries_.size() > historyLimit) {
            historyEntries_.resize(historyLimit);
            historyPieces_.resize(historyLimit);
        }
        saveHistory();
    }
    emit historyEntriesChanged();
}

void AppState::saveHistory() {
    // The lighter form leaves out the huge entries that are not on the disk
    // yet: the store may write it first, so that the newer small cleanings
    // and the counters do not wait for them.
    DataPieces pieces{separatorPiece('[')};
    DataPieces interim{separatorPiece('[')};
    for (qsizetype i = 0; i < historyPieces_.size(); ++i) {
        const std::shared_ptr<const DataPiece>& piece = historyPieces_[i];
        if (i > 0) pieces.append(separatorPiece(','));
        pieces.append(piece);
        if (piece->size() >= JsonFilePreferencesStore::hugePieceSize && !piece->isInFile()) continue;
        if (interim.size() > 1) interim.append(separatorPiece(','));
        interim.append(piece);
    }
    pieces.append(separatorPiece(']'));
    interim.append(separatorPiece(']'));
    defaults_.setDataPieces(historyEntriesKey, pieces, interim);
}

LocalizedStrings AppState::strings() const {
    return LocalizedStrings(language_, systemLocale_.value_or(QLocale::system()));
}

QSet<QString> AppState::ignoredHosts() const {
    QSet<QString> hosts;
    for (const QString& line : domainLines(ignoredDomainsText_)) hosts.insert(line.toLower());
    return hosts;
}

LinkCleanerConfiguration AppState::cleanerConfiguration() const {
    StringSet hosts;
    for (const QString& host : ignoredHosts()) hosts.insert(toEngineText(host));
    return LinkCleanerConfiguration::withDefaults(hosts);
}

void AppState::track(TelemetryEventName event) {
    if (telemetry_) telemetry_->track(event, *this);
}

void AppState::setLastError(std::optional<QString> message) {
    lastError_ = std::move(message);
    emit lastErrorChanged();
}

std::optional<QString> AppState::storeFailureMessage() const {
    if (!storeFailureFolder_) return std::nullopt;
    QString folder = *storeFailureFolder_;
    const QString home = QDir::homePath() + QLatin1Char('/');
    if (folder.startsWith(home)) folder = QStringLiteral("~/") + folder.mid(home.size());
    return strings()
        .choose(QStringLiteral("Orvane cannot save its settings in %1."),
                QStringLiteral("Orvane kann seine Einstellungen nicht in %1 speichern."))
        .arg(folder);
}

void AppState::clearLastError() { setLastError(storeFailureMessage()); }

void AppState::setStoreWriteFailure(std::optional<QString> folder) {
    const bool shown = storeFailureFolder_ && lastError_ == storeFailureMessage();
    storeFailureFolder_ = std::move(folder);
    if (storeFailureFolder_) setLastError(storeFailureMessage());
    else if (shown) setLastError(std::nullopt);  // another message stays
}

void AppState::setActiveAppTab(AppTab tab) {
    activeAppTab_ = tab;
    emit activeAppTabChanged();
}

void AppState::setAutoCleanEnabled(bool enabled) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const bool old = autoCleanEnabled_;
    autoCleanEnabled_ = enabled;
    defaults_.setBool(autoCleanEnabledKey, enabled);
    emit autoCleanEnabledChanged();
    if (enabled != old) track(enabled ? TelemetryEventName::cleaningEnabled : TelemetryEventName::cleaningDisabled);
}

void AppState::setLaunchAtLoginEnabled(bool enabled) {
    launchAtLoginEnabled_ = enabled;
    defaults_.setBool(launchAtLoginEnabledKey, enabled);
    emit launchAtLoginEnabledChanged();
    applyLaunchAtLogin();
}

bool AppState::canStartAtLogin() const { return loginItems_.isInstalledApplication(); }

void AppState::applyLaunchAtLogin() {
    const LocalizedStrings text = strings();
    if (!canStartAtLogin()) {
        setLastError(PlatformTexts(text).startAtLoginUnavailable());
        return;
    }
    const bool succeeded = launchAtLoginEnabled_ ? loginItems_.registerApp() : loginItems_.unregisterApp();
    if (succeeded) {
        clearLastError();
    } else {
        // The toggle keeps the user's choice; only the message tells of the failure.
        setLastError(PlatformTexts(text).startAtLoginFailed());
    }
}

void AppState::setIgnoredDomainsText(const QString& text) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const qsizetype oldCount = domainLines(ignoredDomainsText_).size();
    ignoredDomainsText_ = text;
    defaults_.setString(ignoredDomainsTextKey, text);
    emit ignoredDomainsTextChanged();
    const qsizetype newCount = domainLines(text).size();
    if (newCount > oldCount) track(TelemetryEventName::ignoredDomainAdded);
    if (newCount < oldCount) track(TelemetryEventName::ignoredDomainRemoved);
}

void AppState::setAskBeforeCleaningEnabled(bool enabled) {
    askBeforeCleaningEnabled_ = enabled;
    defaults_.setBool(askBeforeCleaningEnabledKey, enabled);
    emit askBeforeCleaningEnabledChanged();
}

void AppState::setTelemetryEnabled(bool enabled) {
    telemetryEnabled_ = enabled;
    defaults_.setBool(telemetryEnabledKey, enabled);
    emit telemetryEnabledChanged();
}

void AppState::setLanguage(AppLanguage language) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const AppLanguage old = language_;
    const bool storeFailureShown = storeFailureFolder_ && lastError_ == storeFailureMessage();
    language_ = language;
    defaults_.setString(languageKey, rawValue(language));
    emit languageChanged();
    if (storeFailureShown) setLastError(storeFailureMessage());  // in the new language
    if (language != old) track(TelemetryEventName::languageChanged);
}

void AppState::setAppTheme(OrvaneTheme theme) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const OrvaneTheme old = appTheme_;
    appTheme_ = theme;
    defaults_.setString(appThemeKey, rawValue(theme));
    emit appThemeChanged();
    if (theme != old) track(TelemetryEventName::themeChanged);
}

std::optional<QString> AppState::lastOriginalClipboardValue() const {
    if (!lastResult_) return std::nullopt;
    return fromEngineText(lastResult_->originalText);
}

std::optional<QString> AppState::lastCleanedClipboardValue() const {
    if (!lastResult_) return std::nullopt;
    return fromEngineText(lastResult_->cleanedText);
}

void AppState::record(const LinkCleaningResult& result) { record(std::make_shared<const LinkCleaningResult>(result)); }

void AppState::record(std::shared_ptr<const LinkCleaningResult> result) {
    PreferencesStore::Batch batch(defaults_);  // counters and history reach the disk as one write
    const QDateTime now = clock_.now();
    const auto removed = static_cast<qint64>(result->removedItems.size());

    lastResult_ = result;
    lastCleanedAt_ = now;
    lastError_ = storeFailureMessage();  // a store that cannot write is still worth telling
    totalCleaned_ += 1;
    totalTrackersRemoved_ += removed;
    // The stored count is the base, so the first cleaning of a new day counts 1.
    cleanedToday_ = rolledOverDayCount(now) + 1;
    defaults_.setInteger(totalCleanedKey, totalCleaned_);
    defaults_.setInteger(totalTrackersRemovedKey, totalTrackersRemoved_);
    defaults_.setString(todayKeyKey, dayKey(now, clock_.timeZone()));
    defaults_.setInteger(cleanedTodayKey, cleanedToday_);

    CleanHistoryEntry entry = CleanHistoryEntry::fromResult(std::move(result), now);
    historyPieces_.prepend(entryPiece(entry));
    historyEntries_.prepend(std::move(entry));
    if (historyEntries_.size() > historyLimit) {
        historyEntries_.resize(historyLimit);
        historyPieces_.resize(historyLimit);
    }
    // While the stored history is still being read, it is saved once it is in.
    if (!historyReader_) saveHistory();

    // Observers see the whole cleaning in place, whichever signal they follow.
    emit lastResultChanged();
    emit lastCleanedAtChanged();
    emit lastErrorChanged();
    emit totalCleanedChanged();
    emit totalTrackersRemovedChanged();
    emit cleanedTodayChanged();
    emit historyEntriesChanged();

    if (telemetry_) {
        telemetry_->track(TelemetryEventName::linkCleaned, *this,
                          {{QStringLiteral("removed_parameter_count_bucket"),
                            TelemetryService::removedParameterCountBucket(removed)}});
    }
}

void AppState::copyCleanedLink(const CleanHistoryEntry& entry) {
    clipboard_.writeOwnText(entry.sharedCleanedText());
    clearLastError();
}

void AppState::restoreOriginalLink(const CleanHistoryEntry& entry) {
    clipboard_.writeOwnText(entry.sharedOriginalText());
    clearLastError();
}

void AppState::addIgnoredHostFromLastResult() {
    if (!lastResult_) return;

    std::optional<QString> host;
    for (const LinkMatch& match : LinkDetector().matches(lastResult_->cleanedText)) {
        const std::optional<LinkParts> parts = splitLink(match.url);
        if (!parts || parts->host.empty()) continue;  // a mail link has no host
        host = fromEngineText(parts->host).toLower();
        break;
    }
    if (!host || host->isEmpty()) return;
    if (ignoredHosts().contains(*host)) return;

    // The separator depends on the trimmed text; the host goes after the text as it stands.
    const QString separator = ignoredDomainsText_.trimmed().isEmpty() ? QString() : QStringLiteral("\n");
    setIgnoredDomainsText(ignoredDomainsText_ + separator + *host);
}

void AppState::clearHistory() {
    historyReader_.reset();  // what is still being read is cleared as well
    historyEntries_.clear();
    historyPieces_.clear();
    defaults_.removeObject(historyEntriesKey);
    emit historyEntriesChanged();
}

}  // namespace orvane
