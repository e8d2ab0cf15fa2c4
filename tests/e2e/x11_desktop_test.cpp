// The cards on X11 desktops under openbox: shaped to their rounded outline
// while no compositing manager runs and whole once one starts; the popover in
// no taskbar or pager and inside the work area that a panel's strut leaves;
// the notice on the monitor of the active window.
#include "Desktop.h"

namespace {

bool isBlack(const QColor& colour) { return colour.red() < 10 && colour.green() < 10 && colour.blue() < 10; }

bool near(const QColor& a, const QColor& b, int tolerance = 8) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Points 2 in from each corner of a window: outside a card with round corners
// (radius 24 and more) that reaches the window's sides.
QList<QPoint> cornerPoints(const WindowFrame& frame) {
    const int left = frame.x + 2, right = frame.x + frame.width - 3, top = frame.y + 2,
              bottom = frame.y + frame.height - 3;
    return {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
}

class X11Desktop : public Desktop {
protected:
    // Openbox, the app, and its icon in the tray.
    void startDesktop() {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startOpenbox();
        if (IsSkipped() || HasFatalFailure()) return;
        startApp();
        icon = waitForTrayIcon();
        ASSERT_TRUE(icon) << "no tray icon";
    }

    QByteArray property(qulonglong id, const char* name) {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QString::fromLatin1(name)});
    }
    // Whether the X server holds a bounding shape for the window.
    bool shaped(qulonglong id) {
        const QByteArray info =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"), QString::number(id)});
        return info.contains("Window shape extents");
    }

    std::optional<WindowFrame> openPopover() {
        const QImage background = grab();
        click(icon->x + icon->width / 2, icon->y + icon->height / 2);
        std::optional<WindowFrame> popover = waitForWindow(306, 386);
        if (popover && !waitUntilDrawn(*popover, background, 400)) return std::nullopt;
        return popover;
    }

    std::optional<WindowFrame> icon;
};

class WithoutCompositor : public X11Desktop {
protected:
    void SetUp() override {
        withCompositor = false;
        // The tray's strut keeps the cards below it, over the backdrop.
        trayReservesStrut = true;
        backdropTop = 28;
        startDesktop();
    }
};

TEST_F(WithoutCompositor, CardsAreCutToTheirOutlineAndWholeOnceACompositorRuns) {
    const QImage background = grab();

    const std::optional<WindowFrame> popover = openPopover();
    ASSERT_TRUE(popover) << "no popover";
    const QByteArray states = property(popover->id, "_NET_WM_STATE");
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_PAGER")) << states.toStdString();
    EXPECT_TRUE(shaped(popover->id));
    QImage shot(screenshot(QStringLiteral("x11-popover-without-compositor")));
    for (const QPoint& at : cornerPoints(*popover))
        EXPECT_TRUE(near(shot.pixelColor(at), background.pixelColor(at)))
            << "the popover's corner is " << qPrintable(shot.pixelColor(at).name()) << ", not the desktop's "
            << qPrintable(background.pixelColor(at).name());
    click(200, 600);
    ASSERT_TRUE(eventually([&] { return !visibleWindow(306, 386).has_value(); })) << "the popover stays";

    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    std::optional<WindowFrame> notice = waitForWindow(342, 86);
    ASSERT_TRUE(notice) << "no notice";
    ASSERT_TRUE(waitUntilDrawn(*notice, background, 250, 2250)) << "the notice was not seen";
    shot = QImage(screenshot(QStringLiteral("x11-notice-without-compositor")));
    EXPECT_TRUE(shaped(notice->id));
    for (const QPoint& at : cornerPoints(*notice))
        EXPECT_TRUE(near(shot.pixelColor(at), background.pixelColor(at)))
            << "the notice's corner is " << qPrintable(shot.pixelColor(at).name()) << ", not the desktop's "
            << qPrintable(background.pixelColor(at).name());
    const QPoint edge(notice->x + 1, notice->y + notice->height / 2);
    const QColor bareEdge = shot.pixelColor(edge);

    // A compositing manager starts: the windows are made whole again.
    startCompositor();
    EXPECT_TRUE(eventually([&] { return !shaped(notice->id); })) << "the notice stays shaped";
    EXPECT_TRUE(eventually([&] { return !shaped(popover->id); })) << "the popover stays shaped";
    copy(QStringLiteral("again ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("again ") + cleanedLink));
    notice = waitForWindow(342, 86);
    ASSERT_TRUE(notice) << "no notice";
    ASSERT_TRUE(waitUntilDrawn(*notice, background, 250, 2250)) << "the notice was not seen";
    shot = QImage(screenshot(QStringLiteral("x11-notice-with-compositor")));
    // The shadow fades out before the window's edges: the corners are the desktop still.
    for (const QPoint& at : cornerPoints(*notice))
        EXPECT_FALSE(isBlack(shot.pixelColor(at))) << "a black corner under the compositor";
    // The card is drawn over the desktop now, which shows through its edge
    // (how much depends on where its tint's swing is: a figure, not a check).
    EXPECT_FALSE(isBlack(shot.pixelColor(edge)));
    std::printf("card edge: %s cut out, %s composited, desktop %s\n", qPrintable(bareEdge.name()),
                qPrintable(shot.pixelColor(edge).name()), qPrintable(background.pixelColor(edge).name()));
}

// A tray that reserves its strut at the top or bottom edge of the screen.
class StrutPanel : public X11Desktop, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        trayEdge = QString::fromLatin1(GetParam());
        trayReservesStrut = true;
        startDesktop();
    }

    // The window manager's work area of the first desktop.
    std::optional<QRect> workArea() {
        const QByteArray line =
            run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const QList<QByteArray> numbers = line.mid(line.indexOf('=') + 1).split(',');
        if (numbers.size() < 4) return std::nullopt;
        return QRect(numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(), numbers[2].trimmed().toInt(),
                     numbers[3].trimmed().toInt());
    }
};

TEST_P(StrutPanel, PopoverStaysInsideTheWorkArea) {
    std::optional<QRect> area;
    ASSERT_TRUE(eventually([&] { return (area = workArea()) && area->height() == 800 - 26; }))
        << "the tray's strut is not in the work area";
    const std::optional<WindowFrame> popover = openPopover();
    ASSERT_TRUE(popover) << "no popover";
    const QRect frame(popover->x, popover->y, popover->width, popover->height);
    EXPECT_TRUE(area->adjusted(8, 8, -8, -8).contains(frame)) << "popover at " << frame.y() << ".." << frame.bottom()
                                                              << ", work area " << area->y() << ".." << area->bottom();
    // 8 from the tray, on the side of it.
    if (trayEdge == u"top")
        EXPECT_EQ(frame.top(), area->top() + 8);
    else
        EXPECT_EQ(frame.bottom(), area->bottom() - 8);
    screenshot(QStringLiteral("x11-popover-strut-") + trayEdge);
}

INSTANTIATE_TEST_SUITE_P(Edges, StrutPanel, ::testing::Values("top", "bottom"));

// One 2560 x 800 screen split into two monitors side by side.
class TwoMonitors : public X11Desktop {
protected:
    void SetUp() override {
        screenSize = QSize(2560, 800);
        monitors = {{QStringLiteral("left"), QStringLiteral("1280/338x800/211+0+0"), QStringLiteral("screen")},
                    {QStringLiteral("right"), QStringLiteral("1280/338x800/211+1280+0"), QStringLiteral("none")}};
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            GTEST_SKIP() << "xrandr is not installed (scripts/setup installs it)";
        const QByteArray screens = run(helperPath, {QStringLiteral("screens")});
        ASSERT_EQ(screens, "0 0 1280 800\n1280 0 1280 800\n") << "Qt does not see the two monitors";
        startOpenbox();
        if (IsSkipped() || HasFatalFailure()) return;
        startApp();
    }

    // Another program's window at `place`, active.
    qulonglong activeWindowAt(const QRect& place) {
        Program& window =
            start(helperPath, {QStringLiteral("window"), QString::number(place.x()), QString::number(place.y()),
                               QString::number(place.width()), QString::number(place.height())});
        EXPECT_TRUE(window.waitFor("active")) << window.output.toStdString();
        const qsizetype at = window.output.indexOf("window ");
        const qulonglong id = window.output.mid(at + 7).split('\n').value(0).trimmed().toULongLong();
        EXPECT_TRUE(eventually([&] { return isActiveWindow(id); })) << "the window is not active";
        std::optional<WindowFrame> frame = geometry(QByteArray::number(id));
        if (frame) placeContent(*frame);
        EXPECT_TRUE(frame && QRect(frame->x, frame->y, frame->width, frame->height).intersects(place))
            << "the window is not where it was put";
        return id;
    }

    // The notice once it is at `x`.
    std::optional<WindowFrame> noticeAt(int x) {
        std::optional<WindowFrame> notice;
        eventually([&] {
            notice = visibleWindow([&](const WindowFrame& f) { return f.width == 342 && f.height == 86 && f.x == x; });
            return notice.has_value();
        });
        return notice;
    }
};

TEST_F(TwoMonitors, NoticeShowsOnTheMonitorOfTheActiveWindow) {
    activeWindowAt(QRect(1700, 200, 400, 300));
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    // In the top right corner of the right monitor.
    std::optional<WindowFrame> notice = noticeAt(2560 - 18 - 342);
    ASSERT_TRUE(notice) << "no notice on the right monitor";
    EXPECT_EQ(notice->y, 10);

    activeWindowAt(QRect(200, 200, 400, 300));
    copy(QStringLiteral("left ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("left ") + cleanedLink));
    notice = noticeAt(1280 - 18 - 342);
    ASSERT_TRUE(notice) << "no notice on the left monitor";
    EXPECT_EQ(notice->y, 10);
}

}  // namespace
