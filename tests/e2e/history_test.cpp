// The history in the settings window of the real application, under a real
// window manager (openbox): a copy cleaned while the History tab is open
// shows as a card there; a card's "Restore Original" and "Copy Clean Link"
// put their texts on the clipboard, and the restored original is left as it
// is; "Clear History" empties the list and the stored history but keeps the
// counters; the popover's History button opens the window on that tab.
#include "Desktop.h"

namespace {

constexpr int windowWidth = 660, windowHeight = 640;
// Below the tab bar and the tab's header, inside the paddings: where the
// empty state or the cards are, in window coordinates.
const QRect listArea(24, 170, windowWidth - 48, windowHeight - 170 - 24);

// A card differs from the window's plain background by little more than its
// texts: a few per cent of the list area. Redrawn times and hover stay far below.
constexpr double changedList = 0.012, sameList = 0.004;

const QString secondLink =
    QStringLiteral("https://news.example.net/story/7?utm_campaign=spring&utm_medium=social&gclid=Cj0KCQ");
const QString secondCleaned = QStringLiteral("https://news.example.net/story/7");

class History : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startOpenbox();
        if (IsSkipped() || HasFatalFailure()) return;
        startApp();
        if (HasFatalFailure()) return;
        icon = waitForTrayIcon();
        ASSERT_TRUE(icon) << "no tray icon";
    }

    QPoint iconCentre() const { return {icon->x + icon->width / 2, icon->y + icon->height / 2}; }

    // The settings window, active, with the corner of its content on the screen.
    std::optional<WindowFrame> waitForSettings() {
        std::optional<WindowFrame> window = waitForWindow(windowWidth, windowHeight);
        if (!window) return std::nullopt;
        placeContent(*window);
        EXPECT_TRUE(eventually([&] { return isActiveWindow(window->id); })) << "the settings window is not active";
        return window;
    }
    static QRect onScreen(const WindowFrame& window) { return {window.x, window.y, window.width, window.height}; }

    // Whether the window's list area has come to differ from `before` over
    // more than `share` of it (`more`), or to match it but for less (not `more`).
    bool listAreaBecomes(const WindowFrame& window, const QImage& before, bool more, double share) {
        double last = -1;
        const bool reached = eventually(
            [&] {
                const QImage now = grab(onScreen(window));
                if (now.size() != before.size()) return false;
                last = changedShare(now.copy(listArea), before, listArea);
                return more ? last > share : last < share;
            },
            patienceMs, lookIntervalMs);
        if (!reached) std::printf("the list area differs by %.4f\n", last);
        return reached;
    }

    // Moves the keyboard focus on with one Tab and finds where it went by the
    // focus frame drawn there: the box of what changed below the tab bar,
    // outside the control it left (`left`, whose frame went away). In window
    // coordinates.
    std::optional<QRect> tabOnce(const WindowFrame& window, const QRect& left = {}) {
        const QImage before = steadyPictureOf(onScreen(window));
        pressKeys(QStringLiteral("Tab"));
        const QImage after = steadyPictureOf(onScreen(window));
        const QRect box =
            differingBox(before, after, QRect(0, 60, window.width, window.height - 60), left.adjusted(-4, -4, 4, 4));
        if (box.isEmpty()) return std::nullopt;
        return box;
    }

    std::optional<WindowFrame> icon;
};

// One run through the History tab, opened from the tray menu while the
// history is empty: a cleaning comes in as a card, its two buttons are used,
// a second cleaning comes in on top, then the list is cleared.
TEST_F(History, TheOpenTabShowsCleaningsRestoresCopiesAndClears) {
    const std::optional<WindowFrame> menu = openTrayMenu(*icon);
    ASSERT_TRUE(menu) << "no menu";
    // From the bottom: "Quit Orvane", "Settings", "History".
    pressKeys(QStringLiteral("Up Up Up Return"));
    ASSERT_TRUE(eventually([&] { return !visibleWindow([&](const WindowFrame& f) { return f.id == menu->id; }); }))
        << "the menu stays";
    const std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    const QImage empty = steadyPictureOf(onScreen(*window));
    screenshot(QStringLiteral("history-empty-openbox"));

    // A copy while the tab is open: cleaned, stored, and the empty state
    // gives way to a card.
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    EXPECT_EQ(preferencesAfter(1).history().size(), 1);
    EXPECT_TRUE(listAreaBecomes(*window, empty, true, changedList)) << "no card in place of the empty state";

    // From the tab bar the keyboard goes to "Clear History" in the header,
    // then to the card's "Restore Original" below it.
    const std::optional<QRect> clear = tabOnce(*window);
    ASSERT_TRUE(clear) << "no focus frame on \"Clear History\"";
    EXPECT_LT(clear->bottom(), listArea.top()) << "not in the header";
    EXPECT_GT(clear->center().x(), windowWidth / 2) << "not at the header's far side";
    const std::optional<QRect> restore = tabOnce(*window, *clear);
    ASSERT_TRUE(restore) << "no focus frame on \"Restore Original\"";
    EXPECT_GT(restore->top(), clear->bottom());
    EXPECT_LT(restore->center().x(), windowWidth / 2);

    // The original back on the clipboard, and left there: the monitor looks
    // at every change at once and every 0.22 s, so a second and more without
    // a cleaning means none is coming.
    pressKeys(QStringLiteral("space"));
    ASSERT_TRUE(waitForClipboard(trackedLink)) << clipboardText().toStdString();
    EXPECT_TRUE(holdsFor(
        1200, [&] { return clipboardText(2000) == trackedLink; }, 100))
        << "the restored original was cleaned again: " << clipboardText().toStdString();
    EXPECT_EQ(preferences().integer("totalCleaned"), 1);
    EXPECT_EQ(preferences().history().size(), 1);

    // The next control is "Copy Clean Link", beside it.
    const std::optional<QRect> copyButton = tabOnce(*window, *restore);
    ASSERT_TRUE(copyButton) << "no focus frame on \"Copy Clean Link\"";
    EXPECT_LE(qAbs(copyButton->center().y() - restore->center().y()), 6);
    EXPECT_GT(copyButton->left(), restore->right());
    pressKeys(QStringLiteral("space"));
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    const QImage oneCard = steadyPictureOf(onScreen(*window));

    // The next copy by another program is cleaned and counted once more (the
    // restore was not), and comes in as a second card.
    copy(secondLink);
    ASSERT_TRUE(waitForClipboard(secondCleaned)) << clipboardText().toStdString();
    const Preferences beforeClear = preferencesAfter(2);
    ASSERT_EQ(beforeClear.integer("totalCleaned"), 2);
    ASSERT_EQ(beforeClear.history().size(), 2);
    EXPECT_EQ(beforeClear.history().at(0).toObject().value("originalText").toString(), secondLink);
    EXPECT_TRUE(listAreaBecomes(*window, oneCard, true, changedList)) << "the list did not take the second card";
    steadyPictureOf(onScreen(*window));
    screenshot(QStringLiteral("history-two-cards-openbox"));

    // "Clear History", clicked where its focus frame was: the empty state
    // again, the stored history gone, the counters as they were.
    const QPoint clearCentre = QPoint(window->x, window->y) + clear->center();
    click(clearCentre.x(), clearCentre.y());
    EXPECT_TRUE(eventually([&] { return !preferences().values.contains("historyEntries"); }))
        << "the stored history stays";
    EXPECT_TRUE(listAreaBecomes(*window, empty, false, sameList)) << "no empty state after the clear";
    const Preferences cleared = preferences();
    EXPECT_EQ(cleared.integer("totalCleaned"), 2);
    EXPECT_EQ(cleared.integer("totalTrackersRemoved"), beforeClear.integer("totalTrackersRemoved"));
    EXPECT_EQ(cleared.integer("cleanedToday"), beforeClear.integer("cleanedToday"));
    EXPECT_EQ(clipboardText(), secondCleaned) << "the clear changed the clipboard";
}

// Once a cleaning exists the popover ends in a History button; it closes the
// popover and opens the settings window on the History tab.
TEST_F(History, ThePopoversHistoryButtonOpensTheHistoryTab) {
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    ASSERT_EQ(preferencesAfter(1).history().size(), 1);

    click(iconCentre().x(), iconCentre().y());
    const std::optional<WindowFrame> popover = waitForWindow(306, 536);
    ASSERT_TRUE(popover) << "no popover with the last cleaning";
    // The button: the mint band across the bottom of the panel (rows more
    // than half mint; the mint titles above it are text).
    const QRect bottom(popover->x + 12, popover->y + popover->height - 120, popover->width - 24, 120);
    const std::optional<QPoint> button = waitForColourRegion(
        bottom, [](const QColor& c) { return c.green() > 170 && c.blue() > 160 && c.red() < 150; }, 2000,
        bottom.width() / 2);
    ASSERT_TRUE(button) << "no History button";
    click(button->x(), button->y());
    EXPECT_TRUE(eventually([&] { return !visibleWindow(306, 536).has_value(); })) << "the popover stays";
    const std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    const QImage opened = steadyPictureOf(onScreen(*window));
    screenshot(QStringLiteral("history-from-popover-openbox"));

    // The History tab: General looks otherwise, and choosing History again
    // brings back the picture the window opened with.
    const int tabWidth = (windowWidth - 2 * 18) / 3;
    const auto clickTab = [&](int index) {
        click(window->x + 18 + tabWidth * index + tabWidth / 2, window->y + 18 + 10);
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("1200"), QStringLiteral("740")});
    };
    clickTab(0);
    ASSERT_TRUE(listAreaBecomes(*window, opened, true, changedList)) << "the General tab looks like the one opened";
    clickTab(2);
    EXPECT_TRUE(listAreaBecomes(*window, opened, false, sameList)) << "the window did not open on the History tab";
}

// A card's Details opens the detail sheet centred on the settings window, at
// its fixed size: a dialog the window manager offers to close, not to
// maximise or resize.
TEST_F(History, TheDetailSheetIsCentredOnTheWindowAndOnlyCloses) {
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    ASSERT_EQ(preferencesAfter(1).history().size(), 1);
    const std::optional<WindowFrame> menu = openTrayMenu(*icon);
    ASSERT_TRUE(menu) << "no menu";
    pressKeys(QStringLiteral("Up Up Up Return"));
    const std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    steadyPictureOf(onScreen(*window));

    // From the tab bar: "Clear History", "Restore Original", "Copy Clean Link", "Details".
    pressKeys(QStringLiteral("Tab Tab Tab Tab space"));
    constexpr int sheetWidth = 720, sheetHeight = 560;
    std::optional<WindowFrame> sheet = waitForWindow(sheetWidth, sheetHeight);
    ASSERT_TRUE(sheet) << "no detail sheet";
    placeContent(*sheet);
    const QPoint windowCentre(window->x + window->width / 2, window->y + window->height / 2);
    const QPoint sheetCentre(sheet->x + sheet->width / 2, sheet->y + sheet->height / 2);
    EXPECT_LE((sheetCentre - windowCentre).manhattanLength(), 4)
        << "sheet centred at " << sheetCentre.x() << "," << sheetCentre.y() << ", window at " << windowCentre.x() << ","
        << windowCentre.y();

    const QByteArray actions = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(sheet->id),
                                                             QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE")) << actions.toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_RESIZE")) << actions.toStdString();
    screenshot(QStringLiteral("history-detail-openbox"));
}

}  // namespace
