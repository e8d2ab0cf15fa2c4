// The popover under a real window manager (openbox): it takes the focus when
// it opens, a press in another application closes it and a press inside it
// does not; the tray menu, once shown and closed, leaves the left click to it.
#include "Desktop.h"

namespace {

class PopoverWithWindowManager : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startOpenbox();
        if (IsSkipped() || HasFatalFailure()) return;
        startApp();
        icon = waitForTrayIcon();
        ASSERT_TRUE(icon) << "no tray icon";
    }

    std::optional<WindowFrame> icon;
};

TEST_F(PopoverWithWindowManager, PressInAnotherApplicationClosesIt) {
    click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const std::optional<WindowFrame> popover = waitForWindow(306, 386);
    ASSERT_TRUE(popover.has_value()) << "no popover";
    ASSERT_TRUE(eventually([&] { return isActiveWindow(popover->id); })) << "the popover does not have the focus";

    // The backdrop is another program's window.
    click(200, 500);
    EXPECT_TRUE(eventually([&] { return !visibleWindow(306, 386).has_value(); })) << "the popover stays";
}

TEST_F(PopoverWithWindowManager, PressInsideKeepsItOpenAndFocused) {
    click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const std::optional<WindowFrame> popover = waitForWindow(306, 386);
    ASSERT_TRUE(popover.has_value()) << "no popover";
    ASSERT_TRUE(eventually([&] { return isActiveWindow(popover->id); })) << "the popover does not have the focus";

    // On the counters, which do nothing when pressed. A close would begin at
    // the press and be over 0.25 s later: twice that and more is watched.
    click(popover->x + popover->width / 2, popover->y + popover->height - 60);
    EXPECT_TRUE(holdsFor(800, [&] { return visibleWindow(306, 386).has_value() && isActiveWindow(popover->id); }))
        << "a press inside the popover closed it or took its focus";
}

// After the tray menu has been shown (right click) and closed (Escape), a left
// click on the icon still opens the popover, and the next one closes it.
TEST_F(PopoverWithWindowManager, LeftClicksStillToggleItAfterTheMenu) {
    const std::optional<WindowFrame> menu = openTrayMenu(*icon);
    ASSERT_TRUE(menu) << "no menu";
    pressKeys(QStringLiteral("Escape"));
    ASSERT_TRUE(eventually([&] { return !visibleWindow([&](const WindowFrame& f) { return f.id == menu->id; }); }))
        << "the menu stays after Escape";

    const QImage background = grab();
    click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const std::optional<WindowFrame> popover = waitForWindow(306, 386);
    ASSERT_TRUE(popover.has_value()) << "a left click after the menu opened no popover";
    ASSERT_TRUE(eventually([&] { return isActiveWindow(popover->id); })) << "the popover does not have the focus";
    // Clicks on the icon are ignored for 0.36 s after it opened: the panel
    // drawn and at rest for half a second, they count again.
    ASSERT_TRUE(waitUntilDrawn(*popover, background, 500)) << "the popover stays blank";

    click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    EXPECT_TRUE(eventually([&] { return !visibleWindow(306, 386).has_value(); }))
        << "a second left click did not close the popover";
}

}  // namespace
