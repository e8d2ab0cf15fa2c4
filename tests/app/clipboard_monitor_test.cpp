// The clipboard monitor over the real model, in virtual time, with a fake
// presenter whose warning button the test presses. Most tests run twice: with
// a clipboard that announces every change (X11) and with one that is only
// polled (macOS); both must end in the same state.
#include "ClipboardMonitor.h"
#include "CleanToastPresenter.h"

#include "AppState.h"
#include "EngineText.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "Presenting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace orvane;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

const QString trackedLink = text("https://example.com/article?utm_source=news&id=7");
const QString trackedLinkCleaned = text("https://example.com/article?id=7");
const QString otherTrackedLink = text("https://shop.example/item/3?fbclid=abc");
const QString otherTrackedLinkCleaned = text("https://shop.example/item/3");

// Counts reads of the text, to show that secrets and own writes are never
// read, and reads of the counter, which every poll makes.
class CountingClipboard : public MemoryClipboard {
public:
    std::optional<QString> plainText() const override {
        ++reads;
        return MemoryClipboard::plainText();
    }
    std::int64_t changeCount() const override {
        ++counterReads;
        return MemoryClipboard::changeCount();
    }
    // The text, without counting a read.
    std::optional<QString> peek() const { return MemoryClipboard::plainText(); }
    mutable int reads = 0;
    mutable int counterReads = 0;
};

// Records what would be shown. As on screen, a cleaned notice replaces the
// warning and takes its button with it.
class FakePresenter : public ToastPresenting {
public:
    void show(const LinkCleaningResult& result) override {
        notices.push_back(result);
        cleanAction_ = nullptr;
    }
    void showTrackerWarning(const LinkCleaningResult& result, std::function<void()> cleanAction) override {
        warnings.push_back(result);
        cleanAction_ = std::move(cleanAction);
    }
    bool hasButton() const { return static_cast<bool>(cleanAction_); }
    void pressCleanButton() {
        ASSERT_TRUE(cleanAction_) << "no warning on screen";
        std::exchange(cleanAction_, nullptr)();
    }
    // The warning timed out: its action is dropped with it.
    void expireWarning() { cleanAction_ = nullptr; }

    std::vector<LinkCleaningResult> notices;
    std::vector<LinkCleaningResult> warnings;

private:
    std::function<void()> cleanAction_;
};

// The monitor over the real model (telemetry off) and the given clipboard.
template <typename ClipboardType>
struct MonitorRig {
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    ClipboardType clipboard;
    MemoryLoginItems loginItems;
    FakePresenter presenter;
    std::unique_ptr<AppState> appState = std::make_unique<AppState>(store, scheduler, clipboard, loginItems, nullptr);
    std::unique_ptr<ClipboardMonitor> monitor;

    ClipboardMonitor& startMonitor() {
        monitor = std::make_unique<ClipboardMonitor>(clipboard, scheduler, presenter);
        monitor->start(*appState);
        return *monitor;
    }
    // `times` polls, and the notice of a cleaning made in the last of them.
    void tick(int times = 1) {
        scheduler.advance(ClipboardMonitor::pollInterval * times + ClipboardMonitor::noticeDelay);
    }
    // The next turn of the event loop: no time passes.
    void turn() { scheduler.advance(Seconds(0)); }

    // Counters, history and notices all tell the same number of cleanings.
    void expectCleanings(qint64 cleanings, qint64 trackersRemoved) const {
        EXPECT_EQ(appState->totalCleaned(), cleanings);
        EXPECT_EQ(appState->totalTrackersRemoved(), trackersRemoved);
        EXPECT_EQ(appState->cleanedToday(), cleanings);
        EXPECT_EQ(appState->historyEntries().size(), cleanings);
        EXPECT_EQ(static_cast<qint64>(presenter.notices.size()), cleanings);
    }
};

// Hands the monitor the other program's bytes as they are, as the X11 and
// Wayland reads do.
class BytesClipboard : public MemoryClipboard {
public:
    void copyBytes(std::string bytes) {
        bytes_ = std::move(bytes);
        copyFromOtherProgram(QStringLiteral("(bytes)"));
    }
    void readText(std::function<void(ClipboardRead)> done) override { done(ClipboardRead::of(bytes_, false)); }

private:
    std::string bytes_;
};

// Written back, the cleaned text would have lost or replaced each stray byte.
TEST(ClipboardMonitorBytes, TextThatIsNotUtf8IsLeftAlone) {
    for (const char* bytes : {"caf\xe9 https://example.com/a?gclid=1", "https://example.com/a?gclid=1 \xff\xfe",
                              "https://example.com/a?gclid=1 \xed\xa0\x80", "\xc0\xafhttps://example.com/a?gclid=1",
                              "https://example.com/a?gclid=1 \xe2\x82"}) {
        SCOPED_TRACE(bytes);
        MonitorRig<BytesClipboard> rig;
        rig.startMonitor();
        rig.clipboard.copyBytes(bytes);
        rig.tick(5);
        EXPECT_FALSE(rig.clipboard.lastOwnChangeCount().has_value());
        rig.expectCleanings(0, 0);
    }
    MonitorRig<BytesClipboard> rig;
    rig.startMonitor();
    rig.clipboard.copyBytes("caf\xc3\xa9 https://example.com/a?gclid=1");
    rig.tick(5);
    rig.expectCleanings(1, 1);
    EXPECT_EQ(rig.clipboard.plainText(), QStringLiteral("caf\u00e9 https://example.com/a"));
}

class ClipboardMonitorTest : public ::testing::TestWithParam<bool>, public MonitorRig<CountingClipboard> {
protected:
    void SetUp() override { clipboard.setAnnouncesChanges(announcesChanges()); }
    bool announcesChanges() const { return GetParam(); }
    void copy(std::optional<QString> contents, bool concealed = false) {
        clipboard.copyFromOtherProgram(std::move(contents), concealed);
    }
};

INSTANTIATE_TEST_SUITE_P(Clipboards, ClipboardMonitorTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Announced" : "Polled");
                         });

TEST_P(ClipboardMonitorTest, OneCopyEach) {
    struct Case {
        const char* name;
        std::optional<QString> copied;  // none: an image or a file
        bool concealed;
        const char* ignoredDomains;
        std::optional<QString> clipboardAfter;
        qint64 trackersRemoved;  // 0: not cleaned
        int reads;
    };
    const Case cases[] = {
        {"tracked link", trackedLink, false, "", trackedLinkCleaned, 1, 1},
        {"several tracked links in a text",
         text("Read https://shop.example/p/1?utm_source=x&utm_medium=y or https://news.example/story?fbclid=abc today"),
         false, "", text("Read https://shop.example/p/1 or https://news.example/story today"), 3, 1},
        {"text outside ASCII around a link", text("Grüße 👋 https://example.com/a?gclid=1 ✓"), false, "",
         text("Grüße 👋 https://example.com/a ✓"), 1, 1},
        {"link without tracking parameters", trackedLinkCleaned, false, "", trackedLinkCleaned, 0, 1},
        {"text without a link", text("just a note"), false, "", text("just a note"), 0, 1},
        {"empty text", QString(), false, "", QString(), 0, 1},
        {"image or file", std::nullopt, false, "", std::nullopt, 0, 1},
        {"link of an ignored host", trackedLink, false, "example.com", trackedLink, 0, 1},
        {"ignored host written in capitals among others", trackedLink, false, "other.org\n  Example.COM ", trackedLink,
         0, 1},
        {"secret contents", trackedLink, true, "", trackedLink, 0, 0},
        // The mark itself is text like any other; only bytes that are not
        // UTF-8 stop a cleaning (below).
        {"text with a replacement mark of its own", text("caf\xef\xbf\xbd https://example.com/a?gclid=1"), false, "",
         text("caf\xef\xbf\xbd https://example.com/a"), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig<CountingClipboard> rig;
        rig.clipboard.setAnnouncesChanges(announcesChanges());
        rig.startMonitor();
        // Set after the start: the ignore list is read at each copy.
        rig.appState->setIgnoredDomainsText(text(c.ignoredDomains));

        rig.clipboard.copyFromOtherProgram(c.copied, c.concealed);
        rig.tick(5);

        EXPECT_EQ(rig.clipboard.peek(), c.clipboardAfter);
        EXPECT_EQ(rig.clipboard.reads, c.reads);
        EXPECT_TRUE(rig.presenter.warnings.empty());
        const qint64 cleanings = c.trackersRemoved > 0 ? 1 : 0;
        rig.expectCleanings(cleanings, c.trackersRemoved);
        if (cleanings == 1) {
            const CleanHistoryEntry& entry = rig.appState->historyEntries().front();
            EXPECT_EQ(fromEngineText(entry.originalText()), c.copied);
            EXPECT_EQ(fromEngineText(entry.cleanedText()), c.clipboardAfter);
            EXPECT_EQ(rig.presenter.notices.front(), *rig.appState->lastResult());
        }
    }
}

TEST_P(ClipboardMonitorTest, ContentsPresentBeforeTheStartAreNeverCleaned) {
    copy(trackedLink);
    monitor = std::make_unique<ClipboardMonitor>(clipboard, scheduler, presenter);
    copy(otherTrackedLink);  // after creation, before the start
    monitor->start(*appState);
    tick(10);
    EXPECT_EQ(clipboard.peek(), otherTrackedLink);
    EXPECT_EQ(clipboard.reads, 0);
    expectCleanings(0, 0);

    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);
}

// One poll where changes are not announced, none where they are.
TEST_P(ClipboardMonitorTest, StartsOnce) {
    const std::size_t polls = announcesChanges() ? 0u : 1u;
    monitor = std::make_unique<ClipboardMonitor>(clipboard, scheduler, presenter);
    QSignalSpy runningChanged(monitor.get(), &ClipboardMonitor::isRunningChanged);
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    monitor->start(*appState);
    monitor->start(*appState);
    EXPECT_TRUE(monitor->isRunning());
    EXPECT_EQ(runningChanged.count(), 1);
    EXPECT_EQ(scheduler.pendingTimers(), polls);

    copy(trackedLink);
    tick(3);
    expectCleanings(1, 1);
    EXPECT_EQ(scheduler.pendingTimers(), polls);
}

// A minute with nothing copied: where changes are announced nothing runs at
// all; otherwise the counter is read at every tick of the poll, as before.
TEST_P(ClipboardMonitorTest, IdleMinuteWakesOnlyThePolledMonitor) {
    startMonitor();
    clipboard.counterReads = 0;
    scheduler.advance(Seconds(60));
    EXPECT_EQ(clipboard.counterReads, announcesChanges() ? 0 : 272);  // 60 s / 0.22 s
    EXPECT_EQ(clipboard.reads, 0);

    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);
}

// Cleaned on the next turn of the event loop where changes are announced,
// else within one poll; the notice follows a little later, once other
// programs have had their chance to fetch the cleaned text.
TEST_P(ClipboardMonitorTest, CleansWithinOneIntervalOrOnTheNextTurnAndNotifiesJustAfter) {
    startMonitor();
    copy(trackedLink);
    EXPECT_EQ(clipboard.reads, 0) << "not inside the announcement";
    turn();
    if (!announcesChanges()) {
        scheduler.advance(ClipboardMonitor::pollInterval * 0.9);
        EXPECT_EQ(clipboard.peek(), trackedLink);
        expectCleanings(0, 0);
        scheduler.advance(ClipboardMonitor::pollInterval * 0.1);
    }
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    EXPECT_EQ(appState->totalCleaned(), 1);
    EXPECT_TRUE(presenter.notices.empty());

    scheduler.advance(ClipboardMonitor::noticeDelay);
    expectCleanings(1, 1);
}

TEST_P(ClipboardMonitorTest, EveryCopyCountsButNeverTheOwnWrite) {
    startMonitor();
    copy(trackedLink);
    tick(3);
    // The person copies the same link again a moment later (sooner, it would
    // be taken for a program putting it back).
    scheduler.advance(ClipboardMonitor::fightWindow);
    copy(trackedLink);
    tick(3);
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(2, 2);
    // One read per copy: the cleaned texts written back are not looked at.
    EXPECT_EQ(clipboard.reads, 2);
    EXPECT_EQ(clipboard.lastOwnChangeCount(), clipboard.changeCount());
}

// Another program that puts the original back each time it loses the
// clipboard: a couple of rewrites, one cleaning recorded, then the text is
// left alone until something else is copied; a person's copy of the same
// link a moment later still counts.
class ClipboardFight : public ::testing::Test, public MonitorRig<CountingClipboard> {
protected:
    void copy(const QString& contents) { clipboard.copyFromOtherProgram(contents); }
};

TEST_F(ClipboardFight, ProgramThatPutsTheOriginalBackIsLeftAloneAfterAFewRewrites) {
    startMonitor();
    copy(trackedLink);
    turn();
    int writes = 1;
    for (int i = 0; i < 50; ++i) {
        // Back at once, each time the cleaned text arrives.
        if (clipboard.peek() == trackedLinkCleaned) {
            if (i > 0) ++writes;
            copy(trackedLink);
        }
        turn();
    }
    EXPECT_EQ(clipboard.peek(), trackedLink) << "left alone in the end";
    EXPECT_EQ(writes, 1 + ClipboardMonitor::fightRewrites);
    scheduler.advance(ClipboardMonitor::noticeDelay);
    expectCleanings(1, 1);

    // Put back again later: still left alone, since nothing else was copied.
    tick(20);
    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(1, 1);

    // Something else, then the same link: a new copy like any other.
    copy(text("lunch at noon?"));
    tick();
    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(2, 2);
}

// The same link copied again by a person, just past the window: two cleanings.
TEST_P(ClipboardMonitorTest, SameLinkCopiedAgainAMomentLaterCountsTwice) {
    startMonitor();
    copy(trackedLink);
    tick();
    scheduler.advance(ClipboardMonitor::fightWindow);
    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(2, 2);
}

// Ten copies before the monitor gets to look: one read, of the newest, and one cleaning.
TEST_P(ClipboardMonitorTest, BurstOfCopiesIsLookedAtOnceAtItsNewest) {
    startMonitor();
    for (int i = 0; i < 10; ++i) copy(QStringLiteral("https://example.com/item/%1?utm_source=burst").arg(i));
    tick();
    EXPECT_EQ(clipboard.reads, 1);
    EXPECT_EQ(clipboard.peek(), text("https://example.com/item/9"));
    expectCleanings(1, 1);
    EXPECT_EQ(fromEngineText(appState->historyEntries().front().originalText()),
              text("https://example.com/item/9?utm_source=burst"));

    tick(5);
    EXPECT_EQ(clipboard.reads, 1);
    expectCleanings(1, 1);
}

// A newer copy is on the clipboard before its news arrives (X11): the monitor
// reads it, but its write loses to it. Nothing is recorded or shown for the
// write that did not take; once the copy is announced, it is cleaned once.
TEST_P(ClipboardMonitorTest, WriteThatLosesToANewerCopyIsNotRecorded) {
    startMonitor();
    copy(trackedLink);
    clipboard.landCopyFromOtherProgram(otherTrackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), otherTrackedLink);
    EXPECT_EQ(clipboard.reads, 1);
    expectCleanings(0, 0);

    clipboard.deliverLandedCopy();
    tick();
    EXPECT_EQ(clipboard.peek(), otherTrackedLinkCleaned);
    expectCleanings(1, 1);
    EXPECT_EQ(fromEngineText(appState->historyEntries().front().originalText()), otherTrackedLink);
    tick(5);
    expectCleanings(1, 1);
    EXPECT_EQ(clipboard.reads, 2);
}

TEST_P(ClipboardMonitorTest, ButtonWhoseWriteLosesRecordsNothing) {
    startMonitor();
    appState->setAskBeforeCleaningEnabled(true);
    copy(trackedLink);
    tick();
    clipboard.landCopyFromOtherProgram(text("lunch at noon?"));
    presenter.pressCleanButton();
    EXPECT_EQ(clipboard.peek(), text("lunch at noon?"));
    expectCleanings(0, 0);
}

TEST_P(ClipboardMonitorTest, CopiesWhilePausedStayUncleanedAfterResuming) {
    startMonitor();
    appState->setAutoCleanEnabled(false);
    copy(trackedLink);
    tick(3);
    EXPECT_EQ(clipboard.peek(), trackedLink);
    EXPECT_EQ(clipboard.reads, 0) << "nothing is read while paused";
    expectCleanings(0, 0);

    appState->setAutoCleanEnabled(true);
    tick(3);
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(0, 0);

    copy(otherTrackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), otherTrackedLinkCleaned);
    expectCleanings(1, 1);
}

TEST_P(ClipboardMonitorTest, IgnoreListEditAppliesToTheNextCopy) {
    startMonitor();
    copy(trackedLink);
    tick();
    expectCleanings(1, 1);

    // Each copy a moment after the one before, as a person makes them.
    scheduler.advance(ClipboardMonitor::fightWindow);
    appState->setIgnoredDomainsText(text("example.com"));
    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(1, 1);

    scheduler.advance(ClipboardMonitor::fightWindow);
    appState->setIgnoredDomainsText(QString());
    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(2, 2);
}

TEST_P(ClipboardMonitorTest, RulesAndTheUnwrapSwitchApplyToTheNextCopy) {
    const QString shopLink = text("https://shop.example/item?id=5&sp_csd=abc");
    const QString wrapped = text(
        "https://eur01.safelinks.protection.outlook.com/"
        "?url=https%3A%2F%2Fnews.example%2Fa%3Fid%3D1%26gclid%3Dx&data=1");
    startMonitor();
    copy(shopLink);
    tick();
    EXPECT_EQ(clipboard.peek(), shopLink);
    copy(wrapped);
    tick();
    EXPECT_EQ(clipboard.peek(), wrapped);
    expectCleanings(0, 0);

    scheduler.advance(ClipboardMonitor::fightWindow);
    appState->setUserRulesText(text("shop.example: sp_csd"));
    copy(shopLink);
    tick();
    EXPECT_EQ(clipboard.peek(), text("https://shop.example/item?id=5"));
    expectCleanings(1, 1);

    scheduler.advance(ClipboardMonitor::fightWindow);
    appState->setUnwrapRedirectsEnabled(true);
    copy(wrapped);
    tick();
    EXPECT_EQ(clipboard.peek(), text("https://news.example/a?id=1"));
    expectCleanings(2, 2);
    ASSERT_EQ(appState->lastResult()->unwrappedLinks.size(), 1u);
    EXPECT_TRUE(appState->historyEntries().front().unwrapped);
    EXPECT_EQ(CleanToastViewModel(*appState->lastResult(), false, appState->strings()).badgeText(),
              "Unwrapped, 1 removed");

    // Unwrapped with nothing else to remove: one cleaning all the same.
    scheduler.advance(ClipboardMonitor::fightWindow);
    copy(text("https://l.facebook.com/l.php?u=https%3A%2F%2Fnews.example%2Fb&h=AT0"));
    tick();
    EXPECT_EQ(clipboard.peek(), text("https://news.example/b"));
    expectCleanings(3, 2);
    EXPECT_EQ(CleanToastViewModel(*appState->lastResult(), false, appState->strings()).badgeText(),
              "Redirect unwrapped");
}

TEST_P(ClipboardMonitorTest, AskModeCleansOnlyOnTheButton) {
    startMonitor();
    appState->setAskBeforeCleaningEnabled(true);

    // A warning left to time out changes nothing.
    copy(trackedLink);
    tick(3);
    ASSERT_EQ(presenter.warnings.size(), 1u);
    EXPECT_EQ(presenter.warnings[0].originalText, toEngineText(trackedLink));
    EXPECT_EQ(presenter.warnings[0].cleanedText, toEngineText(trackedLinkCleaned));
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(0, 0);
    presenter.expireWarning();
    tick(30);
    EXPECT_EQ(clipboard.peek(), trackedLink);
    EXPECT_EQ(presenter.warnings.size(), 1u) << "the same copy is not offered again";
    expectCleanings(0, 0);

    // The button writes, records and shows the notice.
    copy(trackedLink);
    tick();
    ASSERT_EQ(presenter.warnings.size(), 2u);
    presenter.pressCleanButton();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);
    EXPECT_EQ(presenter.notices.back(), presenter.warnings.back());

    tick(5);
    EXPECT_EQ(presenter.warnings.size(), 2u);
    expectCleanings(1, 1);
    EXPECT_EQ(clipboard.reads, 2);
}

TEST_P(ClipboardMonitorTest, AskModeButtonAfterANewerCopyWritesTheWarnedLink) {
    startMonitor();
    appState->setAskBeforeCleaningEnabled(true);
    copy(trackedLink);
    tick();
    copy(text("lunch at noon?"));
    tick(3);
    ASSERT_EQ(presenter.warnings.size(), 1u);
    EXPECT_TRUE(presenter.hasButton());

    presenter.pressCleanButton();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);
    EXPECT_EQ(fromEngineText(appState->historyEntries().front().originalText()), trackedLink);

    tick(5);
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);
    EXPECT_EQ(presenter.warnings.size(), 1u);
}

TEST_P(ClipboardMonitorTest, TextsPutBackFromTheHistoryStayAsWritten) {
    startMonitor();
    copy(trackedLink);
    tick();
    const CleanHistoryEntry entry = appState->historyEntries().front();

    appState->restoreOriginalLink(entry);
    tick(5);
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(1, 1);

    appState->copyCleanedLink(entry);
    tick(5);
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);
    EXPECT_EQ(clipboard.reads, 1);

    // Only the application's own writes are exempt.
    copy(trackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(2, 2);
}

TEST_P(ClipboardMonitorTest, NothingHappensOnceTheMonitorIsGone) {
    startMonitor();
    appState->setAskBeforeCleaningEnabled(true);
    copy(trackedLink);
    tick();
    ASSERT_TRUE(presenter.hasButton());

    monitor.reset();
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    presenter.pressCleanButton();
    copy(otherTrackedLink);
    tick(3);
    EXPECT_EQ(clipboard.peek(), otherTrackedLink);
    expectCleanings(0, 0);
    EXPECT_EQ(presenter.warnings.size(), 1u);
}

TEST_P(ClipboardMonitorTest, NothingHappensOnceTheModelIsGone) {
    startMonitor();
    appState->setAskBeforeCleaningEnabled(true);
    copy(trackedLink);
    tick();
    ASSERT_TRUE(presenter.hasButton());

    appState.reset();
    presenter.pressCleanButton();
    copy(otherTrackedLink);
    tick(3);
    EXPECT_EQ(clipboard.peek(), otherTrackedLink);
    EXPECT_TRUE(presenter.notices.empty());
    EXPECT_EQ(presenter.warnings.size(), 1u);
}

// Reads that take their time, as a slow program answers: the monitor goes on
// meanwhile, and only the text of the newest change is ever cleaned.
TEST_P(ClipboardMonitorTest, SlowReadsCleanOnlyTheNewestCopy) {
    startMonitor();
    clipboard.answerReadsAfter(scheduler, Seconds(1.5));

    // The answer comes late, and is cleaned then.
    copy(trackedLink);
    tick();
    EXPECT_TRUE(clipboard.readPending());
    EXPECT_EQ(clipboard.peek(), trackedLink);
    scheduler.advance(Seconds(1.5));
    EXPECT_EQ(clipboard.peek(), trackedLinkCleaned);
    expectCleanings(1, 1);

    // A newer copy while the read is on its way: the older text is never
    // cleaned, the newer one is read and cleaned.
    copy(trackedLink);
    tick();
    ASSERT_TRUE(clipboard.readPending());
    copy(otherTrackedLink);
    tick();
    scheduler.advance(Seconds(2));
    EXPECT_EQ(clipboard.peek(), otherTrackedLinkCleaned);
    expectCleanings(2, 2);
    EXPECT_EQ(appState->historyEntries().front().originalText(), toEngineText(otherTrackedLink));

    // The application's own write while a read is on its way (a text put
    // back from the history): the read's text is dropped, the write stays.
    copy(trackedLink);
    tick();
    ASSERT_TRUE(clipboard.readPending());
    appState->restoreOriginalLink(appState->historyEntries().back());
    scheduler.advance(Seconds(2));
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(2, 2);
}

// A read whose copying program never hands its text over: nothing happens,
// and the next copy is cleaned as usual.
TEST_P(ClipboardMonitorTest, FailedReadLeavesTheCopyAlone) {
    startMonitor();
    clipboard.setReadsFail(true);
    copy(trackedLink);
    tick(3);
    EXPECT_EQ(clipboard.peek(), trackedLink);
    expectCleanings(0, 0);

    clipboard.setReadsFail(false);
    copy(otherTrackedLink);
    tick();
    EXPECT_EQ(clipboard.peek(), otherTrackedLinkCleaned);
    expectCleanings(1, 1);
}

// The monitor goes while a read is on its way: the answer changes nothing.
TEST(ClipboardMonitorReads, AnswerAfterTheMonitorIsGoneChangesNothing) {
    MonitorRig<MemoryClipboard> rig;
    rig.clipboard.answerReadsAfter(rig.scheduler, Seconds(1));
    rig.startMonitor();
    rig.clipboard.copyFromOtherProgram(trackedLink);
    rig.turn();
    ASSERT_TRUE(rig.clipboard.readPending());
    rig.monitor.reset();
    rig.scheduler.advance(Seconds(2));
    EXPECT_EQ(rig.clipboard.plainText(), trackedLink);
    rig.expectCleanings(0, 0);
}

// Two copies cleaned closer together than the notice's delay: each cleaning
// still gets its notice, in order.
TEST(ClipboardMonitorNotices, EveryCleaningGetsItsNotice) {
    MonitorRig<MemoryClipboard> rig;
    rig.startMonitor();
    rig.clipboard.copyFromOtherProgram(trackedLink);
    rig.turn();
    rig.clipboard.copyFromOtherProgram(otherTrackedLink);
    rig.turn();
    EXPECT_EQ(rig.appState->totalCleaned(), 2);
    EXPECT_TRUE(rig.presenter.notices.empty());
    rig.scheduler.advance(ClipboardMonitor::noticeDelay);
    rig.expectCleanings(2, 2);
    EXPECT_EQ(rig.presenter.notices[0].originalText, toEngineText(trackedLink));
    EXPECT_EQ(rig.presenter.notices[1].originalText, toEngineText(otherTrackedLink));
}

// Each cleaning is shown once, noticeDelay after it was written (at once from
// the warning's button), as the very value the model and its history hold.
TEST(ClipboardMonitorNotices, ACleaningIsShownOnceAsTheValueTheModelHolds) {
    MonitorRig<MemoryClipboard> rig;
    rig.startMonitor();
    std::vector<std::shared_ptr<const LinkCleaningResult>> shown;
    QObject::connect(rig.monitor.get(), &ClipboardMonitor::cleaningShown,
                     [&shown](const std::shared_ptr<const LinkCleaningResult>& result) { shown.push_back(result); });

    rig.clipboard.copyFromOtherProgram(trackedLink);
    rig.turn();
    EXPECT_TRUE(shown.empty());
    rig.scheduler.advance(ClipboardMonitor::noticeDelay);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], rig.appState->lastResult());
    EXPECT_EQ(rig.appState->historyEntries().front().originalText().data(), shown[0]->originalText.data());

    rig.appState->setAskBeforeCleaningEnabled(true);
    rig.clipboard.copyFromOtherProgram(otherTrackedLink);
    rig.turn();
    rig.presenter.pressCleanButton();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], rig.appState->lastResult());
    rig.scheduler.advance(Seconds(1));
    EXPECT_EQ(shown.size(), 2u);
    rig.expectCleanings(2, 2);
}

// The same flow over Qt's clipboard, which announces changes synchronously,
// the application's own writes included.
class QtClipboardMonitorTest : public ::testing::Test, public MonitorRig<QtClipboard> {
protected:
    static void copyFromOtherProgram(QMimeData* contents) {
        QGuiApplication::clipboard()->setMimeData(contents, QClipboard::Clipboard);
    }
    static QStringList formatsOnClipboard() {
        return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)->formats();
    }
};

TEST_F(QtClipboardMonitorTest, RichTextIsReplacedByThePlainCleanedText) {
    startMonitor();
    EXPECT_TRUE(clipboard.announcesChanges());
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "no poll over Qt's clipboard";
    auto* contents = new QMimeData;
    contents->setText(trackedLink);
    contents->setHtml(QStringLiteral("<a href=\"%1\">article</a>").arg(trackedLink));
    copyFromOtherProgram(contents);
    tick();

    EXPECT_EQ(clipboard.plainText(), trackedLinkCleaned);
    EXPECT_EQ(formatsOnClipboard(),
              (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")}));
    expectCleanings(1, 1);
    tick(5);
    expectCleanings(1, 1);
}

TEST_F(QtClipboardMonitorTest, SecretsImagesAndRestoredTextsAreLeftAlone) {
    startMonitor();

    auto* secret = new QMimeData;
    secret->setText(trackedLink);
    secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    copyFromOtherProgram(secret);
    tick(3);
    EXPECT_EQ(clipboard.plainText(), trackedLink);
    expectCleanings(0, 0);

    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32), QClipboard::Clipboard);
    tick(3);
    EXPECT_FALSE(clipboard.plainText().has_value());
    expectCleanings(0, 0);

    auto* link = new QMimeData;
    link->setText(trackedLink);
    copyFromOtherProgram(link);
    tick();
    expectCleanings(1, 1);
    appState->restoreOriginalLink(appState->historyEntries().front());
    tick(5);
    EXPECT_EQ(clipboard.plainText(), trackedLink);
    expectCleanings(1, 1);
}

}  // namespace
