// The status bar controller over the real model, with an in-memory tray item
// and popover panels, in virtual time.
#include "StatusBarController.h"

#include "AppAssets.h"
#include "AppState.h"
#include "ClipboardMonitor.h"
#include "Platform/BundleInfo.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PopoverPanel.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "Platform/StatusItem.h"
#include "TelemetryService.h"
#include "Presenting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPopoverPanel.h"
#include "MemoryPreferencesStore.h"
#include "MemoryStatusItem.h"
#include "VirtualScheduler.h"

// gtest looks for PrintTo in the namespace of the printed type, and Qt's types are global, so both
// overloads stand outside the anonymous namespace. Without them a failed comparison would print
// the raw bytes.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
void PrintTo(const QSize& s, std::ostream* out) { *out << "QSize(" << s.width() << ", " << s.height() << ")"; }

using namespace orvane;

namespace {

const QLocale englishUs(QLocale::English, QLocale::UnitedStates);

class NoToasts : public ToastPresenting {
public:
    void show(const LinkCleaningResult&) override {}
    void showTrackerWarning(const LinkCleaningResult&, std::function<void()>) override {}
};

class FakeUpdates : public UpdateChecking {
public:
    bool hasUpdater() const override { return true; }
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

class FakeWindowPresenter : public AppWindowPresenting {
public:
    void showAppWindow(AppTab tab) override { tabs.append(tab); }
    QList<AppTab> tabs;
};

class StatusBarControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        item.setGeometry(QRect(screenArea().center().x() - 12, screenArea().y(), 24, 24));
        monitor.start(appState);
    }

    void make(UpdateChecking* withUpdates = nullptr) {
        controller = std::make_unique<StatusBarController>(appState, &monitor, scheduler, item, panels, &telemetry,
                                                           withUpdates, &presenter);
    }

    // Another program copies a tracked link, a new one each time: the monitor
    // cleans and records it on this turn and shows it noticeDelay later.
    void copyTrackedLink() {
        clipboard.copyFromOtherProgram(
            QStringLiteral("https://shop.example.com/item/%1?utm_source=news&fbclid=abc").arg(++copies));
        advance(0);
    }

    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The unchecked cast holds because the controller gets its panels from the
    // MemoryPopoverPanelFactory. The result is null while no popover exists.
    MemoryPopoverPanel* panel() const { return static_cast<MemoryPopoverPanel*>(controller->popoverPanel()); }
    bool popoverShown() const { return controller->popoverPanel() && controller->popoverPanel()->isShown(); }
    int closeRequests() { return controller->popoverAnimationState().closeRequest(); }
    void advance(double seconds) { scheduler.advance(Seconds(seconds)); }
    void left() { item.click(StatusItemClick::left); }
    void right() { item.click(StatusItemClick::right); }

    // Reads what still waits in the queue. The clicks test runs for less than a second of virtual
    // time, well before an upload could take events out.
    QStringList trackedEvents() const {
        QStringList names;
        for (const TelemetryEnvelope& event : telemetry.queuedEvents()) names << event.name;
        return names;
    }
    QStringList menuTexts() const {
        QStringList texts;
        for (const StatusMenuEntry& entry : item.menu()) texts << entry.text;
        return texts;
    }
    const StatusMenuEntry& menuEntry(const QString& text) const {
        for (const StatusMenuEntry& entry : item.menu()) {
            if (entry.text == text) return entry;
        }
        // This marks the test as failed without leaving the function, so a reference still has to
        // be returned. The first entry serves, which needs a menu that is not empty.
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return item.menu().front();
    }

    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    MemoryPreferencesStore telemetryStore;
    TelemetryService telemetry{
        telemetryStore, scheduler, scheduler,
        BundleInfo::fromMap({{TelemetryConfig::endpointKey, QStringLiteral("http://127.0.0.1:9")}})};
    AppState appState{store, scheduler, clipboard, loginItems, &telemetry, englishUs};
    NoToasts toasts;
    ClipboardMonitor monitor{clipboard, scheduler, toasts};
    int copies = 0;
    MemoryStatusItem item;
    MemoryPopoverPanelFactory panels;
    FakeWindowPresenter presenter;
    // Declared last, so it is destroyed first, while the model, item, panels and presenter it
    // refers to still exist.
    std::unique_ptr<StatusBarController> controller;
};

// The popover's states under clicks

TEST_F(StatusBarControllerTest, LeftClicksOpenAndCloseWithTheLockOuts) {
    make();
    EXPECT_TRUE(item.isVisible());

    left();  // Closed -> Opening
    ASSERT_TRUE(popoverShown());
    EXPECT_EQ(panels.made(), 1);
    EXPECT_TRUE(controller->statusItemClicksBlocked());
    EXPECT_EQ(trackedEvents().count(QStringLiteral("menu_popover_opened")), 1);

    advance(0.35);
    left();  // still inside the 0.36 s lock-out
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(closeRequests(), 0);

    advance(0.02);
    EXPECT_FALSE(controller->statusItemClicksBlocked());
    left();  // Open -> Closing
    EXPECT_TRUE(controller->isClosingPopover());
    EXPECT_TRUE(popoverShown()) << "the panel stays while the closing animation plays";
    EXPECT_EQ(closeRequests(), 1);

    advance(0.24);
    left();  // during the close: nothing
    EXPECT_EQ(closeRequests(), 1);
    EXPECT_EQ(panels.made(), 1);
    EXPECT_TRUE(popoverShown());

    advance(0.01);  // 0.25 s after the close began
    EXPECT_EQ(controller->popoverPanel(), nullptr);
    EXPECT_FALSE(controller->isClosingPopover());
    EXPECT_FALSE(controller->statusItemClicksBlocked()) << "the close lifts the 0.27 s lock-out early";
    // Deferred deletion waits for an event loop, which does not run here, so the pending deletion
    // is delivered by hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panels.last(), nullptr) << "the removed panel is deleted";

    left();  // at once again
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(panels.made(), 2);
    // The close began 0.25 s before the reopening and its lock-out ends after 0.27 s, so its timer
    // falls due 0.02 s into this step. The new lock-out runs for 0.36 s and has to outlast it.
    advance(0.05);  // the closing lock-out's timer falls due here and must not lift the new one
    EXPECT_TRUE(controller->statusItemClicksBlocked());
    EXPECT_EQ(trackedEvents().count(QStringLiteral("menu_popover_opened")), 2);
}

TEST_F(StatusBarControllerTest, FastDoubleClickOpensOnce) {
    make();
    left();
    // 0.12 s is inside the lock-out, so the second click is dropped and not kept for later: a
    // second on, the popover is open with no close asked for.
    advance(0.12);
    left();
    advance(1.0);
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(panels.made(), 1);
    EXPECT_EQ(closeRequests(), 0);
}

TEST_F(StatusBarControllerTest, RightClickClosesAtOnceAndShowsTheMenu) {
    make();
    left();
    advance(0.1);  // even during the lock-out
    right();
    EXPECT_EQ(controller->popoverPanel(), nullptr);
    EXPECT_EQ(closeRequests(), 0) << "no closing animation";
    EXPECT_EQ(item.menusShown(), 1);
    // Just 0.1 of the 0.36 s have passed, so the right click has to lift the lock-out itself;
    // otherwise the left click below would be ignored.
    EXPECT_FALSE(controller->statusItemClicksBlocked());
    left();
    EXPECT_TRUE(popoverShown());

    // And during an animated close.
    advance(0.5);
    left();
    ASSERT_TRUE(controller->isClosingPopover());
    advance(0.1);
    right();
    EXPECT_EQ(controller->popoverPanel(), nullptr);
    EXPECT_FALSE(controller->isClosingPopover());
    EXPECT_EQ(item.menusShown(), 2);
    advance(1.0);  // the close's timer finds its panel gone
    EXPECT_EQ(closeRequests(), 1);
    left();
    EXPECT_TRUE(popoverShown());
}

TEST_F(StatusBarControllerTest, PressElsewhereClosesWithTheAnimation) {
    make();
    left();
    advance(0.5);
    MemoryPopoverPanel* shown = panel();
    shown->pressElsewhere();
    EXPECT_TRUE(controller->isClosingPopover());
    EXPECT_EQ(closeRequests(), 1);
    shown->pressElsewhere();  // one close at a time
    EXPECT_EQ(closeRequests(), 1);
    advance(0.25);
    EXPECT_EQ(controller->popoverPanel(), nullptr);

    // The popover's own history button: an animated close, then the window on the history tab.
    left();
    advance(0.5);
    controller->openHistoryFromPopover();
    EXPECT_EQ(closeRequests(), 2);
    // The window is asked for at once, while the popover is still playing its close, and not after
    // the 0.25 s.
    EXPECT_EQ(presenter.tabs, QList<AppTab>{AppTab::history});
    advance(0.25);
    EXPECT_EQ(controller->popoverPanel(), nullptr);
}

// Size and place

TEST_F(StatusBarControllerTest, OpensUnderTheItemAndGrowsDownwardsWithAResult) {
    make();
    EXPECT_EQ(controller->popoverContentSize(), QSize(306, 386));
    left();
    const QRect opened = panel()->frame();
    EXPECT_EQ(opened, popover_geometry::openingFrame(item.geometry(), screenArea(), QSize(306, 386)));
    EXPECT_EQ(opened.top(), item.geometry().bottom() + 1 + 8);

    copyTrackedLink();
    EXPECT_EQ(controller->popoverContentSize(), QSize(306, 536));
    advance(ClipboardMonitor::noticeDelay.count());  // the cleaning is answered a moment later
    const QRect grown = panel()->frame();
    EXPECT_EQ(grown.size(), QSize(306, 536));
    EXPECT_EQ(grown.top(), opened.top());
    EXPECT_EQ(grown.center().x(), opened.center().x());

    // A popover opened with a result is tall at once; during a close it keeps its size.
    advance(0.5);
    right();
    left();
    EXPECT_EQ(panel()->frame().height(), 536);
    advance(0.5);
    left();
    const QRect closing = panel()->frame();
    copyTrackedLink();
    advance(ClipboardMonitor::noticeDelay.count());
    EXPECT_EQ(panel()->frame(), closing);
}

// An error line makes the open popover taller by its room, downwards; when
// it goes, the popover is as before.
TEST_F(StatusBarControllerTest, AnErrorLineGrowsTheOpenPopoverByItsRoom) {
    make();
    copyTrackedLink();
    advance(ClipboardMonitor::noticeDelay.count());
    left();
    const QRect opened = panel()->frame();
    ASSERT_EQ(opened.height(), 536);

    appState.setStoreWriteFailure(QStringLiteral("/ro"));
    EXPECT_EQ(controller->popoverContentSize(), QSize(306, 536 + 10 + 12));
    EXPECT_EQ(panel()->frame().size(), QSize(306, 558));
    EXPECT_EQ(panel()->frame().top(), opened.top());
    appState.setStoreWriteFailure(std::nullopt);
    EXPECT_EQ(panel()->frame(), opened);
}

// One call of openingFrame() with its result. An empty item rectangle stands for an unknown tray
// position, for which the pointer, if there is one, takes its place.
struct FrameCase {
    const char* name;
    QRect item;
    QRect area;
    QSize size;
    std::optional<QPoint> pointer;
    QRect expected;
};

TEST(PopoverGeometry, OpeningFrames) {
    const QRect screen(0, 26, 1920, 1054);  // under a 26 px panel at the top
    const QSize size(306, 386);
    const FrameCase cases[] = {
        {"centred 8 below the item", {900, 0, 24, 26}, screen, size, {}, {759, 34, 306, 386}},
        {"right edge: 8 from the area's right edge", {1890, 0, 24, 26}, screen, size, {}, {1606, 34, 306, 386}},
        {"left edge: 8 from the area's left edge", {0, 0, 24, 26}, screen, size, {}, {8, 34, 306, 386}},
        {"too narrow: the right bound wins", {100, 0, 24, 26}, {0, 26, 300, 1054}, size, {}, {-14, 34, 306, 386}},
        {"too low: 8 from the bottom edge",
         {900, 0, 24, 26},
         {0, 26, 1920, 400},
         size,
         {},
         {759, 26 + 400 - 8 - 386, 306, 386}},
        {"tray at the bottom: above the item",
         {1500, 1040, 24, 28},
         {0, 0, 1920, 1080},
         size,
         {},
         {1359, 1040 - 8 - 386, 306, 386}},
        {"tray on a bottom panel: 8 inside the area",
         {1500, 1052, 24, 28},
         {0, 0, 1920, 1050},
         size,
         {},
         {1359, 1050 - 8 - 386, 306, 386}},
        {"tall popover above the item: 8 from the top",
         {1800, 452, 24, 28},
         {0, 0, 1920, 450},
         QSize(306, 536),
         {},
         {1606, 8, 306, 536}},
        {"no item geometry: at the pointer", {}, screen, size, QPoint(1000, 200), {847, 209, 306, 386}},
        // A StatusNotifierItem host says nothing of the item: the pointer is on the panel, outside the area.
        {"pointer on a top panel: 8 below the panel", {}, screen, size, QPoint(1000, 10), {847, 26 + 8, 306, 386}},
        {"pointer on a bottom panel: 8 above the panel",
         {},
         {0, 0, 1920, 1050},
         size,
         QPoint(1000, 1060),
         {847, 1050 - 8 - 386, 306, 386}},
        {"nothing known: the middle of the top edge", {}, screen, size, {}, {807, 26 + 1 + 8, 306, 386}},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(popover_geometry::openingFrame(c.item, c.area, c.size, c.pointer), c.expected) << c.name;
    }
}

TEST(PopoverGeometry, UsableAreaIsTheWorkAreaOnThatScreen) {
    const QRect available(0, 0, 1280, 800);
    // No window manager's work area: the screen's available geometry.
    EXPECT_EQ(popover_geometry::usableArea(std::nullopt, {0, 0, 1280, 800}, 1, available), available);
    // A 26 px strut at the top and one of 30 at the bottom.
    EXPECT_EQ(popover_geometry::usableArea(QRect(0, 26, 1280, 744), {0, 0, 1280, 800}, 1, available),
              QRect(0, 26, 1280, 744));
    // Two monitors side by side: the work area spans both; each screen gets its part.
    EXPECT_EQ(popover_geometry::usableArea(QRect(0, 26, 2560, 774), {1280, 0, 1280, 800}, 1, available),
              QRect(1280, 26, 1280, 774));
    // Scaled twice: physical pixels become Qt's, from the screen's origin.
    EXPECT_EQ(popover_geometry::usableArea(QRect(0, 52, 2560, 1548), {0, 0, 1280, 800}, 2, available),
              QRect(0, 26, 1280, 774));
    // A work area off this screen says nothing about it.
    EXPECT_EQ(popover_geometry::usableArea(QRect(0, 0, 1280, 800), {1280, 0, 1280, 800}, 1, available), available);
}

TEST(PopoverGeometry, ResizeKeepsTheMiddleAndTheEdgeAtTheItem) {
    EXPECT_EQ(popover_geometry::resizedFrame({759, 34, 306, 386}, {306, 536}, false), QRect(759, 34, 306, 536));
    EXPECT_EQ(popover_geometry::resizedFrame({759, 34, 306, 536}, {306, 386}, false), QRect(759, 34, 306, 386));
    // The last argument says the popover is above the item, so the bottom edge stays: 658 + 386 =
    // 1044, and 1044 - 536 = 508 is the new top. With false the top stays at 34.
    EXPECT_EQ(popover_geometry::resizedFrame({1659, 658, 306, 386}, {306, 536}, true), QRect(1659, 508, 306, 536));
}

// Icon and tooltip

TEST_F(StatusBarControllerTest, IconOpacityFollowsPauseAndPulsesAfterACleaning) {
    make();
    EXPECT_FALSE(item.image().isNull());
    EXPECT_TRUE(item.isTemplate());
    EXPECT_DOUBLE_EQ(item.opacity(), 1.0);

    copyTrackedLink();
    EXPECT_DOUBLE_EQ(item.opacity(), 1.0) << "the pulse waits until the copying program had its answer";
    advance(ClipboardMonitor::noticeDelay.count());
    EXPECT_DOUBLE_EQ(item.opacity(), 0.45);
    advance(0.15);
    EXPECT_DOUBLE_EQ(item.opacity(), 0.45);
    advance(0.01);
    EXPECT_DOUBLE_EQ(item.opacity(), 1.0);

    copyTrackedLink();  // paused while the cleaning is on its way to the screen
    appState.setAutoCleanEnabled(false);
    EXPECT_DOUBLE_EQ(item.opacity(), 0.38);
    advance(ClipboardMonitor::noticeDelay.count());
    EXPECT_DOUBLE_EQ(item.opacity(), 0.22);
    advance(0.16);
    EXPECT_DOUBLE_EQ(item.opacity(), 0.38);
}

// The tray has no opacity of its own: the icon's pixels carry it.
TEST(StatusItemImage, DrawnAtTheOpacity) {
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(QColor(255, 255, 255, 255));
    icon.setPixelColor(0, 0, QColor(255, 255, 255, 0));
    for (const double opacity : {0.38, 0.45, 0.22}) {
        const QImage drawn = QtStatusItem::imageAtOpacity(icon, opacity);
        EXPECT_EQ(drawn.size(), icon.size());
        // Alpha is a whole number in the image, so 255 * 0.38 = 96.9 cannot be met exactly; the
        // tolerance of 2 leaves room for rounding.
        EXPECT_NEAR(drawn.pixelColor(2, 2).alpha(), 255 * opacity, 2.0) << opacity;
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0) << "transparent stays transparent";
    }
}

namespace {

// The tray's picture at `size` (as a tray of that height asks for it) on a panel of `panel`.
QImage onPanel(const QIcon& icon, int size, QColor panel) {
    QImage shown(size, size, QImage::Format_RGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    icon.paint(&painter, QRect(0, 0, size, size));
    painter.end();
    return shown;
}

// Of the pixels the icon covers, the share that stand out from the panel at a contrast of 3 or more.
double shareStandingOut(const QImage& shown, QColor panel) {
    int covered = 0, standing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel == panel) continue;
            ++covered;
            if (orvane::tests::contrastRatio(pixel, panel) >= 3) ++standing;
        }
    }
    return covered ? double(standing) / covered : 0;
}

const QColor lightPanel(0xe8, 0xe8, 0xec), darkPanel(0x2b, 0x2b, 0x30);

}  // namespace

// The tray's sizes are drawn from the variants of those sizes, each with its
// own one-pixel outline: at 22 and 24 the outline is a whole pixel, dark and
// sharp, not half a pixel of a larger picture scaled down.
TEST(StatusItemImage, TraySizesHaveASharpOutlineOfTheirOwn) {
    const QIcon mask = AppAssets::icon(AppAssets::menuBarTemplateName);
    for (const int size : {22, 24}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(mask.availableSizes().contains(QSize(size, size)));
        const QImage drawn = QtStatusItem::iconForTray(mask, true, 1.0).pixmap(size, size).toImage();
        ASSERT_EQ(drawn.size(), QSize(size, size));
        // Pixels of the outline at (nearly) its full strength.
        const auto sharpOutline = [](const QImage& image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() >= 200 && qGray(pixel.rgb()) < 60) ++count;
                }
            return count;
        };
        const QImage scaledDown = QtStatusItem::imageForTray(AppAssets::image(AppAssets::menuBarTemplateName))
                                      .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        std::printf("%d px: %d sharp outline pixels drawn at the size, %d from the large picture scaled down\n", size,
                    sharpOutline(drawn), sharpOutline(scaledDown));
        EXPECT_GT(sharpOutline(drawn), 2 * sharpOutline(scaledDown));
        EXPECT_GE(sharpOutline(drawn), 40);
    }
}

// Active, paused and the pulse's dips stand out on a light and a dark panel:
// a fifth and more of what the icon covers is at a contrast of 3 or more.
TEST(StatusItemImage, EveryStateStandsOutOnLightAndDarkPanels) {
    const QIcon mask = AppAssets::icon(AppAssets::menuBarTemplateName);
    for (const double opacity : {StatusBarController::activeOpacity, StatusBarController::activePulseOpacity,
                                 StatusBarController::pausedOpacity, StatusBarController::pausedPulseOpacity}) {
        for (const QColor panel : {lightPanel, darkPanel}) {
            const double share =
                shareStandingOut(onPanel(QtStatusItem::iconForTray(mask, true, opacity), 22, panel), panel);
            std::printf("opacity %.2f on %s: %.0f %% of the icon at contrast 3 or more\n", opacity,
                        qPrintable(panel.name()), 100 * share);
            EXPECT_GE(share, 0.2) << "opacity " << opacity << " on " << panel.name().toStdString();
        }
    }
}

TEST_F(StatusBarControllerTest, RestoreNotificationShowsTheItemWithAPulse) {
    make();
    item.setVisible(false);
    OrvaneNotifications::postRestoreMenuBarIcon();
    EXPECT_TRUE(item.isVisible());
    EXPECT_DOUBLE_EQ(item.opacity(), 0.45);
    advance(0.16);
    EXPECT_DOUBLE_EQ(item.opacity(), 1.0);
}

TEST_F(StatusBarControllerTest, TooltipsInBothLanguages) {
    make();
    for (int i = 0; i < 12; ++i) copyTrackedLink();
    advance(ClipboardMonitor::noticeDelay.count());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Orvane \u00B7 Active \u00B7 12 links cleaned"));
    copyTrackedLink();
    advance(ClipboardMonitor::noticeDelay.count());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Orvane \u00B7 Active \u00B7 13 links cleaned"));
    appState.setLanguage(AppLanguage::german);
    appState.setAutoCleanEnabled(false);
    EXPECT_EQ(item.toolTip(), QStringLiteral("Orvane \u00B7 Pausiert \u00B7 13 links bereinigt"));
}

// The state is set before make(), so the tooltip has to be right from construction on, with no
// change signal to prompt it.
TEST_F(StatusBarControllerTest, GermanTooltipWithNoCleanings) {
    appState.setLanguage(AppLanguage::german);
    appState.setAutoCleanEnabled(false);
    make();
    EXPECT_EQ(item.toolTip(), QStringLiteral("Orvane \u00B7 Pausiert \u00B7 0 links bereinigt"));
}

// Menu

// Set before any click: some tray hosts read the menu without announcing it.
TEST_F(StatusBarControllerTest, MenuEntriesInBothLanguagesWithAndWithoutUpdater) {
    FakeUpdates updates;
    struct Case {
        AppLanguage language;
        bool updater;
        bool cleaning;
        QStringList texts;
    };
    const Case cases[] = {
        {AppLanguage::english,
         false,
         true,
         {"Pause Cleaning", "Start at Login", "", "History", "Settings", "", "Quit Orvane"}},
        {AppLanguage::english,
         true,
         false,
         {"Resume Cleaning", "Start at Login", "", "History", "Settings", "Check for Updates...", "", "Quit Orvane"}},
        {AppLanguage::german,
         true,
         true,
         {"Bereinigung pausieren", "Beim Login starten", "", "Verlauf", "Einstellungen", "Nach Updates suchen...", "",
          "Orvane beenden"}},
        {AppLanguage::german,
         false,
         false,
         {"Bereinigung fortsetzen", "Beim Login starten", "", "Verlauf", "Einstellungen", "", "Orvane beenden"}},
    };
    for (const Case& c : cases) {
        appState.setLanguage(c.language);
        appState.setAutoCleanEnabled(c.cleaning);
        make(c.updater ? &updates : nullptr);
        EXPECT_EQ(menuTexts(), c.texts) << int(c.language) << c.updater;
        EXPECT_EQ(item.menusShown(), 0);
    }
}

// However the state changes (the menu, the settings window, a second
// language), the menu in the tray already says so, without a click.
TEST_F(StatusBarControllerTest, MenuTextsAndCheckFollowTheState) {
    make();
    const auto pause = [this] { return menuTexts().value(0); };
    const auto loginChecked = [this] { return item.menu().value(1).checked; };
    EXPECT_EQ(pause(), QStringLiteral("Pause Cleaning"));
    EXPECT_FALSE(loginChecked());

    appState.setAutoCleanEnabled(false);
    EXPECT_EQ(pause(), QStringLiteral("Resume Cleaning"));
    appState.setLaunchAtLoginEnabled(true);
    EXPECT_TRUE(loginChecked());

    appState.setLanguage(AppLanguage::german);
    EXPECT_EQ(menuTexts(), (QStringList{"Bereinigung fortsetzen", "Beim Login starten", "", "Verlauf", "Einstellungen",
                                        "", "Orvane beenden"}));
    EXPECT_TRUE(loginChecked());
    appState.setAutoCleanEnabled(true);
    EXPECT_EQ(pause(), QStringLiteral("Bereinigung pausieren"));
    appState.setLaunchAtLoginEnabled(false);
    EXPECT_FALSE(loginChecked());
    appState.setLanguage(AppLanguage::english);
    EXPECT_EQ(pause(), QStringLiteral("Pause Cleaning"));

    // A cleaning changes nothing in the menu.
    const int set = item.menusSet();
    copyTrackedLink();
    advance(1.0);
    EXPECT_EQ(item.menusSet(), set);
    EXPECT_EQ(item.menusShown(), 0);
}

TEST_F(StatusBarControllerTest, MenuActions) {
    FakeUpdates updates;
    make(&updates);
    EXPECT_FALSE(menuEntry("Start at Login").checked);
    EXPECT_TRUE(menuEntry("Start at Login").checkable);
    menuEntry("Start at Login").action();
    EXPECT_TRUE(appState.launchAtLoginEnabled());
    menuEntry("Pause Cleaning").action();
    EXPECT_FALSE(appState.autoCleanEnabled());
    EXPECT_DOUBLE_EQ(item.opacity(), 0.38);

    EXPECT_TRUE(menuEntry("Start at Login").checked);
    menuEntry("Resume Cleaning").action();
    EXPECT_TRUE(appState.autoCleanEnabled());
    menuEntry("History").action();
    menuEntry("Settings").action();
    EXPECT_EQ(presenter.tabs, (QList<AppTab>{AppTab::history, AppTab::general}));
    menuEntry("Check for Updates...").action();
    EXPECT_EQ(updates.checks, 1);

    int quits = 0;
    QObject::connect(controller.get(), &StatusBarController::quitRequested, [&quits] { ++quits; });
    menuEntry("Quit Orvane").action();
    EXPECT_EQ(quits, 1);

    // An entry of a menu that outlives its controller does nothing.
    const auto pause = menuEntry("Pause Cleaning").action;
    controller.reset();
    pause();
    EXPECT_TRUE(appState.autoCleanEnabled());
}

}  // namespace
