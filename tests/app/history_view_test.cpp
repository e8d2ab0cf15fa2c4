// The history list model over the real model with the in-memory store: what
// each card shows (read with data(index, role)), how the rows follow the
// history, the relative times in virtual time, the actions and the detail
// sheet's model, and the blocks a long text is shown in.
#include "HistoryView.h"
#include "PopoverView.h"

#include "AppState.h"
#include "ClipboardMonitor.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "Presenting.h"
#include "HistoryViewFixture.h"
#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::tests;

namespace {

LinkCleaningResult numbered(int n) {
    const std::string link = "https://example.com/item/" + std::to_string(n);
    return cleaning(link + "?utm_source=" + std::to_string(n), link, {"utm_source"});
}

// Reads a card as a view does, through an index and a role. toString turns an invalid variant into
// an empty string, so text() cannot tell a missing value from an empty one.
struct HistoryFixture : HistoryModelFixture {
    QVariant data(int row, HistoryListModel::Role role) const { return model.data(model.index(row), role); }
    QString text(int row, HistoryListModel::Role role) const { return data(row, role).toString(); }
};

// The rows a dataChanged signal covered, as (first, last, roles).
struct Change {
    // Row numbers as they stood when the signal was sent. Rows inserted or removed later do not
    // move them.
    int first;
    int last;
    QList<int> roles;
};

// The spy keeps the arguments of an emission as variants in the signal's order: top left index,
// bottom right index, roles. The result has one Change for each emission, oldest first.
QList<Change> changes(const QSignalSpy& spy) {
    QList<Change> list;
    for (const QList<QVariant>& arguments : spy) {
        list.append(
            {arguments[0].toModelIndex().row(), arguments[1].toModelIndex().row(), arguments[2].value<QList<int>>()});
    }
    return list;
}

// True if some emission named this role. Qt reads an empty role list as "all roles changed", but
// such an emission does not count here, so the model has to name the roles it changes.
bool changedRole(const QSignalSpy& spy, int role) {
    for (const Change& change : changes(spy))
        if (change.roles.contains(role)) return true;
    return false;
}

// How many lines `text` takes at `width`, laid out as the card's Text lays it out.
int lineCount(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    // A link has few or no blanks, so a line may also break inside a word. With plain word
    // wrapping a long link would stay on one line and the count would be too low.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters this line takes, so it has to be set before the
        // next createLine, which goes on where this line ended. createLine returns an invalid line
        // once the text is used up, and that ends the loop.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Stands in for the toasts that ClipboardMonitor wants. Both calls do nothing, and the callback
// given to showTrackerWarning is dropped without being run.
class NoToasts : public ToastPresenting {
public:
    void show(const LinkCleaningResult&) override {}
    void showTrackerWarning(const LinkCleaningResult&, std::function<void()>) override {}
};

}  // namespace

TEST(HistoryListModel, CardShowsCountTimeNamesAndTitlesInBothLanguages) {
    HistoryFixture f;
    f.appState.record(threeParametersRemoved());
    ASSERT_EQ(f.model.count(), 1);
    EXPECT_EQ(f.text(0, HistoryListModel::RemovedCountTextRole), "3 removed");
    EXPECT_EQ(f.data(0, HistoryListModel::RemovedCountRole).toLongLong(), 3);
    // The virtual clock has not moved since the record, so the age is zero however slowly the test
    // runs.
    EXPECT_EQ(f.text(0, HistoryListModel::RelativeTimeRole), "just now");
    EXPECT_EQ(f.text(0, HistoryListModel::RemovedNamesRole), "utm_source, utm_medium, fbclid");
    EXPECT_TRUE(f.data(0, HistoryListModel::HasRemovedNamesRole).toBool());
    EXPECT_FALSE(f.data(0, HistoryListModel::ShowingDetailsRole).toBool());
    EXPECT_EQ(f.text(0, HistoryListModel::EntryIdRole),
              f.appState.historyEntries().first().id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(f.model.restoreOriginalTitle(), "Restore Original");
    EXPECT_EQ(f.model.copyCleanLinkTitle(), "Copy Clean Link");
    EXPECT_EQ(f.model.detailsTitle(), "Details");
    EXPECT_EQ(f.model.beforeTitle(), "Before");
    EXPECT_EQ(f.model.afterTitle(), "After");

    // Both spies start after the record, so they see nothing but the effect of the language
    // switch.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy titles(&f.model, &HistoryListModel::languageChanged);
    f.appState.setLanguage(AppLanguage::german);
    // The titles belong to the model as a whole and are announced by languageChanged, once. The
    // words inside a card are row data and need dataChanged for their roles, or a view would keep
    // the old language on its cards.
    EXPECT_EQ(titles.count(), 1);
    EXPECT_TRUE(changedRole(changed, HistoryListModel::RemovedCountTextRole));
    EXPECT_TRUE(changedRole(changed, HistoryListModel::RelativeTimeRole));
    EXPECT_EQ(f.text(0, HistoryListModel::RemovedCountTextRole), "3 entfernt");
    EXPECT_EQ(f.text(0, HistoryListModel::RelativeTimeRole), "gerade eben");
    EXPECT_EQ(f.model.restoreOriginalTitle(), "Original");
    EXPECT_EQ(f.model.copyCleanLinkTitle(), "Clean-Link kopieren");
    EXPECT_EQ(f.model.detailsTitle(), "Details");
    EXPECT_EQ(f.model.beforeTitle(), "Vorher");
    EXPECT_EQ(f.model.afterTitle(), "Nachher");
}

// The limit applies to the names shown and not to the count: six names f to a give "f, e, d, c"
// but "6 removed". Names are neither sorted nor merged, so utm_source twice is shown twice and
// counts as 2.
TEST(HistoryListModel, AtMostFourNamesInStoredOrder) {
    const struct {
        std::vector<std::string> names;
        const char* shown;
        const char* count;
    } cases[] = {
        {{}, "", "0 removed"},
        {{"fbclid"}, "fbclid", "1 removed"},
        {{"utm_source", "utm_source"}, "utm_source, utm_source", "2 removed"},
        {{"a", "b", "c", "d"}, "a, b, c, d", "4 removed"},
        {{"f", "e", "d", "c", "b", "a"}, "f, e, d, c", "6 removed"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that row 0 is this case's entry and the history holds
        // nothing else.
        HistoryFixture f;
        f.appState.record(cleaning("https://a.example/?x", "https://a.example/", c.names));
        EXPECT_EQ(f.text(0, HistoryListModel::RemovedNamesRole), c.shown);
        // The flag is checked apart from the text because a card without names has an empty string
        // there. The empty list is the one case that expects false.
        EXPECT_EQ(f.data(0, HistoryListModel::HasRemovedNamesRole).toBool(), !c.names.empty()) << c.shown;
        EXPECT_EQ(f.text(0, HistoryListModel::RemovedCountTextRole), c.count);
    }
}

TEST(HistoryListModel, RelativeTimeWordsInBothLanguages) {
    // The two functions get both times as arguments, so no clock is involved. A fixed time in UTC
    // keeps daylight saving out of the day counts.
    const QDateTime then(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc());
    const LocalizedStrings english(AppLanguage::english), german(AppLanguage::german);
    const struct {
        qint64 seconds;
        const char* english;
        const char* german;
        // Seconds until the words next change. At 150 seconds the text says 2 minutes and changes
        // at 180, so 30 remain. At 29 days it says 4 weeks, and the next change is the month at
        // day 30, one day on, not a fifth week at day 35. A time 3600 seconds in the future needs
        // those 3600 and then the 60 of "just now", 3660 in all.
        double untilChange;
    } cases[] = {
        {-3600, "just now", "gerade eben", 3660},  // a clock set back
        {0, "just now", "gerade eben", 60},
        {59, "just now", "gerade eben", 1},
        {60, "1 minute ago", "vor 1 Minute", 60},
        {150, "2 minutes ago", "vor 2 Minuten", 30},
        {3599, "59 minutes ago", "vor 59 Minuten", 1},
        {3600, "1 hour ago", "vor 1 Stunde", 3600},
        {5 * 3600 + 10, "5 hours ago", "vor 5 Stunden", 3590},
        {86400, "1 day ago", "vor 1 Tag", 86400},
        {3 * 86400, "3 days ago", "vor 3 Tagen", 86400},
        {7 * 86400, "1 week ago", "vor 1 Woche", 7 * 86400},
        {29 * 86400, "4 weeks ago", "vor 4 Wochen", 86400},
        {30 * 86400, "1 month ago", "vor 1 Monat", 30 * 86400},
        {364 * 86400, "12 months ago", "vor 12 Monaten", 86400},
        {365 * 86400, "1 year ago", "vor 1 Jahr", 365 * 86400},
        {3 * 365 * 86400, "3 years ago", "vor 3 Jahren", 365 * 86400},
    };
    for (const auto& c : cases) {
        const QDateTime now = then.addSecs(c.seconds);
        EXPECT_EQ(relativeTimeText(then, now, english), c.english) << c.seconds;
        EXPECT_EQ(relativeTimeText(then, now, german), c.german) << c.seconds;
        // This is the wait that keeps a shown time current. A value too large would leave old
        // words standing, one too small would cause wake-ups that change nothing.
        EXPECT_DOUBLE_EQ(untilRelativeTimeChanges(then, now).count(), c.untilChange) << c.seconds;
    }
}

// The first entry is made at second 0 and the second at second 30, so their minutes end at 60 and
// 90. The newest entry is row 0, which makes the older one row 1 throughout.
TEST(HistoryListModel, RelativeTimesStayCurrentInVirtualTime) {
    HistoryFixture f;
    f.appState.record(numbered(1));
    f.scheduler.advance(Seconds(30));
    f.appState.record(numbered(2));
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

    // Second 59: the entries are 59 and 29 seconds old, both still "just now", so no row may be
    // announced as changed.
    f.scheduler.advance(Seconds(29));
    EXPECT_TRUE(changed.isEmpty());
    f.scheduler.advance(Seconds(1.5));  // the older one is a minute old
    ASSERT_TRUE(changedRole(changed, HistoryListModel::RelativeTimeRole));
    EXPECT_EQ(f.text(0, HistoryListModel::RelativeTimeRole), "just now");
    EXPECT_EQ(f.text(1, HistoryListModel::RelativeTimeRole), "1 minute ago");
    changed.clear();
    // Second 90.5: the newer entry is now 60.5 seconds old. The half second added in the step
    // before keeps both checks clear of the exact boundary.
    f.scheduler.advance(Seconds(30));  // and now the newer one
    EXPECT_TRUE(changedRole(changed, HistoryListModel::RelativeTimeRole));
    EXPECT_EQ(f.text(0, HistoryListModel::RelativeTimeRole), "1 minute ago");

    // The entries are now 7260.5 and 7290.5 seconds old, two whole hours each. One long advance
    // has to run through the wake-ups in between and still end with current words.
    f.scheduler.advance(Seconds(2 * 3600));
    EXPECT_EQ(f.text(0, HistoryListModel::RelativeTimeRole), "2 hours ago");
    f.appState.setLanguage(AppLanguage::german);
    EXPECT_EQ(f.text(1, HistoryListModel::RelativeTimeRole), "vor 2 Stunden");
    // One wake-up pending at a time, none without rows.
    EXPECT_EQ(f.scheduler.pendingTimers(), 1u);
    // Clearing has to cancel the pending wake-up as well, since no row is left whose time could
    // change.
    f.appState.clearHistory();
    EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
}

// Hidden, the list does not wake up for its times; shown again, they are
// current at once.
TEST(HistoryListModel, RelativeTimesRestWhileHidden) {
    HistoryFixture f;
    f.appState.record(numbered(1));
    // Hiding cancels the wake-up that the record had set, which is why no timer is left at once
    // and not just after the next one has fired.
    f.model.setShown(false);
    EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.scheduler.advance(Seconds(3 * 60));
    // A new row while hidden must not start the timer again. The row itself is still inserted,
    // which the later look at row 1 relies on: it is the first entry, moved down by this one.
    f.appState.record(numbered(2));
    EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
    EXPECT_TRUE(changed.isEmpty());

    // Showing does two things: it announces the times that went stale while hidden, and it sets
    // the next wake-up. Without the first, the older card would go on saying "just now" after
    // three minutes.
    f.model.setShown(true);
    EXPECT_TRUE(changedRole(changed, HistoryListModel::RelativeTimeRole));
    EXPECT_EQ(f.text(1, HistoryListModel::RelativeTimeRole), "3 minutes ago");
    EXPECT_EQ(f.scheduler.pendingTimers(), 1u);
    changed.clear();
    // The second entry was made at the moment the list was shown again, so after 60.5 seconds it
    // is just over a minute old. This shows that the wake-up set by setShown really fires.
    f.scheduler.advance(Seconds(60.5));
    EXPECT_TRUE(changedRole(changed, HistoryListModel::RelativeTimeRole));
    EXPECT_EQ(f.text(0, HistoryListModel::RelativeTimeRole), "1 minute ago");
}

TEST(HistoryListModel, RowsFollowTheHistoryWithInsertsAndRemovals) {
    HistoryFixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    // A reset would make a view throw away its cards and its scroll position, so changes have to
    // arrive as inserts and removals. The spy must still be empty at the end.
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    QSignalSpy counted(&f.model, &HistoryListModel::countChanged);

    f.appState.record(numbered(1));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    // Fills the history exactly to its limit. Up to there no row may be removed.
    for (int n = 2; n <= AppState::historyLimit; ++n) f.appState.record(numbered(n));
    EXPECT_EQ(f.model.count(), AppState::historyLimit);
    EXPECT_EQ(removed.count(), 0);
    // The earlier inserts are dropped from the spy, so the counts below belong to the next record
    // alone.
    inserted.clear();

    // The 31st: the oldest row goes at the end, the new one comes in at the top.
    const QString oldestButOne = f.text(AppState::historyLimit - 2, HistoryListModel::EntryIdRole);
    f.appState.record(numbered(31));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), AppState::historyLimit - 1);
    EXPECT_EQ(removed[0][2].toInt(), AppState::historyLimit - 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(f.model.count(), AppState::historyLimit);
    EXPECT_EQ(f.text(AppState::historyLimit - 1, HistoryListModel::EntryIdRole), oldestButOne);
    // After the shift the model must agree with the history row for row. The signals alone would
    // not show a model that announced the right rows and kept the wrong ones.
    for (int row = 0; row < f.model.count(); ++row) {
        EXPECT_EQ(f.text(row, HistoryListModel::EntryIdRole),
                  f.appState.historyEntries()[row].id.toString(QUuid::WithoutBraces));
    }

    removed.clear();
    f.appState.clearHistory();
    // The whole list goes in one removal from the first row to the last, not in one signal for
    // each row.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), AppState::historyLimit - 1);
    EXPECT_EQ(f.model.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    // One signal for each of the first historyLimit inserts and one for the clear. The record
    // beyond the limit removes a row and adds one, so the count ends where it was and is not
    // announced.
    EXPECT_EQ(counted.count(), AppState::historyLimit + 1);
}

// A large stored history is read on another thread; a cleaning made meanwhile
// is shown at once, the stored rows come in after it.
TEST(HistoryListModel, StoredHistoryReadLaterAppendsItsRows) {
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    QList<CleanHistoryEntry> stored;
    // A text of this size takes the stored history to the threshold from which it is read in the
    // background.
    const std::string large(AppState::historyReadInBackgroundFrom, 'l');
    {
        // The writer lives in its own block, so it is gone before the second AppState opens the
        // same store. Its entries are copied out first, because their ids are compared at the end.
        AppState writer(store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English));
        writer.record(cleaning(large + "?utm_source=x", large, {"utm_source"}));
        writer.record(numbered(1));
        stored = writer.historyEntries();
    }
    AppState appState(store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English));
    // The rest of the test means something only while the reading is still going on, so it stops
    // here if the history was read at once.
    ASSERT_TRUE(appState.isReadingStoredHistory());
    HistoryListModel model(appState, scheduler, scheduler);
    EXPECT_EQ(model.count(), 0);
    appState.record(numbered(2));
    ASSERT_EQ(model.count(), 1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The reading takes real time on another thread, so this waits with the event loop running.
    // Advancing the virtual scheduler would not do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appState.isReadingStoredHistory(); }, 10000));
    ASSERT_EQ(model.count(), 3);
    // Both stored rows come in as one insert, rows 1 to 2, below the cleaning made meanwhile. The
    // order is then numbered(2), numbered(1) and the large text, which was stored[1] and is now
    // row 2.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.data(model.index(2), HistoryListModel::EntryIdRole).toString(),
              stored[1].id.toString(QUuid::WithoutBraces));
    // The megabyte text shows as a short preview with both of its ends.
    model.setRowWidth(500);
    const QString preview = model.data(model.index(2), HistoryListModel::OriginalPreviewRole).toString();
    // The preview has to be cut to a few lines' worth of characters, however long the text is. The
    // two checks after it make sure that the cut lies in the middle and not at an end.
    EXPECT_LT(preview.size(), 200);
    EXPECT_TRUE(preview.startsWith(u"lll"));
    EXPECT_TRUE(preview.endsWith(u"?utm_source=x"));
}

TEST(HistoryListModel, PreviewsKeepBothEndsInTwoLinesOfTheRow) {
    HistoryFixture f;
    const std::string shortLink = "https://a.example/?utm_source=x";
    f.appState.record(cleaning(shortLink, "https://a.example/", {"utm_source"}));
    f.appState.record(threeParametersRemoved());
    f.appState.record(cleaning("first line\r\nsecond line\nthird https://b.example/?fbclid=1",
                               "first line\r\nsecond line\nthird https://b.example/", {"fbclid"}));
    // The same font is used below to count lines. Measured with another one, the two-line checks
    // would say nothing about the card.
    const QFont font = f.model.linkFont();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_TRUE(font.fixedPitch());

    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.setRowWidth(400);
    EXPECT_TRUE(changedRole(changed, HistoryListModel::OriginalPreviewRole));
    // For a row of 400 this is 400 - 28 - 20 = 352. The previews are cut to this width, not to
    // that of the row.
    EXPECT_EQ(f.model.previewWidth(), 400 - 2 * 14 - 2 * 10);

    // Line breaks show as spaces; a short text is whole.
    EXPECT_EQ(f.text(0, HistoryListModel::OriginalPreviewRole),
              "first line second line third https://b.example/?fbclid=1");
    // Row 2 is the first record, as the newest is on top. It fits in two lines and is compared
    // whole, so a needless ellipsis would fail here.
    EXPECT_EQ(f.text(2, HistoryListModel::OriginalPreviewRole), QString::fromStdString(shortLink));
    EXPECT_EQ(f.text(2, HistoryListModel::CleanedPreviewRole), "https://a.example/");

    const QString original = QString::fromStdString(threeParametersRemoved().originalText);
    for (const qreal width : {400.0, 260.0, 180.0}) {
        f.model.setRowWidth(width);
        const QString preview = f.text(1, HistoryListModel::OriginalPreviewRole);
        const qsizetype cut = preview.indexOf(QChar(0x2026));
        // An ellipsis must be there, with at least one character in front of it. Otherwise the
        // text was not cut, and the checks of its two ends would prove nothing.
        ASSERT_GT(cut, 0) << width;
        EXPECT_TRUE(original.startsWith(preview.left(cut))) << width;
        EXPECT_TRUE(original.endsWith(preview.mid(cut + 1))) << width;
        // Two lines, and as much as fits: one character more would not.
        const qsizetype kept = preview.size() - 1;
        EXPECT_EQ(lineCount(preview, font, f.model.previewWidth()), 2) << width;
        // Builds the preview that keeps one character more and expects it to need a third line.
        // With 40 kept characters it takes 21 from the front and 20 from the end, with 41 it takes
        // 21 and 21, so an odd one goes to the front.
        EXPECT_GT(lineCount(original.left((kept + 2) / 2) + QChar(0x2026) + original.right((kept + 1) / 2), font,
                            f.model.previewWidth()),
                  2)
            << width;
    }
}

TEST(HistoryListModel, ACutNeverSplitsASurrogatePair) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x97");  // outside the BMP: two UTF-16 units
    const QString text = emoji.repeated(300);
    const QFont font = monospacedLinkFont(11);
    // Different widths move the cut to different places, so that it does not fall between two
    // pairs by luck at all of them.
    for (const qreal width : {120.0, 181.0, 333.0}) {
        const QString preview = twoEndedPreview(text, font, width);
        // The 300 emoji are 600 UTF-16 units. A preview that was not shortened would have no cut
        // to check.
        ASSERT_LT(preview.size(), text.size()) << width;
        for (qsizetype i = 0; i < preview.size(); ++i) {
            // Checked in both directions: a high half needs a low one after it, and a low half
            // needs a high one before it. The first finds a pair split in front of the ellipsis,
            // the second one split behind it.
            if (preview.at(i).isHighSurrogate()) {
                ASSERT_TRUE(i + 1 < preview.size() && preview.at(i + 1).isLowSurrogate()) << width << ' ' << i;
            } else if (preview.at(i).isLowSurrogate()) {
                ASSERT_TRUE(i > 0 && preview.at(i - 1).isHighSurrogate()) << width << ' ' << i;
            }
        }
    }
}

namespace {

// The WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // The channels are gamma encoded and have to be made linear before they are weighted. Near
        // black the curve is a straight line, hence the two cases.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Until the window tells it the desktop's preference, the palette's lightness
// chooses the light or the dark look; mint and pink are that appearance's own.
TEST(HistoryListModel, ColoursFollowTheAppearance) {
    HistoryFixture f;
    // The palette belongs to the whole application, so it is kept and put back, or later tests
    // would run with the dark one. The checks in between are EXPECTs, which do not leave the test,
    // so the restore is reached even when one fails.
    const QPalette saved = QGuiApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QSignalSpy changed(&f.model, &HistoryListModel::colorsChanged);
    QGuiApplication::setPalette(dark);
    // At least one, since it matters that the change is announced and not how often.
    EXPECT_GE(changed.count(), 1);
    const HistoryColors colors = f.model.colors();
    EXPECT_EQ(colors, HistoryColors(SettingsLook(true)));
    EXPECT_EQ(colors.primary, QColor(Qt::white));
    EXPECT_LT(colors.windowBackground.lightnessF(), 0.2);
    EXPECT_EQ(colors.mint, NamedColors::standard().mint);
    EXPECT_EQ(colors.pink, NamedColors::standard().pink);
    QGuiApplication::setPalette(saved);
    const HistoryColors light = f.model.colors();
    // This relies on the palette the test started with being a light one.
    EXPECT_EQ(light, HistoryColors(SettingsLook(false)));
    // On the light card the light mint and pink, darker than the dark ones.
    EXPECT_EQ(light.mint, QColor(0, 199, 190));
    EXPECT_EQ(light.pink, QColor(255, 45, 85));
    EXPECT_GT(contrast(light.mint, light.cardFill), contrast(NamedColors::standard().mint, light.cardFill));
    EXPECT_GT(contrast(light.pink, light.cardFill), contrast(NamedColors::standard().pink, light.cardFill));

    // Told the desktop's preference, the model follows that and no longer the palette.
    f.model.setDark(true);
    EXPECT_EQ(f.model.colors(), HistoryColors(SettingsLook(true)));
    // Goes to the dark palette and back to the light one. A model that still listened to the
    // palette would end up light here.
    QGuiApplication::setPalette(dark);
    QGuiApplication::setPalette(saved);
    EXPECT_EQ(f.model.colors(), HistoryColors(SettingsLook(true)));
}

TEST(HistoryListModel, ActionsPutTheRowsTextsOnTheClipboardAndTheRestoreIsNotCleanedAgain) {
    HistoryFixture f;
    NoToasts toasts;
    ClipboardMonitor monitor(f.clipboard, f.scheduler, toasts);
    // From here on the monitor watches the same in-memory clipboard that the model's actions write
    // to, so a restored link could be taken for a new copy.
    monitor.start(f.appState);
    const QString first = QStringLiteral("https://shop.example/a?utm_source=mail&id=1");
    const QString second = QStringLiteral("https://shop.example/b?fbclid=xyz");
    f.clipboard.copyFromOtherProgram(first);
    // Gives the monitor time to see and clean the first link before the second replaces it on the
    // clipboard.
    f.scheduler.advance(Seconds(0.5));
    f.clipboard.copyFromOtherProgram(second);
    f.scheduler.advance(Seconds(0.5));
    ASSERT_EQ(f.model.count(), 2);
    ASSERT_EQ(f.appState.totalCleaned(), 2);
    EXPECT_EQ(f.clipboard.plainText(), "https://shop.example/b");

    // Row 1 is the older cleaning, not the last result.
    f.model.restoreOriginal(1);
    EXPECT_EQ(f.clipboard.plainText(), first);
    // Twice the time that was enough to clean a copied link above. If the restored text were taken
    // for a new copy, its parameter would be gone by now and the total would be 3.
    f.scheduler.advance(Seconds(1));
    EXPECT_EQ(f.clipboard.plainText(), first);
    EXPECT_EQ(f.appState.totalCleaned(), 2);
    EXPECT_EQ(f.model.count(), 2);

    // The cleaned text of the older entry keeps id=1, as only the tracking parameter was removed.
    // The newer entry's link would show that the wrong row was used.
    f.model.copyCleanLink(1);
    EXPECT_EQ(f.clipboard.plainText(), "https://shop.example/a?id=1");
    f.model.restoreOriginal(0);
    f.scheduler.advance(Seconds(1));
    EXPECT_EQ(f.clipboard.plainText(), second);
    EXPECT_EQ(f.appState.totalCleaned(), 2);

    // Rows that are not there do nothing.
    f.model.copyCleanLink(2);
    // With two rows, 2 and -1 lie just outside on either side. The clipboard must still hold the
    // text of the last valid action.
    f.model.restoreOriginal(-1);
    EXPECT_EQ(f.clipboard.plainText(), second);
}

TEST(HistoryListModel, DetailsOfOneRowWithTheSameActions) {
    HistoryFixture f;
    f.appState.record(numbered(1));
    f.appState.record(threeParametersRemoved());
    EXPECT_EQ(f.model.detail(), nullptr);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

    // Row 1 is the first record, numbered(1), so details of the newest row shown by mistake would
    // be noticed.
    f.model.showDetails(1);
    HistoryEntryDetail* detail = f.model.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(changedRole(changed, HistoryListModel::ShowingDetailsRole));
    EXPECT_FALSE(f.data(0, HistoryListModel::ShowingDetailsRole).toBool());
    EXPECT_TRUE(f.data(1, HistoryListModel::ShowingDetailsRole).toBool());
    EXPECT_EQ(detail->entryId(), f.text(1, HistoryListModel::EntryIdRole));
    EXPECT_EQ(detail->title(), "Full Link Details");
    EXPECT_EQ(detail->removedCountText(), "1 removed");
    EXPECT_EQ(detail->closeTitle(), "Close");
    EXPECT_EQ(QSize(detail->sheetWidth(), detail->sheetHeight()), QSize(720, 560));
    EXPECT_EQ(detail->textBoxMaxHeight(), 190);
    // The text is far shorter than a block, so block 0 holds all of it.
    EXPECT_EQ(detail->originalBlocks()->block(0), "https://example.com/item/1?utm_source=1");
    EXPECT_EQ(detail->cleanedBlocks()->block(0), "https://example.com/item/1");

    detail->restoreOriginal();
    EXPECT_EQ(f.clipboard.plainText(), "https://example.com/item/1?utm_source=1");
    detail->copyCleanLink();
    EXPECT_EQ(f.clipboard.plainText(), "https://example.com/item/1");
    // The actions leave the sheet open with the same object, and the total below shows that they
    // do not count as cleanings.
    EXPECT_EQ(f.model.detail(), detail);
    EXPECT_EQ(f.appState.totalCleaned(), 2);

    // The open sheet changes its language in place. The pointer taken before the switch is read on
    // purpose, without opening the sheet again.
    f.appState.setLanguage(AppLanguage::german);
    EXPECT_EQ(detail->title(), "Link-Details");
    EXPECT_EQ(detail->closeTitle(), "Schließen");
    EXPECT_EQ(detail->restoreOriginalTitle(), "Original");
    EXPECT_EQ(detail->copyCleanLinkTitle(), "Clean-Link kopieren");
    EXPECT_EQ(detail->removedCountText(), "1 entfernt");

    // The entry is the sheet's own copy: a cleaning that moves the rows leaves it.
    f.appState.record(numbered(3));
    // The entry has moved from row 1 to row 2 and the mark has moved with it, so the open row is
    // known by its entry and not by its number.
    EXPECT_TRUE(f.data(2, HistoryListModel::ShowingDetailsRole).toBool());
    detail->copyCleanLink();
    EXPECT_EQ(f.clipboard.plainText(), "https://example.com/item/1");

    // Opens another row without closing the first. The detail is fetched again afterwards, since
    // the old pointer need not outlive this call.
    f.model.showDetails(0);
    EXPECT_NE(f.model.detail(), nullptr);
    EXPECT_EQ(f.model.detail()->entryId(), f.text(0, HistoryListModel::EntryIdRole));
    f.model.closeDetails();
    EXPECT_EQ(f.model.detail(), nullptr);
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(f.data(row, HistoryListModel::ShowingDetailsRole).toBool());
    // There are three rows, so row 7 does not exist and no sheet may open.
    f.model.showDetails(7);
    EXPECT_EQ(f.model.detail(), nullptr);
}

TEST(HistoryTextBlocks, LongTextsAreCutAtLineBreaksThenBlanksThenAnywhere) {
    // The texts are built from the block size itself, so the cases at the limit stay there when
    // the constant changes.
    const qsizetype size = HistoryTextBlocks::blockSize;
    const QString line = QString(99, u'x') + u'\n';  // 100 characters a line
    const struct {
        const char* name;
        QString text;
        QString joiner;  // what lies between two blocks in the text
    } cases[] = {
        {"short", QStringLiteral("https://a.example/"), QString()},
        {"exactly one block", QString(size, u'a'), QString()},
        {"lines", line.repeated(200), QStringLiteral("\n")},
        {"CR LF lines", (QString(98, u'y') + QStringLiteral("\r\n")).repeated(200), QStringLiteral("\r\n")},
        {"words", (QString(49, u'w') + u' ').repeated(400), QString()},
        {"one long link", QStringLiteral("https://a.example/?q=") + QString(3 * size, u'q'), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryTextBlocks blocks(c.text);
        ASSERT_GE(blocks.count(), 1);
        QStringList parts;
        for (int i = 0; i < blocks.count(); ++i) {
            const QString block = blocks.block(i);
            // The upper limit holds for all blocks, the lower one for those before the last. A
            // break is taken only if it leaves the block about half full, and the 2 allows for a
            // CR LF left out at the cut.
            EXPECT_LE(block.size(), size);
            if (i + 1 < blocks.count()) {
                EXPECT_GE(block.size(), size / 2 - 2);
            }
            EXPECT_EQ(blocks.data(blocks.index(i), HistoryTextBlocks::TextRole).toString(), block);
            parts.append(block);
        }
        // No character may get lost. A line break at a cut belongs to neither block and has to be
        // put back, while a blank stays in its block, so words are joined with nothing between
        // them.
        EXPECT_EQ(parts.join(c.joiner), c.text);
        if (c.text.size() <= size) {
            EXPECT_EQ(blocks.count(), 1);
        }
        if (!c.joiner.isEmpty()) {
            // The last part is left out because it may rightly end with the line break that ends
            // the text itself.
            for (const QString& part : parts.mid(0, parts.size() - 1))
                EXPECT_FALSE(part.endsWith(u'\n') || part.endsWith(u'\r'));
        }
    }
    // A surrogate pair across the cut stays together.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The first emoji takes the last place of the first block and the one after it, so a cut at
    // full size would split it. The cut has to move one unit forward, which leaves the first block
    // one short and all ten emoji in the second.
    HistoryTextBlocks pairs(QString(size - 1, u'z') + emoji.repeated(10));
    ASSERT_EQ(pairs.count(), 2);
    EXPECT_EQ(pairs.block(0), QString(size - 1, u'z'));
    EXPECT_EQ(pairs.block(1), emoji.repeated(10));
}
