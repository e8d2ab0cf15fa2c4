/*
 * Checks the toast cards from the click to the pixels: which card is up, how long it stays, where
 * it lands and what it says. The presenter tests use real windows but move the dismissal clock by
 * hand through the virtual scheduler, so an expiry can be checked one millisecond early and again
 * on time; waiting for an entrance to settle takes real time. The other tests call the placement,
 * outline, shadow, text and spring code directly with literal numbers. A replaced card's model
 * goes through Qt's deferred deletes, so a test has to process those before it expects the object
 * to be gone.
 */
#include "CleanToastPresenter.h"
#include "RoundedOutline.h"
#include "ToastPictures.h"

#include "AppState.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "Spring.h"
#include "ViewEngine.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <cmath>
#include <numbers>

// Readable failure messages for Qt values.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads for Qt types stand in
// the global namespace beside those types, not in the unnamed one below.
void PrintTo(const QSize& s, std::ostream* out) { *out << "QSize(" << s.width() << ", " << s.height() << ")"; }

using namespace orvane;

namespace {

// A fixed locale keeps the expected texts independent of the machine that runs the tests.
const QLocale englishUs(QLocale::English, QLocale::UnitedStates);

// The original text carries the same three parameters whatever count is asked for, so a badge that
// reads "0 removed" can only come from the list of removed items. The original has to be put
// together first, because the cleaned text is then moved out of the parameter.
LinkCleaningResult sampleResult(std::string cleaned = "https://shop.example.com/item/42", std::size_t removed = 3) {
    LinkCleaningResult result;
    result.originalText = cleaned + "?utm_source=news&utm_medium=mail&fbclid=abc";
    result.cleanedText = std::move(cleaned);
    for (std::size_t i = 0; i < removed; ++i) result.removedItems.push_back({"utm_" + std::to_string(i), "x"});
    return result;
}

// deleteLater() only posts an event, and a test body does not return to the event loop by itself.
// The null receiver means the pending deletes of all objects are carried out, after which a
// QPointer to a released object reads null.
void processDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Accepts a window that was destroyed as well as one that was only hidden, for checks where either
// will do.
bool offScreen(const QPointer<QQuickWindow>& window) { return !window || !window->isVisible(); }

// The view's root item and its entrance (0 before, 1 in place).
// The card's view: the one item in the window's content.
QQuickItem* cardRoot(QQuickWindow* window) { return window->contentItem()->childItems().value(0); }
// A property that does not exist would also read as 0, so it is the waits for 1 that notice a
// renamed one, not the checks for 0.
double appear(QQuickWindow* window) { return cardRoot(window)->property("appear").toDouble(); }
// Finds the animation by its object name. A missing one is reported as a failure besides counting
// as not running; otherwise a renamed animation would let every check that nothing moves pass
// unnoticed.
bool running(QQuickWindow* window, const char* animation) {
    const QObject* found = cardRoot(window)->findChild<QObject*>(QString::fromLatin1(animation));
    if (!found) ADD_FAILURE() << "no animation " << animation;
    return found && found->property("running").toBool();
}
bool animating(QQuickWindow* window) { return running(window, "entrance") || running(window, "breathing"); }

// The presenter over the real model (in-memory seams) in virtual time. The
// windows are real Qt Quick windows on the offscreen platform.
class CleanToastPresenterTest : public ::testing::Test {
protected:
    // Checks for a window first, since the presenter has none between toasts.
    bool animatingEntrance() const { return presenter.window() && running(presenter.window(), "entrance"); }

    // The order of these members matters: the model is built from the four in-memory parts, and
    // the presenter from the scheduler, the model and the views. Destruction runs the other way,
    // so the presenter goes while all it was given still exists.
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState appState{store, scheduler, clipboard, loginItems, nullptr, englishUs};
    ViewEngine views;
    CleanToastPresenter presenter{scheduler, appState, views};

    // Null both when the presenter has no window and when its window is hidden, so one comparison
    // with an expected window covers identity and visibility together.
    QQuickWindow* shown() const {
        QQuickWindow* window = presenter.window();
        return window && window->isVisible() ? window : nullptr;
    }

    // Clicks the warning's button the way a user does, through the view.
    void clickCleanButton(QQuickWindow* window) {
        // A failed ASSERT leaves only this helper, not the test that called it; the caller then
        // notices through its own count of cleanings.
        auto* button = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("cleanButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // mouseClick() expects window coordinates, while the button knows only its own, so its
        // centre is mapped through the scene.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

TEST_F(CleanToastPresenterTest, NoticeStaysTwoAndAQuarterSecondsWarningSix) {
    presenter.show(sampleResult());
    QPointer<QQuickWindow> notice = shown();
    ASSERT_NE(notice, nullptr);
    // One millisecond short of 2.25 s the card must still be up, and the next step lands exactly
    // on the limit. The warning below is probed the same way around six seconds.
    scheduler.advance(Seconds(2.249));
    EXPECT_EQ(shown(), notice);
    scheduler.advance(Seconds(0.001));
    // The presenter reports no window from here on, yet the QPointer still holds one: a dismissed
    // window is hidden, not destroyed.
    EXPECT_EQ(presenter.window(), nullptr);
    EXPECT_EQ(presenter.viewModel(), nullptr);
    ASSERT_NE(notice, nullptr) << "the window is kept for the next notice";
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(animating(notice)) << "nothing moves while no toast is showing";

    presenter.showTrackerWarning(sampleResult(), [] {});
    QPointer<QQuickWindow> warning = shown();
    ASSERT_NE(warning, nullptr);
    EXPECT_NE(warning, notice) << "each kind has its own window";
    scheduler.advance(Seconds(5.999));
    EXPECT_EQ(shown(), warning);
    scheduler.advance(Seconds(0.001));
    EXPECT_EQ(presenter.window(), nullptr);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(animating(warning));
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "no timer runs while no toast is showing";

    presenter.show(sampleResult());
    EXPECT_EQ(shown(), notice) << "a later notice comes back in the same window";
}

TEST_F(CleanToastPresenterTest, NewerToastReplacesOlderAtOnceAndGetsItsFullTime) {
    presenter.show(sampleResult("https://a.example/1"));
    QPointer<QQuickWindow> window = shown();
    QPointer<CleanToastViewModel> first = presenter.viewModel();
    // Both toasts use the same window, so the window cannot tell them apart; the id can.
    const QUuid firstToken = presenter.currentToastId();
    scheduler.advance(Seconds(1));

    presenter.show(sampleResult("https://b.example/2"));
    EXPECT_EQ(shown(), window) << "the window stays up and shows the newer card";
    EXPECT_NE(presenter.currentToastId(), firstToken);
    ASSERT_NE(presenter.viewModel(), nullptr);
    // Checked before the deferred deletes run. The older model may still exist at this point, but
    // the presenter and the card must already have let go of it.
    EXPECT_NE(presenter.viewModel(), first.data());
    EXPECT_EQ(presenter.viewModel()->linkText(), QStringLiteral("https://b.example/2"));
    EXPECT_EQ(cardRoot(window)->property("toast").value<QObject*>(), presenter.viewModel())
        << "the older card is gone at once";
    processDeferredDeletes();
    EXPECT_EQ(first, nullptr) << "the older card's model is released";

    scheduler.advance(Seconds(1.25));  // the first card's dismissal falls due
    EXPECT_EQ(shown(), window);
    // On a clock that starts with the first toast, the second appears at 1 s and is due at 3.25 s.
    // The step above reached 2.25 s, this one reaches 3.249 s, and the last one lands on 3.25 s.
    scheduler.advance(Seconds(0.999));
    EXPECT_EQ(shown(), window);
    scheduler.advance(Seconds(0.001));  // 2.25 s after the second appeared
    EXPECT_EQ(presenter.window(), nullptr);
}

// The entrance runs on Qt's animation clock, not on the scheduler.
TEST_F(CleanToastPresenterTest, EachToastEntersAfresh) {
    // Both conditions are needed, as the value could reach 1 while the animation still counts as
    // running. The waits spin the real event loop for up to five seconds, but the scheduler is
    // never advanced in this test, so no toast expires meanwhile.
    const auto settled = [this] { return appear(presenter.window()) == 1.0 && !animatingEntrance(); };
    presenter.show(sampleResult());
    QQuickWindow* notice = shown();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(animating(notice));
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));

    // In the same window: from the start again.
    presenter.show(sampleResult("https://b.example/2"));
    // Exactly 0 can be expected because nothing has processed events since show(), so the
    // animation clock has had no chance to move the value.
    EXPECT_EQ(appear(notice), 0.0);
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));

    // A warning, then a notice again: each window comes back from the start.
    presenter.showTrackerWarning(sampleResult(), [] {});
    QQuickWindow* warning = shown();
    EXPECT_EQ(appear(warning), 0.0);
    // The notice was replaced, not dismissed by its timer, and its animations must stop in that
    // case too.
    EXPECT_FALSE(animating(notice));
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    presenter.show(sampleResult());
    EXPECT_EQ(shown(), notice);
    EXPECT_EQ(appear(notice), 0.0);
    EXPECT_TRUE(animating(notice));
}

TEST_F(CleanToastPresenterTest, NoticeReplacesWarningAndItsButton) {
    int cleaned = 0;
    presenter.showTrackerWarning(sampleResult(), [&] { ++cleaned; });
    QPointer<QQuickWindow> warning = shown();
    QPointer<CleanToastViewModel> warningModel = presenter.viewModel();
    // The notice comes at 2 s and is gone at 4.25 s, well before the warning would have ended at 6
    // s, so its disappearance shows which of the two durations applied.
    scheduler.advance(Seconds(2));

    presenter.show(sampleResult());
    EXPECT_FALSE(warning->isVisible());
    ASSERT_NE(presenter.viewModel(), nullptr);
    EXPECT_FALSE(presenter.viewModel()->hasCleanButton());
    // A press that was on its way does nothing.
    ASSERT_NE(warningModel, nullptr);
    // The replaced model has not been deleted yet, so a late press can still reach it. Calling
    // clean() on it directly plays that press, and the count must stay at 0.
    warningModel->clean();
    EXPECT_EQ(cleaned, 0);
    scheduler.advance(Seconds(2.25));
    EXPECT_EQ(presenter.window(), nullptr) << "the notice keeps its own time, not the warning's six seconds";
    EXPECT_EQ(cleaned, 0);

    // The next warning brings its own button.
    presenter.showTrackerWarning(sampleResult(), [&] { ++cleaned; });
    EXPECT_EQ(shown(), warning.data());
    // The count goes from 0 to 1 here through the second warning's action; the first warning's
    // action has never run.
    clickCleanButton(warning);
    EXPECT_EQ(cleaned, 1);
    processDeferredDeletes();
    EXPECT_EQ(warningModel, nullptr) << "the replaced warning's model is released";
}

// The monitor's clean action writes the clipboard and raises the cleaned notice.
TEST_F(CleanToastPresenterTest, ButtonCleansOnceAndHidesOnlyTheWarning) {
    int cleaned = 0;
    const LinkCleaningResult result = sampleResult();
    // The action raises a new toast while the click on the old one is still being handled. Hiding
    // the warning afterwards must therefore concern the warning alone and not whatever the
    // presenter shows by then.
    presenter.showTrackerWarning(result, [&] {
        ++cleaned;
        presenter.show(result);
    });
    QPointer<QQuickWindow> warning = shown();
    ASSERT_NE(warning, nullptr);
    scheduler.advance(Seconds(1));

    // Taken before the click, because afterwards the presenter's model is that of the notice.
    QPointer<CleanToastViewModel> warningModel = presenter.viewModel();
    clickCleanButton(warning);
    EXPECT_EQ(cleaned, 1);
    EXPECT_TRUE(offScreen(warning));
    QQuickWindow* notice = shown();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice, warning.data());
    EXPECT_FALSE(presenter.viewModel()->hasCleanButton());

    // A second press before the window is gone does nothing more.
    if (warningModel) warningModel->clean();
    EXPECT_EQ(cleaned, 1);

    scheduler.advance(Seconds(2.249));
    EXPECT_EQ(shown(), notice) << "the notice raised by the action stays";
    scheduler.advance(Seconds(0.001));
    EXPECT_EQ(presenter.window(), nullptr);
    // The warning appeared at 0 s, the click came at 1 s and the notice ended at 3.25 s. Three
    // more seconds lead to 6.25 s, past the moment at which the warning would have expired.
    scheduler.advance(Seconds(3));  // the warning's six seconds pass without effect
    EXPECT_EQ(presenter.window(), nullptr);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(CleanToastPresenterTest, ButtonWhoseActionShowsNothingStillHidesTheWarning) {
    int cleaned = 0;
    presenter.showTrackerWarning(sampleResult(), [&] { ++cleaned; });
    QPointer<QQuickWindow> warning = shown();
    ASSERT_NE(warning, nullptr);
    clickCleanButton(warning);
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(presenter.window(), nullptr);
    EXPECT_TRUE(offScreen(warning));

    // A later toast is not touched by the warning's stale dismissal.
    scheduler.advance(Seconds(4.5));
    presenter.show(sampleResult());
    QQuickWindow* notice = shown();
    scheduler.advance(Seconds(1.5));  // six seconds after the warning
    EXPECT_EQ(shown(), notice);
}

TEST_F(CleanToastPresenterTest, WindowsAreFramelessOnTopWithoutFocusAndSizedPerKind) {
    // Taken from the platform's screen instead of being written out, so the test does not depend
    // on that screen's size. What it checks is that the presenter passes on the right area and
    // size; the arithmetic has its own tests with literal numbers.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    presenter.show(sampleResult());
    QQuickWindow* notice = shown();
    ASSERT_NE(notice, nullptr);
    const Qt::WindowFlags flags = notice->flags();
    for (const Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                      Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput}) {
        // Qt::Tool consists of several bits, and testFlag() is true only if all of them are set,
        // so a window of a related type does not pass for a tool window.
        EXPECT_TRUE(flags.testFlag(flag)) << "flag " << std::hex << flag;
    }
#ifndef Q_OS_MACOS
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint)) << "above full-screen windows, on every desktop";
#endif
    EXPECT_EQ(notice->geometry(), toastFrame(area, QSize(342, 86)));
    EXPECT_EQ(notice->color(), QColor(Qt::transparent));
    // Without an alpha channel in the surface format, the transparent window colour would not let
    // the desktop show through around the rounded card and its shadow.
    EXPECT_EQ(notice->requestedFormat().alphaBufferSize(), 8);
    EXPECT_NE(QGuiApplication::focusWindow(), notice);

    presenter.showTrackerWarning(sampleResult(), [] {});
    QQuickWindow* warning = shown();
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->flags().testFlag(Qt::WindowTransparentForInput)) << "the button takes clicks";
    EXPECT_TRUE(warning->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(warning->geometry(), toastFrame(area, QSize(342, 118)));
    EXPECT_EQ(warning->geometry().top(), area.top() + 10) << "both kinds share the top edge";
    EXPECT_NE(QGuiApplication::focusWindow(), warning);
}

// The usable area: 1440 wide, from 25 below the top of a 900-high screen
// down to its bottom. (With the origin at the bottom left that area runs
// from y = 0 to 875, giving the frames (1080, 779) and (1080, 747).)
// A notice already on screen when the popover opens moves beside it; with
// no popover it stays where it is.
TEST_F(CleanToastPresenterTest, ANoticeOnScreenMovesBesideThePopoverThatOpens) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::optional<QRect> popover;
    // The callback reads the local variable each time it is asked, so the test opens the popover
    // simply by assigning a rectangle. Until then it answers that there is none, and placing the
    // notice again leaves it in the corner.
    presenter.setPopoverFrame([&] { return popover; });
    presenter.show(sampleResult());
    QQuickWindow* notice = shown();
    ASSERT_NE(notice, nullptr);
    const QRect corner = toastFrame(area, QSize(342, 86));
    ASSERT_EQ(notice->geometry(), corner);
    presenter.placeBesidePopover();
    EXPECT_EQ(notice->geometry(), corner);

    // A popover close to the right edge, where it overlaps the notice's corner. With an area 1440
    // wide starting at 0, right() is 1439, so the popover starts at 1125 and the notice has to
    // move left, to 1125 - 8 - 342 = 775.
    popover = QRect(area.right() - 8 - 306, area.top() + 8, 306, 536);
    presenter.placeBesidePopover();
    EXPECT_EQ(notice->geometry(), toastFrame(area, QSize(342, 86), popover));
    EXPECT_FALSE(notice->geometry().intersects(*popover));
}

TEST(ToastFrame, RightEdgeEighteenInTopEdgeTenDown) {
    // Across: 1440 - 18 - 342 = 1080. Down: 25 + 10 = 35. The height of the card has no influence
    // on either, so both kinds share the same corner. The later areas follow the same sum: 1920 +
    // 2560 - 18 - 342 = 4120 for the second screen, and 0 - 18 - 342 = -360 for an empty one.
    const QRect area(0, 25, 1440, 875);
    EXPECT_EQ(toastFrame(area, cleanedNoticeParameters.size), QRect(1080, 35, 342, 86));
    EXPECT_EQ(toastFrame(area, trackerWarningParameters.size), QRect(1080, 35, 342, 118));
    // Bottom-left origin: y = screen height - bottom edge.
    EXPECT_EQ(900 - toastFrame(area, cleanedNoticeParameters.size).bottom() - 1, 779);
    // QRect::bottom() is the last row inside, one less than top plus height, hence the extra 1.
    // Here it is 35 + 118 - 1 = 152, and 900 - 152 - 1 = 747.
    EXPECT_EQ(900 - toastFrame(area, trackerWarningParameters.size).bottom() - 1, 747);
    // A second screen to the right, with a panel at its top.
    EXPECT_EQ(toastFrame(QRect(1920, 32, 2560, 1408), QSize(342, 86)), QRect(4120, 42, 342, 86));
    // No screen: out of sight above and left of the origin.
    EXPECT_EQ(toastFrame(QRect(0, 0, 0, 0), QSize(342, 86)), QRect(-360, 10, 342, 86));
}

// The open popover is not covered: the notice goes beside it on the same screen.
TEST(ToastFrame, BesideTheOpenPopover) {
    // The corner wins if it is clear, then left of the popover, then right of it, then below.
    // Clear includes the gap of 8: on the screen 1000 wide the corner starts at 640 and the
    // popover ends at 636, which do not overlap but are only 4 apart. The left would start at 330
    // - 8 - 342 = -20, off the area, so the notice goes right, to 644.
    const QRect area(0, 25, 1440, 875);
    const QSize notice = cleanedNoticeParameters.size;
    // In the third case the popover starts at 356, far below the notice's lower edge at 121, so
    // sharing the same columns is no reason to move.
    const struct {
        const char* name;
        std::optional<QRect> popover;
        QRect expected;
    } cases[] = {
        {"no popover: the corner", std::nullopt, QRect(1080, 35, 342, 86)},
        {"popover at the other end: the corner", QRect(40, 33, 306, 536), QRect(1080, 35, 342, 86)},
        {"popover at the bottom right: the corner", QRect(1120, 356, 306, 536), QRect(1080, 35, 342, 86)},
        {"under a tray icon at the right: to its left", QRect(1126, 33, 306, 536), QRect(1126 - 8 - 342, 35, 342, 86)},
        {"under an icon in the middle: to its left", QRect(900, 33, 306, 386), QRect(900 - 8 - 342, 35, 342, 86)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = toastFrame(area, notice, c.popover);
        EXPECT_EQ(frame, c.expected);
        if (c.popover) EXPECT_FALSE(frame.intersects(*c.popover));
        EXPECT_TRUE(area.contains(frame));
    }
    // A narrower screen: no room left of the popover, so right of it.
    EXPECT_EQ(toastFrame(QRect(0, 0, 1000, 900), notice, QRect(330, 8, 306, 386)), QRect(330 + 306 + 8, 10, 342, 86));
    // Narrower still: left and right of it leave no room, so below it.
    const QRect narrow(0, 0, 700, 1000);
    // Left would start at 200 - 8 - 342 = -150, and right would end at 200 + 306 + 8 + 342 = 856
    // on a screen 700 wide. Below, the notice keeps the corner's distance of 18 from the right
    // edge and starts at 402.
    EXPECT_EQ(toastFrame(narrow, notice, QRect(200, 8, 306, 386)), QRect(700 - 18 - 342, 8 + 386 + 8, 342, 86));
}

// The screen of the active window: the one that holds its centre, else the one with most of it.
TEST(ToastScreen, TheScreenThatHoldsTheActiveWindow) {
    // Across the seam, the centre lies at 1000 + 300 = 1300, just past 1280, so the right screen
    // wins. In the fourth case the centre is at y = -200, on no screen, and area decides: 1180
    // columns of the window lie over the left screen and 120 over the right one.
    const QList<QRect> sideBySide{{0, 0, 1280, 800}, {1280, 0, 1280, 800}};
    const struct {
        const char* name;
        QRect window;
        int expected;
    } cases[] = {
        {"on the left", {200, 200, 400, 300}, 0},
        {"on the right", {1700, 200, 400, 300}, 1},
        {"across the seam, centre on the right", {1000, 100, 600, 300}, 1},
        {"centre above the screens, most of it on the left", {100, -500, 1300, 600}, 0},
        {"off every screen", {3000, 0, 100, 100}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(screenHolding(c.window, sideBySide), c.expected) << c.name;
    // With no screens at all the answer is the same -1 as for a window that touches none of them.
    EXPECT_EQ(screenHolding(QRect(0, 0, 10, 10), {}), -1);
}

// One outline for the drawn card and the window's shape.
TEST(RoundedOutline, PathAndRegionOfOneCard) {
    const RoundedOutline card = RoundedOutline::inset(QSizeF(342, 86), 24, 0);
    // The path starts where the top left arc ends and runs clockwise. The straight parts stop one
    // radius short of each corner: 342 - 24 = 318 across and 86 - 24 = 62 down. The comparison is
    // literal, so the two decimals and the spacing count as well.
    EXPECT_EQ(card.svgPath(), QStringLiteral("M 24.00 0.00 H 318.00 A 24.00 24.00 0 0 1 342.00 24.00 V 62.00 A 24.00 "
                                             "24.00 0 0 1 318.00 86.00 H 24.00 A 24.00 24.00 0 0 1 0.00 62.00 V 24.00 "
                                             "A 24.00 24.00 0 0 1 24.00 0.00 Z"));
    // The point (2, 2) is 22 away from the arc's centre (24, 24) in both directions, about 31 in a
    // straight line and so beyond the radius of 24. The point (0, 43) lies on the straight part of
    // the left edge and belongs to the card.
    const QRegion region = card.region();
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 342, 86));
    EXPECT_TRUE(region.contains(QPoint(171, 43)));
    EXPECT_TRUE(region.contains(QPoint(0, 43)));
    EXPECT_TRUE(region.contains(QPoint(24, 1)));
    // Outside the arcs, inside the rectangle.
    for (const QPoint corner : {QPoint(2, 2), QPoint(339, 2), QPoint(2, 83), QPoint(339, 83)})
        EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
    // The radius never exceeds half the shorter side (a pill).
    EXPECT_EQ(RoundedOutline(QRectF(0, 0, 64, 16), 30).radius, 8);
    // A rectangle without width encloses nothing, so its region is empty even though a radius of 9
    // was asked for.
    EXPECT_TRUE(RoundedOutline(QRectF(5, 5, 0, 10), 9).region().isEmpty());
}

// Pins the constants that the presenter tests rely on as plain numbers: their steps of 2.25 and 6
// seconds and their heights of 86 and 118 hold only as long as these do.
TEST(ToastParameters, SizesMouseAndDurations) {
    EXPECT_EQ(cleanedNoticeParameters.size, QSize(342, 86));
    EXPECT_FALSE(cleanedNoticeParameters.acceptsMouse);
    EXPECT_EQ(cleanedNoticeParameters.durationNanoseconds, 2'250'000'000u);
    EXPECT_EQ(trackerWarningParameters.size, QSize(342, 118));
    EXPECT_TRUE(trackerWarningParameters.acceptsMouse);
    EXPECT_EQ(trackerWarningParameters.durationNanoseconds, 6'000'000'000u);
}

// One row of the text table. An empty button text belongs to the notices, which have no button.
struct TextCase {
    AppLanguage language;
    bool warning;
    std::size_t removed;
    const char* title;
    const char* badge;
    const char* button;
};

TEST(CleanToastViewModelTest, TextsInEnglishAndGerman) {
    // The badge has the same wording for both kinds of toast; only title, button and size depend
    // on the kind. The rows with 0 make sure that an empty list still gives a badge and not a
    // blank.
    const TextCase cases[] = {
        {AppLanguage::english, false, 3, "Cleaned", "3 removed", ""},
        {AppLanguage::english, true, 3, "Trackers found", "3 removed", "Clean Link"},
        {AppLanguage::german, false, 3, "Bereinigt", "3 entfernt", ""},
        {AppLanguage::german, true, 1, "Tracker gefunden", "1 entfernt", "Link bereinigen"},
        {AppLanguage::english, false, 0, "Cleaned", "0 removed", ""},
        {AppLanguage::german, false, 0, "Bereinigt", "0 entfernt", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.badge);
        CleanToastViewModel model(sampleResult("https://example.com/a", c.removed), c.warning,
                                  LocalizedStrings(c.language, englishUs));
        EXPECT_EQ(model.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(model.badgeText(), QString::fromUtf8(c.badge));
        EXPECT_EQ(model.cleanButtonText(), QString::fromUtf8(c.button));
        EXPECT_EQ(model.hasCleanButton(), c.warning);
        EXPECT_EQ(model.linkText(), QStringLiteral("https://example.com/a"));
        EXPECT_EQ(QSize(model.width(), model.height()), c.warning ? QSize(342, 118) : QSize(342, 86));
    }
}

TEST(CleanToastViewModelTest, ButtonRunsTheActionOnceHoweverOftenPressed) {
    int cleaned = 0;
    CleanToastViewModel model(sampleResult(), true, LocalizedStrings(AppLanguage::english, englishUs));
    model.clean();  // nothing installed yet: nothing to run, and the button stays live
    model.setCleanAction([&] { ++cleaned; });
    // The first of these two presses runs the action and the second finds nothing left to run. The
    // press before the action was installed has not used up that single run.
    model.clean();
    model.clean();
    EXPECT_EQ(cleaned, 1);
}

TEST(CleanToastViewModelTest, SystemLanguageFollowsTheLocale) {
    // Only the language of the locale counts, so German as used in Switzerland gets the German
    // texts. French falls back to English.
    const LocalizedStrings swissGerman(AppLanguage::system, QLocale(QLocale::German, QLocale::Switzerland));
    EXPECT_EQ(CleanToastViewModel(sampleResult(), true, swissGerman).title(), QStringLiteral("Tracker gefunden"));
    const LocalizedStrings french(AppLanguage::system, QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(CleanToastViewModel(sampleResult(), true, french).title(), QStringLiteral("Trackers found"));
}

TEST_F(CleanToastPresenterTest, EachToastTakesTheLanguageSetAtThatMoment) {
    presenter.show(sampleResult());
    EXPECT_EQ(presenter.viewModel()->title(), QStringLiteral("Cleaned"));
    // The notice is still up when the language changes. The warning raised next has to read the
    // setting anew and must not reuse the strings of the card before it.
    appState.setLanguage(AppLanguage::german);
    presenter.showTrackerWarning(sampleResult(), [] {});
    EXPECT_EQ(presenter.viewModel()->title(), QStringLiteral("Tracker gefunden"));
    EXPECT_EQ(presenter.viewModel()->cleanButtonText(), QStringLiteral("Link bereinigen"));
    EXPECT_EQ(presenter.viewModel()->badgeText(), QStringLiteral("3 entfernt"));
}

TEST(CleanToastViewModelTest, LongLinkStaysOnOneLineCutInTheMiddle) {
    const std::string link =
        "https://www.example-store.com/products/category/outdoor/tents/ultralight-two-person-tent?color=green&size=2p";
    const CleanToastViewModel model(sampleResult(link), false, LocalizedStrings(AppLanguage::english, englishUs));
    const QString text = model.linkText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("https://www.")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("size=2p")));
    EXPECT_TRUE(text.contains(QChar(0x2026)));
    // The link is plain ASCII, so its count of bytes equals its count of characters and the two
    // sizes can be compared.
    EXPECT_LT(text.size(), static_cast<qsizetype>(link.size()));
    // Measured with the very font the card uses for the link, because a cut that fits in one font
    // may be too wide in another.
    EXPECT_LE(QFontMetricsF(model.linkFont()).horizontalAdvance(text), model.linkWidth());
    EXPECT_TRUE(model.linkFont().fixedPitch());
    EXPECT_EQ(model.linkFont().pixelSize(), 11);
}

TEST(CleanToastViewModelTest, TextOfSeveralLinesShowsOnOneLine) {
    // Three kinds of line break, each expected to become a single space. The pair of carriage
    // return and line feed counts as one break; handled character by character it would leave two
    // spaces.
    const CleanToastViewModel model(sampleResult("see\nhttps://a.example/x\r\nand\u2028more"), false,
                                    LocalizedStrings(AppLanguage::english, englishUs));
    EXPECT_EQ(model.linkText(), QStringLiteral("see https://a.example/x and more"));
}

TEST(CleanToastViewModelTest, NonAsciiLinkIsDecodedFromUtf8) {
    // The letters ü and ß take two bytes each in UTF-8. Read one byte at a time, each of them
    // would show as two wrong characters.
    const CleanToastViewModel model(sampleResult("https://bücher.example/straße"), false,
                                    LocalizedStrings(AppLanguage::english, englishUs));
    EXPECT_EQ(model.linkText(), QStringLiteral("https://bücher.example/straße"));
}

TEST_F(CleanToastPresenterTest, NoticeHasNoButtonAndReservesNoRoomForOne) {
    const auto find = [](QQuickWindow* window, const char* name) {
        return window->contentItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    };
    presenter.show(sampleResult());
    QQuickWindow* notice = shown();
    ASSERT_NE(notice, nullptr);
    // The notice's view does contain the button, only hidden, so the checks that follow are about
    // the layout leaving out a hidden item and not about a missing one.
    ASSERT_NE(find(notice, "cleanButton"), nullptr);
    EXPECT_FALSE(find(notice, "cleanButton")->isVisible());
    const qreal noticeCardHeight = find(notice, "card")->height();
    const qreal noticeColumnHeight = find(notice, "texts")->height();

    presenter.showTrackerWarning(sampleResult(), [] {});
    QQuickWindow* warning = shown();
    QQuickItem* button = find(warning, "cleanButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // The label's 150 plus 9 on either side, so 168 at most.
    EXPECT_LE(button->width(), 150 + 2 * 9) << "the label is at most 150 wide";
    // The button adds to the text column its height, the column's spacing (4)
    // and its own top padding (4), nothing else. The card is as tall as its
    // content (the icon or the column, whichever is taller) and its padding.
    const qreal columnGrowth = find(warning, "texts")->height() - noticeColumnHeight;
    EXPECT_DOUBLE_EQ(columnGrowth, button->height() + 8);
    EXPECT_DOUBLE_EQ(noticeCardHeight, std::max<qreal>(52, noticeColumnHeight) + 26);
    EXPECT_DOUBLE_EQ(find(warning, "card")->height(), std::max<qreal>(52, find(warning, "texts")->height()) + 26);
    // A card taller than its window would be cut off. With 26 of padding, the text column may grow
    // to 92 in the warning, and to 60 in the notice below.
    EXPECT_LE(find(warning, "card")->height(), 118);
    EXPECT_LE(noticeCardHeight, 86);
}

// The shadow follows the rounded card: strongest just below the middle of its
// bottom edge, nothing in the window's corners, little beside the rounded
// corners, and nothing cut off at the window's edges.
TEST(ToastShadow, FollowsTheRoundedCard) {
    // Each card is centred in its window: (86 - 78) / 2 = 4 and (118 - 96) / 2 = 11. The strips
    // above and below are the room the shadow has to fade out in.
    for (const auto& [window, card] :
         {std::pair{QSize(342, 86), QRectF(0, 4, 342, 78)}, std::pair{QSize(342, 118), QRectF(0, 11, 342, 96)}}) {
        SCOPED_TRACE(window.height());
        const QImage shadow = renderToastShadow(window, card);
        ASSERT_EQ(shadow.size(), window);
        const auto alpha = [&](int x, int y) { return qAlpha(shadow.pixel(x, y)); };
        // QRectF::bottom() is top plus height, without the 1 that QRect takes off: 4 + 78 = 82 for
        // the notice, so row 83 is sampled, just outside the card and still inside the 86 rows of
        // the window.
        const int below = int(card.bottom()) + 1;
        const int middle = alpha(window.width() / 2, below);
        EXPECT_GT(middle, 10);
        // 0.22 of 255 is 56.1, so 56 is the darkest whole value a black shadow of that strength
        // can reach.
        EXPECT_LE(middle, 56) << "black at 0.22 at most";
        for (const QPoint corner : {QPoint(0, 0), QPoint(window.width() - 1, 0), QPoint(0, window.height() - 1),
                                    QPoint(window.width() - 1, window.height() - 1)})
            EXPECT_LE(alpha(corner.x(), corner.y()), 1) << corner.x() << "," << corner.y();
        // Outside the rounded corners, where a rectangular shadow would be as dark as below the middle.
        EXPECT_LT(alpha(2, below), middle / 3);
        EXPECT_LT(alpha(window.width() - 3, below), middle / 3);
        // Close to the card's upper left corner, in the area its rounding cuts away.
        EXPECT_LT(alpha(2, int(card.top()) + 2), middle / 3);
        // Faded out towards the bottom edge rather than cut off there.
        EXPECT_LT(alpha(window.width() / 2, window.height() - 1), middle / 3);
    }
}

TEST_F(CleanToastPresenterTest, DestroyedPresenterLeavesNoDismissalBehind) {
    {
        // The scheduler belongs to the fixture and outlives this presenter. A dismissal left in it
        // would later call into a destroyed object, so the destructor has to cancel it. The
        // fixture's own presenter shows nothing here, so the count must drop to zero.
        CleanToastPresenter other(scheduler, appState, views);
        other.show(sampleResult());
    }
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "its dismissal went with it";
}

// SpringAnimation steps in 16 ms ticks: velocity first, then position.
double peakOfJump(double response, double dampingFraction, double distance, int* settleTicks = nullptr) {
    // Simulates a jump from 0 to the distance and returns the highest position reached. The
    // damping is the share of the velocity lost in each tick, and the 1000 ticks cover 16 seconds,
    // ample time for the springs tested here to settle.
    const SpringAnimationParameters p = springAnimationParameters(response, dampingFraction);
    double value = 0, velocity = 0, peak = 0;
    for (int tick = 0; tick < 1000; ++tick) {
        velocity = velocity + p.spring * (distance - value) - p.damping * velocity;
        value += velocity * 0.016;
        peak = std::max(peak, value);
        // Overwritten on every tick that is still off by more than a thousandth, so it ends as the
        // number of ticks before the value stays close. If the first tick already arrives, nothing
        // is written, which is why callers start from 0.
        if (settleTicks && std::abs(distance - value) > distance * 0.001) *settleTicks = tick + 1;
    }
    return peak;
}

// Stepping in ticks of 16 ms must not change how far a spring overshoots. For a response of 0.5 s
// the angular frequency is 4π, and with a fraction of 0.78 the damping per tick comes to 1 -
// e^(-0.314), about 0.27. The naive formula gives 19.6, far more than the whole velocity.
TEST(SpringTest, StepsOvershootLikeTheContinuousSpring) {
    for (const double z : {0.5, 0.7, 0.78, 0.82}) {
        SCOPED_TRACE(z);
        // A unit-mass spring overshoots a jump by e^(-zπ/sqrt(1-z²)).
        const double expected = 100 * (1 + std::exp(-z * std::numbers::pi / std::sqrt(1 - z * z)));
        EXPECT_NEAR(peakOfJump(0.5, z, 100), expected, 0.25);
    }
    // The naive mapping ((2π/T)², 4πz/T) would be far off in 16 ms steps.
    EXPECT_NEAR(springAnimationParameters(0.5, 0.78).damping, 1 - std::exp(-2 * 0.78 * 4 * std::numbers::pi * 0.016),
                1e-12);
}

TEST(SpringTest, CriticalOverdampedAndZeroResponse) {
    // The tolerance works in both directions: the value may not pass 100 by more than 0.01, but it
    // must also get there.
    EXPECT_NEAR(peakOfJump(0.5, 1.0, 100), 100, 0.01) << "critical damping does not overshoot";
    int settle = 0;
    EXPECT_NEAR(peakOfJump(0.5, 1.5, 100, &settle), 100, 0.01);
    // More than 20 ticks means over 320 ms before the value stays within 0.1 of its target of 100.
    EXPECT_GT(settle, 20) << "an overdamped spring creeps in";
    int snap = 0;
    // Arriving in a single tick takes a spring of about 1 / 0.016 = 62.5, and the next tick has to
    // take away practically all of the velocity, or the value would run on past the target.
    EXPECT_NEAR(peakOfJump(0, 0.8, 100, &snap), 100, 1e-9);
    EXPECT_EQ(snap, 0) << "no response: there in one step";
    // The second and third have a negative response and a negative fraction. Even then the results
    // must be finite, with a damping from 0 to 1: below 0 the velocity would feed itself, above 1
    // it would change sign with every tick.
    for (const auto& p :
         {springAnimationParameters(0.5, 0.78), springAnimationParameters(-1, 2), springAnimationParameters(0.3, -1)}) {
        EXPECT_TRUE(std::isfinite(p.spring));
        EXPECT_GE(p.damping, 0);
        EXPECT_LE(p.damping, 1);
    }
    const Springs springs;
    // Compared without a tolerance: asking through the object and calling the function must give
    // identical numbers.
    EXPECT_EQ(springs.spring(0.5, 0.78), springAnimationParameters(0.5, 0.78).spring);
    EXPECT_EQ(springs.damping(0.5, 0.78), springAnimationParameters(0.5, 0.78).damping);
}

}  // namespace
