// The toast under a real window manager (openbox), in front of a focused
// full-screen application: above it, on every desktop, in no window list, and
// never taking the focus, also when its window comes back for a later card.
#include "Desktop.h"

namespace {

// The colour of the helper's full-screen window (#e07020).
bool isFullScreenColour(const QColor& colour) {
    return qAbs(colour.red() - 0xe0) < 12 && qAbs(colour.green() - 0x70) < 12 && qAbs(colour.blue() - 0x20) < 12;
}

bool isButtonBlue(const QColor& colour) { return colour.blue() > 180 && colour.red() < 90 && colour.green() < 170; }

class WindowManager : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Openbox alone: the full-screen window below takes the backdrop's place.
        const QString missing = missingWindowManagerTool();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup installs it)";
        start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(eventually([&] {
            return run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains("Openbox");
        })) << "openbox did not take over the display";

        // Ask first: the warning stays six seconds and has a button.
        writePreferences({{"askBeforeCleaningEnabled", tagged("bool", true)}});
        fullScreen = &start(helperPath, {QStringLiteral("fullscreen")});
        ASSERT_TRUE(fullScreen->waitFor("active")) << fullScreen->output.toStdString();
        const qsizetype at = fullScreen->output.indexOf("window ");
        fullScreenId = fullScreen->output.mid(at + 7).split('\n').value(0).trimmed().toULongLong();
        ASSERT_NE(fullScreenId, 0u);
        // Covering the screen, the tray included.
        ASSERT_TRUE(waitForColourRegion(QRect(0, 0, 1280, 40), isFullScreenColour, 1280 * 40))
            << "the full-screen window does not cover the screen";
        startApp();
    }

    // The warning's button, once it is seen: the one clearly blue region of
    // the text column (right of the padding, the icon and the gap), below the
    // title and the link.
    std::optional<QPoint> waitForButton(const WindowFrame& warning) {
        const QRect column(warning.x + 15 + 52 + 13, warning.y + 56, warning.width - 15 - 52 - 13, warning.height - 56);
        return waitForColourRegion(column, isButtonBlue, 300);
    }

    // A property of a window as xprop prints it.
    QByteArray property(qulonglong id, const char* name) {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QString::fromLatin1(name)});
    }
    QByteArray rootProperty(const char* name) {
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
    }

    // The child of the root window that holds `id` (its frame, for a managed window).
    qulonglong topLevel(qulonglong id) {
        for (int depth = 0; depth < 8; ++depth) {
            const QByteArray info = run(QStringLiteral("xwininfo"),
                                        {QStringLiteral("-children"), QStringLiteral("-id"), QString::number(id)});
            const qsizetype at = info.indexOf("Parent window id: ");
            if (at < 0) return 0;
            const QByteArray line = info.mid(at).split('\n').value(0);
            if (line.contains("(the root window)")) return id;
            id = line.mid(18).split(' ').value(0).toULongLong(nullptr, 16);
        }
        return 0;
    }

    // Whether `upper` is stacked above `lower`: xwininfo lists the root's
    // children from the top down.
    bool stackedAbove(qulonglong upper, qulonglong lower) {
        const QList<QByteArray> lines =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}).split('\n');
        QList<qulonglong> fromTop;
        bool children = false;
        for (const QByteArray& line : lines) {
            const QByteArray text = line.trimmed();
            if (text.endsWith("children:"))
                children = true;
            else if (children && text.startsWith("0x"))
                fromTop << text.split(' ').value(0).toULongLong(nullptr, 16);
        }
        const qsizetype above = fromTop.indexOf(topLevel(upper)), below = fromTop.indexOf(topLevel(lower));
        return above >= 0 && below >= 0 && above < below;
    }

    bool viewable(qulonglong id) {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)}).contains("IsViewable");
    }

    // The window manager's active window and the X input focus.
    bool fullScreenHasTheFocus() {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong() ==
                   fullScreenId &&
               run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong() ==
                   fullScreenId;
    }

    // What a notification on X11 carries, whether a window manager reads it or not.
    void expectNotificationHints(qulonglong id) {
        const QByteArray type = property(id, "_NET_WM_WINDOW_TYPE");
        EXPECT_TRUE(type.contains("= _NET_WM_WINDOW_TYPE_NOTIFICATION")) << type.toStdString();
        const QByteArray state = property(id, "_NET_WM_STATE");
        for (const char* wanted :
             {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_TRUE(state.contains(wanted)) << wanted << " missing: " << state.toStdString();
        const QByteArray desktop = property(id, "_NET_WM_DESKTOP");
        EXPECT_TRUE(desktop.contains("= 4294967295")) << "not on all desktops: " << desktop.toStdString();
        const QByteArray hints = property(id, "WM_HINTS");
        EXPECT_TRUE(hints.contains("input focus: False")) << hints.toStdString();
    }

    // In no window list: not among the window manager's clients, not in wmctrl's list.
    void expectInNoWindowList(qulonglong id) {
        const QByteArray clients = rootProperty("_NET_CLIENT_LIST");
        EXPECT_FALSE(clients.contains(QByteArray("0x") + QByteArray::number(id, 16) + ',') ||
                     clients.endsWith(QByteArray("0x") + QByteArray::number(id, 16) + '\n'))
            << clients.toStdString();
        const QByteArray list = run(QStringLiteral("wmctrl"), {QStringLiteral("-l")});
        EXPECT_FALSE(list.contains("Orvane")) << list.toStdString();
    }

    Program* fullScreen = nullptr;
    qulonglong fullScreenId = 0;
};

TEST_F(WindowManager, WarningIsAboveAFocusedFullScreenApplicationAndLeavesItTheFocus) {
    const QImage background = grab();
    copy(trackedLink);
    const std::optional<WindowFrame> warning = waitForWindow(342, 118);
    ASSERT_TRUE(warning) << "no warning";
    EXPECT_TRUE(stackedAbove(warning->id, fullScreenId)) << "the warning is stacked below the full-screen window";
    expectNotificationHints(warning->id);
    expectInNoWindowList(warning->id);
    EXPECT_TRUE(fullScreenHasTheFocus());
    ASSERT_TRUE(waitUntilDrawn(*warning, background)) << "the warning is not seen over the full-screen window";
    screenshot(QStringLiteral("window-manager-warning-over-full-screen"));

    // The button cleans; the notice that follows is above too, and the
    // full-screen application keeps the focus throughout.
    const std::optional<QPoint> button = waitForButton(*warning);
    ASSERT_TRUE(button) << "no button on the warning";
    click(button->x(), button->y());
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    const std::optional<WindowFrame> notice = waitForWindow(342, 86);
    ASSERT_TRUE(notice) << "no notice after the click";
    EXPECT_TRUE(stackedAbove(notice->id, fullScreenId));
    expectInNoWindowList(notice->id);
    EXPECT_TRUE(fullScreenHasTheFocus());
    fullScreen->collect();
    EXPECT_FALSE(fullScreen->output.contains("inactive")) << "the full-screen window lost the focus";
}

TEST_F(WindowManager, ToastIsOnEveryDesktopAlsoWhenItsWindowComesBack) {
    copy(trackedLink);
    std::optional<WindowFrame> warning = waitForWindow(342, 118);
    ASSERT_TRUE(warning) << "no warning";

    // To the second desktop: openbox hides the full-screen window, the warning stays.
    run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("1")});
    ASSERT_TRUE(eventually([&] { return rootProperty("_NET_CURRENT_DESKTOP").contains("= 1"); }));
    ASSERT_TRUE(eventually([&] { return !viewable(fullScreenId); })) << "the full-screen window stayed on screen";
    EXPECT_TRUE(viewable(warning->id)) << "the warning went with the first desktop";
    const std::optional<QPoint> button = waitForButton(*warning);
    ASSERT_TRUE(button) << "the warning is not seen on the second desktop";
    screenshot(QStringLiteral("window-manager-warning-on-second-desktop"));

    // Taken off screen by its button, then back in the same window for the
    // next copy: it carries its hints again and is seen on this desktop.
    click(button->x(), button->y());
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    ASSERT_TRUE(eventually([&] { return !viewable(warning->id); })) << "the warning stayed after its button";
    copy(trackedLink);
    const std::optional<WindowFrame> again = waitForWindow(342, 118);
    ASSERT_TRUE(again) << "no second warning";
    EXPECT_EQ(again->id, warning->id) << "the warning's window is reused";
    expectNotificationHints(again->id);
    expectInNoWindowList(again->id);
    EXPECT_TRUE(waitForButton(*again)) << "the second warning is not seen";

    // Back to the first desktop: the full-screen window returns with the
    // focus, and the warning is above it.
    run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("0")});
    ASSERT_TRUE(eventually([&] { return viewable(fullScreenId) && fullScreenHasTheFocus(); }))
        << "the full-screen window did not come back with the focus";
    EXPECT_TRUE(viewable(again->id));
    EXPECT_TRUE(stackedAbove(again->id, fullScreenId));
}

}  // namespace
