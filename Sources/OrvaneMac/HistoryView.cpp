/*
 * Turns the cleaning history into the values the History tab shows: relative times, shortened
 * previews, colours and the texts of one entry in blocks. The list model keeps its own copy of the
 * entries and, when the history changes, compares that copy with the new list by id and signals
 * just the rows that differ. Previews are cut when a row is first asked for and kept until the
 * width changes, so entries_ and previews_ must stay the same length and order. Relative times are
 * worked out on each read, and a one-shot timer announces when the next of them is due to change.
 * Opening a card's details copies its entry into a sheet object that the model owns and hands its
 * colours to.
 */
#include "HistoryView.h"

#include "EngineText.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <limits>

namespace orvane {

// Relative time

namespace {

// All in seconds. Months and years are fixed lengths, not calendar ones, so 12 months are 360 days
// and an entry 362 days old still reads "12 months ago".
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;
constexpr qint64 kMonth = 30 * kDay;
constexpr qint64 kYear = 365 * kDay;

// Elapsed times below `below` seconds are told in whole `unit`s.
struct TimeUnit {
    // An exclusive bound: exactly 3600 seconds is no longer told in minutes but as 1 hour.
    qint64 below;
    qint64 unit;
    const char* englishOne;
    const char* englishMany;
    const char* germanOne;
    const char* germanMany;
};

// Must stay in ascending order of `below`, because unitFor takes the first row that matches. The
// last bound is divided by 1000 so that turning it into milliseconds does not overflow.
const TimeUnit timeUnits[] = {
    {kHour, kMinute, "%1 minute ago", "%1 minutes ago", "vor %1 Minute", "vor %1 Minuten"},
    {kDay, kHour, "%1 hour ago", "%1 hours ago", "vor %1 Stunde", "vor %1 Stunden"},
    {kWeek, kDay, "%1 day ago", "%1 days ago", "vor %1 Tag", "vor %1 Tagen"},
    {kMonth, kWeek, "%1 week ago", "%1 weeks ago", "vor %1 Woche", "vor %1 Wochen"},
    {kYear, kMonth, "%1 month ago", "%1 months ago", "vor %1 Monat", "vor %1 Monaten"},
    {std::numeric_limits<qint64>::max() / 1000, kYear, "%1 year ago", "%1 years ago", "vor %1 Jahr", "vor %1 Jahren"},
};

// Negative when `then` lies after `now`; both callers treat that as less than a minute.
qint64 elapsedMilliseconds(const QDateTime& then, const QDateTime& now) {
    return now.toMSecsSinceEpoch() - then.toMSecsSinceEpoch();
}

// Callers deal with times under a minute first, so a count made with the unit returned here is at
// least 1.
const TimeUnit& unitFor(qint64 elapsedMs) {
    for (const TimeUnit& unit : timeUnits)
        if (elapsedMs < unit.below * 1000) return unit;
    return timeUnits[std::size(timeUnits) - 1];
}

}  // namespace

// The count is rounded down: 90 minutes are 5,400,000 ms, below a day, so the unit is the hour and
// 5,400,000 / 3,600,000 gives "1 hour ago". The singular form is used for a count of exactly 1.
QString relativeTimeText(const QDateTime& then, const QDateTime& now, const LocalizedStrings& strings) {
    const qint64 elapsed = elapsedMilliseconds(then, now);
    if (elapsed < kMinute * 1000) return strings.choose(QStringLiteral("just now"), QStringLiteral("gerade eben"));
    const TimeUnit& unit = unitFor(elapsed);
    const qint64 count = elapsed / (unit.unit * 1000);
    const bool one = count == 1;
    return strings
        .choose(QString::fromLatin1(one ? unit.englishOne : unit.englishMany),
                QString::fromLatin1(one ? unit.germanOne : unit.germanMany))
        .arg(count);
}

// Must use the same thresholds and units as relativeTimeText, or a wake-up would come before or
// after the text changes. After 90 minutes the next full hour is at 120, so the result is 1800
// seconds.
Seconds untilRelativeTimeChanges(const QDateTime& then, const QDateTime& now) {
    const qint64 elapsed = elapsedMilliseconds(then, now);
    // Also covers a `then` in the future: 10 seconds ahead gives 70 seconds, the moment the entry
    // turns one minute old.
    if (elapsed < kMinute * 1000) return Seconds(double(kMinute * 1000 - elapsed) / 1000.0);
    const TimeUnit& unit = unitFor(elapsed);
    const qint64 unitMs = unit.unit * 1000;
    // The text changes at the next full unit or where a larger unit takes over, whichever comes
    // first. At 29 days the text says 4 weeks; 5 weeks would be day 35, but months start at day
    // 30, so the wait is one day.
    const qint64 next = std::min((elapsed / unitMs + 1) * unitMs, unit.below * 1000);
    return Seconds(double(next - elapsed) / 1000.0);
}

// Texts of a card

QString removedNamesText(const QStringList& names) { return names.mid(0, 4).join(QStringLiteral(", ")); }

namespace {

// Whether `text` takes at most `maxLines` lines of `width`, laid out as a
// wrapping Text item of Qt Quick lays it out (design metrics, words kept
// whole where they fit).
bool fitsLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    int lines = 0;
    // Stops as soon as one line too many has been made, so a text far too long is not laid out to
    // its end. Each line needs its width before the next is created, since that decides where the
    // next one starts.
    for (QTextLine line = layout.createLine(); line.isValid() && lines <= maxLines; line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines <= maxLines;
}

// The first and last characters of `text`, `kept` of them together, around
// "…"; a surrogate pair is never cut.
QString aroundEllipsis(const QString& text, qsizetype kept) {
    // An odd count gives the extra character to the front: 5 kept of 10 are the first 3 and the
    // last 2.
    qsizetype head = (kept + 1) / 2;
    // Half a pair at either cut is dropped rather than completed, so the result can hold fewer
    // than `kept` characters but never more.
    if (head > 0 && text.at(head - 1).isHighSurrogate()) --head;
    qsizetype tailStart = text.size() - kept / 2;
    // With 0 or 1 kept there is no tail and tailStart equals the size, which must not be read.
    if (tailStart < text.size() && text.at(tailStart).isLowSurrogate()) ++tailStart;
    return text.left(head) + QChar(0x2026) + text.mid(tailStart);
}

}  // namespace

QString twoEndedPreview(const QString& text, const QFont& font, qreal width, int maxLines) {
    const QString line = oneLine(previewText(text));
    // A width of 0 means that the view has not set one yet or that the row is narrower than its
    // padding. There is nothing to measure against then, so the line is returned uncut.
    if (width <= 0 || fitsLines(line, font, width, maxLines)) return line;
    // The most characters that still fit (lo fits, hi does not).
    qsizetype lo = 0, hi = line.size();
    // Halves the range until the two bounds are neighbours. With 100 characters of which 60 fit,
    // it tries 50 (fits), 75 (does not), 62 (does not), 56 (fits) and so on down to 60. The lower
    // bound 0 is taken to fit without being measured, so in a very narrow width the result is "…"
    // alone.
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (fitsLines(aroundEllipsis(line, mid), font, width, maxLines))
            lo = mid;
        else
            hi = mid;
    }
    return aroundEllipsis(line, lo);
}

// Colours

HistoryColors::HistoryColors(const SettingsLook& look) {
    // The sheet's two fills come from the same look colours as the card and its text blocks, so a
    // change to either look colour shows in both places.
    primary = look.primaryText;
    secondary = look.secondaryText;
    mint = look.mint;
    pink = look.pink;
    windowBackground = look.windowBackground;
    cardFill = look.groupFill;
    cardStroke = look.groupStroke;
    lineFill = look.fieldFill;
    detailBlockFill = look.groupFill;
    detailTextFill = look.fieldFill;
}

// Judges by the lightness of the active window colour. It is a snapshot: the caller has to ask
// again after the palette changes.
HistoryColors HistoryColors::current() {
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    return HistoryColors(SettingsLook(window.lightnessF() < 0.5));
}

// Texts shared by the card and the sheet

namespace {

// Kept in one place so that the card and the sheet use the same words.
QString beforeText(const LocalizedStrings& s) { return s.choose(QStringLiteral("Before"), QStringLiteral("Vorher")); }
QString afterText(const LocalizedStrings& s) { return s.choose(QStringLiteral("After"), QStringLiteral("Nachher")); }
QString restoreOriginalText(const LocalizedStrings& s) {
    return s.choose(QStringLiteral("Restore Original"), QStringLiteral("Original"));
}
QString copyCleanLinkText(const LocalizedStrings& s) {
    return s.choose(QStringLiteral("Copy Clean Link"), QStringLiteral("Clean-Link kopieren"));
}

}  // namespace

// Blocks of a long text

HistoryTextBlocks::HistoryTextBlocks(QString text, QObject* parent)
    : QAbstractListModel(parent), text_(std::move(text)) {
    // Fills starts_ and ends_ in step, one pair per block, as half-open ranges into text_. Neither
    // changes after the constructor, which is why the count can be a constant property.
    const qsizetype size = text_.size();
    const auto add = [this](qsizetype start, qsizetype end) {
        starts_.push_back(start);
        ends_.push_back(end);
    };
    // An empty text also ends up here and gives one empty block, so the count is never 0.
    if (size <= blockSize) {
        add(0, size);
        return;
    }
    qsizetype start = 0;
    while (start < size) {
        if (size - start <= blockSize) {
            add(start, size);
            break;
        }
        // More than blockSize characters remain at this point, so `limit` is a valid index into
        // the text.
        const qsizetype limit = start + blockSize;
        // Only the back half is searched, so that no block is very short.
        const qsizetype earliest = start + blockSize / 2;
        // `end` closes this block and `next` opens the following one. They differ only at a line
        // break, which belongs to neither: a lone LF at 4000 gives end 4000 and next 4001.
        qsizetype end = -1, next = -1;
        // Searches backwards, so that the last break in the range wins and the block is as long as
        // it can be.
        for (qsizetype i = limit - 1; i >= earliest; --i) {
            if (!isLineBreak(text_.at(i))) continue;
            end = i;
            // Reached from the CR when its LF lies just past the limit; without this the next
            // block would begin with a stray LF and show an empty line.
            next = i + 1;
            // A CR LF pair is one break, whichever of its halves came first.
            if (text_.at(i) == u'\r' && next < size && text_.at(next) == u'\n') ++next;
            // Reached from the LF, the usual case going backwards; the CR before it must not stay
            // at the end of this block.
            if (text_.at(i) == u'\n' && i > start && text_.at(i - 1) == u'\r') --end;
            break;
        }
        // No line break was found. A blank, unlike a break, stays at the end of its block, so
        // joining the blocks loses no blanks.
        if (end < 0) {
            for (qsizetype i = limit - 1; i >= earliest; --i) {
                if (text_.at(i).isSpace()) {
                    end = next = i + 1;
                    break;
                }
            }
        }
        // Neither break nor blank, as in one long link: cut at the full size, or one character
        // earlier when that would split a surrogate pair. 10,000 such characters give blocks of
        // 4096, 4096 and 1808.
        if (end < 0) {
            end = next = limit;
            if (text_.at(end - 1).isHighSurrogate() && text_.at(end).isLowSurrogate()) end = next = end - 1;
        }
        add(start, end);
        start = next;
    }
}

QString HistoryTextBlocks::block(int index) const {
    if (index < 0 || index >= count()) return {};
    return text_.mid(starts_[index], ends_[index] - starts_[index]);
}

QVariant HistoryTextBlocks::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != TextRole) return {};
    return block(index.row());
}

// The name under which a QML delegate reads the block; renaming it here breaks the binding there.
QHash<int, QByteArray> HistoryTextBlocks::roleNames() const { return {{TextRole, "blockText"}}; }

// Detail sheet

HistoryEntryDetail::HistoryEntryDetail(AppState& appState, CleanHistoryEntry entry, QObject* parent)
    : QObject(parent),
      appState_(appState),
      entry_(std::move(entry)),
      originalBlocks_(fromEngineText(entry_.originalText()), this),
      cleanedBlocks_(fromEngineText(entry_.cleanedText()), this) {
    // Members are initialised in the order the class declares them, so entry_ must stay declared
    // before the two block lists, which read their texts from it. The titles are not stored: this
    // signal makes the bindings read them again in the new language.
    connect(&appState, &AppState::languageChanged, this, &HistoryEntryDetail::languageChanged);
}

int HistoryEntryDetail::sheetFlags() const {
#ifdef Q_OS_MACOS
    return int(Qt::Sheet);
#else
    // A dialog of fixed size: a title and a close button, nothing to maximise.
    return int(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
#endif
}

// The same form as the list's EntryIdRole, so that the two can be compared as strings.
QString HistoryEntryDetail::entryId() const { return entry_.id.toString(QUuid::WithoutBraces); }
QFont HistoryEntryDetail::textFont() const { return monospacedLinkFont(12); }
QString HistoryEntryDetail::title() const {
    return appState_.strings().choose(QStringLiteral("Full Link Details"), QStringLiteral("Link-Details"));
}
// The same call as the card's RemovedCountTextRole, so card and sheet give the same summary.
QString HistoryEntryDetail::removedCountText() const {
    return appState_.strings().cleaningSummary(entry_.removedCount, entry_.unwrapped);
}
QString HistoryEntryDetail::closeTitle() const {
    return appState_.strings().choose(QStringLiteral("Close"), QStringLiteral("Schließen"));
}
QString HistoryEntryDetail::beforeTitle() const { return beforeText(appState_.strings()); }
QString HistoryEntryDetail::afterTitle() const { return afterText(appState_.strings()); }
QString HistoryEntryDetail::restoreOriginalTitle() const { return restoreOriginalText(appState_.strings()); }
QString HistoryEntryDetail::copyCleanLinkTitle() const { return copyCleanLinkText(appState_.strings()); }

// The sheet does not follow the palette itself; the list model calls this when its own colours
// change. Equal colours cause no signal.
void HistoryEntryDetail::setColors(const HistoryColors& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    emit colorsChanged();
}

// Both actions use the sheet's own copy of the entry, so they still work after its row has left
// the list.
void HistoryEntryDetail::restoreOriginal() { appState_.restoreOriginalLink(entry_); }
void HistoryEntryDetail::copyCleanLink() { appState_.copyCleanedLink(entry_); }

// List

HistoryListModel::HistoryListModel(AppState& appState, Scheduler& scheduler, Clock& clock, QObject* parent)
    : QAbstractListModel(parent), appState_(appState), scheduler_(scheduler), clock_(clock) {
    entries_ = appState.historyEntries();
    // One empty slot per entry; nothing is measured until a row is asked for its preview.
    previews_.resize(std::size_t(entries_.size()));
    connect(&appState, &AppState::historyEntriesChanged, this, &HistoryListModel::followHistory);
    // The titles are properties and follow the signal, while the texts inside the rows need
    // dataChanged. These two roles are the ones whose text depends on the language.
    connect(&appState, &AppState::languageChanged, this, [this] {
        emit languageChanged();
        emitForAllRows({RemovedCountTextRole, RelativeTimeRole});
    });
    // A filter on the application object is also given the events of other objects, hence the
    // check of `watched` in eventFilter.
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
    scheduleRelativeTimeRefresh();
}

HistoryListModel::~HistoryListModel() = default;

bool HistoryListModel::eventFilter(QObject* watched, QEvent* event) {
    // Once setDark has been called the colours no longer come from the palette, so a palette
    // change is of no interest.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && !dark_) {
        emit colorsChanged();
        if (detail_) detail_->setColors(colors());
    }
    // The event is only observed and goes on to its receiver.
    return QAbstractListModel::eventFilter(watched, event);
}

void HistoryListModel::setRowWidth(qreal width) {
    if (width == rowWidth_) return;
    rowWidth_ = width;
    // The cached previews must be gone before the signals below, because views may read the new
    // ones while the signals are being delivered.
    std::fill(previews_.begin(), previews_.end(), std::nullopt);
    emit rowWidthChanged();
    emitForAllRows({OriginalPreviewRole, CleanedPreviewRole});
}

qreal HistoryListModel::previewWidth() const {
    // Both paddings count on the left and on the right: a row of 500 leaves 500 - 28 - 20 = 452.
    // Never negative, even before the row width is set.
    return std::max<qreal>(0, rowWidth_ - 2 * cardPaddingPoints - 2 * linePaddingPoints);
}

HistoryColors HistoryListModel::colors() const {
    return dark_ ? HistoryColors(SettingsLook(*dark_)) : HistoryColors::current();
}

void HistoryListModel::setDark(bool dark) {
    // An unset value differs from both true and false, so the first call always takes effect.
    if (dark_ == dark) return;
    dark_ = dark;
    emit colorsChanged();
    if (detail_) detail_->setColors(colors());
}

QFont HistoryListModel::linkFont() const { return monospacedLinkFont(11); }
QString HistoryListModel::beforeTitle() const { return beforeText(appState_.strings()); }
QString HistoryListModel::afterTitle() const { return afterText(appState_.strings()); }
QString HistoryListModel::restoreOriginalTitle() const { return restoreOriginalText(appState_.strings()); }
QString HistoryListModel::copyCleanLinkTitle() const { return copyCleanLinkText(appState_.strings()); }
QString HistoryListModel::detailsTitle() const {
    return appState_.strings().choose(QStringLiteral("Details"), QStringLiteral("Details"));
}

// The row must be in range. Either text asked for cuts both, and the reference holds only until
// previews_ is next changed, so callers copy the string out at once.
const HistoryListModel::Previews& HistoryListModel::previews(int row) const {
    std::optional<Previews>& cached = previews_[std::size_t(row)];
    if (!cached) {
        const CleanHistoryEntry& entry = entries_[row];
        const QFont font = linkFont();
        const qreal width = previewWidth();
        // Only the ends of a long text are converted.
        cached = Previews{twoEndedPreview(previewText(entry.originalText()), font, width, previewLines),
                          twoEndedPreview(previewText(entry.cleanedText()), font, width, previewLines)};
    }
    return *cached;
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const CleanHistoryEntry& entry = entries_[index.row()];
    switch (role) {
        case EntryIdRole:
            return entry.id.toString(QUuid::WithoutBraces);
        case RemovedCountRole:
            return entry.removedCount;
        case RemovedCountTextRole:
            return appState_.strings().cleaningSummary(entry.removedCount, entry.unwrapped);
        case RelativeTimeRole:
            // Read from the clock each time and not cached, so announcing the role is enough to
            // bring the text up to date.
            return relativeTimeText(entry.cleanedAt, clock_.now(), appState_.strings());
        case OriginalPreviewRole:
            return previews(index.row()).original;
        case CleanedPreviewRole:
            return previews(index.row()).cleaned;
        case RemovedNamesRole:
            return removedNamesText(entry.removedParameterNames);
        case HasRemovedNamesRole:
            return !entry.removedParameterNames.isEmpty();
        case ShowingDetailsRole:
            // Compared by id because the sheet holds a copy, and its entry's row number shifts
            // when new cleanings come in above it.
            return detail_ != nullptr && detail_->entry().id == entry.id;
        default:
            return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const {
    return {
        {EntryIdRole, "entryId"},
        {RemovedCountRole, "removedCount"},
        {RemovedCountTextRole, "removedCountText"},
        {RelativeTimeRole, "relativeTime"},
        {OriginalPreviewRole, "originalPreview"},
        {CleanedPreviewRole, "cleanedPreview"},
        {RemovedNamesRole, "removedNames"},
        {HasRemovedNamesRole, "hasRemovedNames"},
        {ShowingDetailsRole, "showingDetails"},
    };
}

void HistoryListModel::restoreOriginal(int row) {
    // Passes on the entry with its whole texts, not the shortened previews of the card.
    if (row >= 0 && row < count()) appState_.restoreOriginalLink(entries_[row]);
}

void HistoryListModel::copyCleanLink(int row) {
    if (row >= 0 && row < count()) appState_.copyCleanedLink(entries_[row]);
}

void HistoryListModel::showDetails(int row) {
    if (row < 0 || row >= count()) return;
    // The sheet is a child of the model and copies the entry. Its colours are set before it is
    // published, so that no view sees it in the default ones first.
    auto* detail = new HistoryEntryDetail(appState_, entries_[row], this);
    detail->setColors(colors());
    setDetail(detail);
}

void HistoryListModel::closeDetails() { setDetail(nullptr); }

// The new pointer is in place before the signal, so that views reading `detail` get the new sheet.
// The rows are told last, as the button state of both the old and the new row may change.
void HistoryListModel::setDetail(HistoryEntryDetail* detail) {
    if (detail == detail_) return;
    HistoryEntryDetail* old = detail_;
    detail_ = detail;
    emit detailChanged();
    // Later, so that a view still letting go of it (its own sheet) never sees
    // it vanish under its bindings.
    if (old) old->deleteLater();
    emitForAllRows({ShowingDetailsRole});
}

// Expects the shown rows to survive as one run of the new list. Shown A B C and new N A B give
// front 1 and same 2: row C is removed, N is inserted at the top, and A and B keep their cached
// previews. An open sheet is left alone.
void HistoryListModel::followHistory() {
    const QList<CleanHistoryEntry>& next = appState_.historyEntries();
    const int before = count();
    // Where the first row shown now is in the new list, and how many rows
    // from there on are the same.
    qsizetype front = -1;
    qsizetype same = 0;
    if (!entries_.isEmpty()) {
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (next[i].id == entries_.first().id) {
                front = i;
                break;
            }
        }
        if (front >= 0) {
            // Comparing ids is enough, since an entry is not changed after it is created. The run
            // ends at the first difference; later rows are removed below and, if still wanted,
            // added again at the end.
            while (same < entries_.size() && front + same < next.size() && next[front + same].id == entries_[same].id)
                ++same;
        }
    }

    if (entries_.isEmpty() || front < 0) {
        // Nothing shown yet, or nothing shown is left: out with the old, in with the new.
        if (!entries_.isEmpty()) {
            // Qt requires the list to change between the begin and end calls, with the row numbers
            // as they were before the change. previews_ is changed in the same bracket to stay in
            // step.
            beginRemoveRows({}, 0, count() - 1);
            entries_.clear();
            previews_.clear();
            endRemoveRows();
        }
        if (!next.isEmpty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            entries_ = next;
            previews_.assign(std::size_t(next.size()), std::nullopt);
            endInsertRows();
        }
    } else {
        // Rows cut at the end.
        if (same < entries_.size()) {
            // Removal comes first, while row `same` still has that number; inserting at the front
            // would shift it.
            beginRemoveRows({}, int(same), count() - 1);
            entries_.resize(same);
            previews_.resize(std::size_t(same));
            endRemoveRows();
        }
        // New cleanings at the front.
        if (front > 0) {
            beginInsertRows({}, 0, int(front) - 1);
            entries_ = next.mid(0, front) + entries_;
            // Empty slots for the new rows alone, so the previews already cut move along with
            // their entries.
            previews_.insert(previews_.begin(), std::size_t(front), std::nullopt);
            endInsertRows();
        }
        // Rows read in later at the end.
        if (entries_.size() < next.size()) {
            // By now the list equals the first front + same entries of the new one, so what is
            // missing is simply the rest. Shown A and new A X Y inserts rows 1 and 2.
            beginInsertRows({}, count(), int(next.size()) - 1);
            entries_ += next.mid(entries_.size());
            previews_.resize(std::size_t(next.size()));
            endInsertRows();
        }
    }
    // A full list that gains one row and loses one keeps its count and needs no signal.
    if (count() != before) emit countChanged();
    // The entries have changed, so the soonest change of a text may have moved too.
    scheduleRelativeTimeRefresh();
}

void HistoryListModel::emitForAllRows(const QList<int>& roles) {
    // An empty list has no first or last index to name in the signal.
    if (!entries_.isEmpty()) emit dataChanged(index(0), index(count() - 1), roles);
}

void HistoryListModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // No wake-ups ran while the list was hidden, so the texts may be out of date.
    if (shown_) emitForAllRows({RelativeTimeRole});
    scheduleRelativeTimeRefresh();
}

void HistoryListModel::scheduleRelativeTimeRefresh() {
    // The old handle is given up before the early return, so a hidden or empty list holds no
    // wake-up.
    refresh_ = TimerHandle();
    if (!shown_ || entries_.isEmpty()) return;
    const QDateTime now = clock_.now();
    Seconds soonest = untilRelativeTimeChanges(entries_.first().cleanedAt, now);
    // One timer serves all rows: with an entry 30 seconds old (due in 30) and one 90 minutes old
    // (due in 1800), it is set for 30 seconds.
    for (const CleanHistoryEntry& entry : entries_)
        soonest = std::min(soonest, untilRelativeTimeChanges(entry.cleanedAt, now));
    // A millisecond late, so that the new text is due when the rows read it.
    refresh_ = scheduler_.scheduleOnce(soonest + Seconds(0.001), [this] {
        // The timer fires once, so the chain goes on only because each wake-up arms the next.
        emitForAllRows({RelativeTimeRole});
        scheduleRelativeTimeRefresh();
    });
}

}  // namespace orvane
