// The settings window of the real application: opened from the tray menu in
// front of everything under a real window manager (openbox), centred the
// first time and back where the user left it after a close; its tabs and
// its editor writing the stored file; the open popover following a change of
// theme and language; a second launch opening it on General; quitting with
// everything stored.
#include "Desktop.h"

namespace {

constexpr int windowWidth = 660, windowHeight = 640;
// The view's padding and the tab bar's height, as laid out by the view.
constexpr int padding = 18, tabBarMiddle = 10;

class Settings : public Desktop {
protected:
    // Under openbox when `windowManager`; the application (`program`) started, its icon embedded.
    void startDesktop(bool windowManager, const QString& program = appPath) {
        if (windowManager) {
            startOpenbox(&backdropId);
            if (IsSkipped() || HasFatalFailure()) return;
        }
        startApp(program);
        icon = waitForTrayIcon();
        ASSERT_TRUE(icon) << "no tray icon";
    }

    // Chooses a tray menu entry by the keyboard: `upPresses` from the bottom
    // (1 is "Quit Orvane", 2 "Settings", 3 "History").
    void chooseFromMenu(int upPresses) {
        const std::optional<WindowFrame> menu = openTrayMenu(*icon);
        ASSERT_TRUE(menu) << "no menu";
        pressKeys(QStringList(upPresses, QStringLiteral("Up")).join(u' ') + QStringLiteral(" Return"));
        EXPECT_TRUE(eventually([&] { return !visibleWindow([&](const WindowFrame& f) { return f.id == menu->id; }); }))
            << "the menu stays";
    }

    // The settings window, with the place of its content on the screen
    // (xwininfo's absolute corner: xdotool counts a window manager's frame in).
    std::optional<WindowFrame> waitForSettings() {
        std::optional<WindowFrame> window = waitForWindow(windowWidth, windowHeight);
        if (window) placeContent(*window);
        return window;
    }

    // The middle of the tab bar's tab `index`.
    static QPoint tabCentre(const WindowFrame& window, int index) {
        const int tabWidth = (windowWidth - 2 * padding) / 3;
        return {window.x + padding + tabWidth * index + tabWidth / 2, window.y + padding + tabBarMiddle};
    }

    // The window's picture once it has stopped changing.
    QImage steadyPicture(const WindowFrame& window) {
        return steadyPictureOf(QRect(window.x, window.y, window.width, window.height));
    }

    // Moves the keyboard focus with Tab `presses` times and finds the control
    // it went to by its focus frame: the part of the window that changed,
    // below the tab bar and away from the control it left (`from`), whose
    // frames went away.
    std::optional<QPoint> tabTo(const WindowFrame& window, int presses, std::optional<QPoint> from = {}) {
        const QImage before = steadyPicture(window);
        pressKeys(QStringList(presses, QStringLiteral("Tab")).join(u' '));
        const QImage after = steadyPicture(window);
        const QRect left = from ? QRect(0, from->y() - window.y - 16, window.width, 33) : QRect();
        const QRect box = differingBox(
            before, after,
            QRect(0, padding + 2 * tabBarMiddle + 8, window.width, window.height - padding - 2 * tabBarMiddle - 8),
            left);
        if (box.isEmpty()) return std::nullopt;
        return QPoint(window.x, window.y) + box.center();
    }

    std::optional<WindowFrame> icon;
    qulonglong backdropId = 0;
};

TEST_F(Settings, OpensFromTheTrayMenuInFrontAndComesBackWhereItWasLeft) {
    startDesktop(true);
    if (IsSkipped() || HasFatalFailure()) return;
    chooseFromMenu(2);
    std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    EXPECT_TRUE(eventually([&] { return isActiveWindow(window->id); })) << "the settings window is not active";
    EXPECT_TRUE(
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->id), QStringLiteral("WM_NAME")})
            .contains("\"Orvane\""));
    // Centred in the screen's free area (below the tray), give or take the frame.
    const QPoint centre(window->x + window->width / 2, window->y + window->height / 2);
    EXPECT_LE((centre - QPoint(640, 26 + (800 - 26) / 2)).manhattanLength(), 60) << window->x << "," << window->y;
    screenshot(QStringLiteral("settings-general-openbox"));

    // The Cleaning tab, and a domain typed into its editor, stored as it is typed.
    const QPoint cleaningTab = tabCentre(*window, 1);
    click(cleaningTab.x(), cleaningTab.y());
    click(window->x + window->width / 2, window->y + window->height / 2 - 60);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("news.example.org")});
    EXPECT_TRUE(eventually([&] {
        return preferences().values.value("ignoredDomainsText").toObject().value("string").toString() ==
               "news.example.org";
    })) << "the typed domain was not stored";
    screenshot(QStringLiteral("settings-cleaning-openbox"));

    // Moved, then closed: hidden, the application runs on.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), QString::number(window->id), QStringLiteral("120"), QStringLiteral("90")});
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowFrame> moved = geometry(QByteArray::number(window->id));
        return moved && qAbs(moved->x - window->x) + qAbs(moved->y - window->y) > 40;
    })) << "the window did not move";
    WindowFrame moved = *geometry(QByteArray::number(window->id));
    placeContent(moved);
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window->id)});
    ASSERT_TRUE(eventually([&] { return !visibleWindow(windowWidth, windowHeight).has_value(); }))
        << "the window stays after its close";
    QThread::msleep(300);
    EXPECT_EQ(app->process->state(), QProcess::Running) << "closing the window ended the application";

    // Opened again: the same window, where it was left, in front.
    chooseFromMenu(2);
    const std::optional<WindowFrame> again = waitForSettings();
    ASSERT_TRUE(again) << "the settings window did not come back";
    EXPECT_EQ(again->id, window->id);
    EXPECT_LE(qAbs(again->x - moved.x) + qAbs(again->y - moved.y), 2)
        << again->x << "," << again->y << " against " << moved.x << "," << moved.y;
    EXPECT_TRUE(eventually([&] { return isActiveWindow(again->id); })) << "the settings window is not active again";
}

// Asked for while it is open on another desktop, the window comes to the
// desktop the user is on, in front, rather than only asking for
// attention over there.
TEST_F(Settings, OpenedAgainFromAnotherDesktopComesToThatDesktop) {
    startDesktop(true);
    if (IsSkipped() || HasFatalFailure()) return;
    chooseFromMenu(2);
    const std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    ASSERT_TRUE(eventually([&] { return isActiveWindow(window->id); })) << "the settings window is not active";
    const auto desktopOf = [&](const QString& arguments) {
        const QByteArray line = run(QStringLiteral("xprop"), arguments.split(u' '));
        const qsizetype at = line.lastIndexOf('=');
        return at < 0 ? -1 : line.mid(at + 1).trimmed().toInt();
    };
    const QString windowDesktop = QStringLiteral("-id %1 _NET_WM_DESKTOP").arg(window->id);
    const QString currentDesktop = QStringLiteral("-root _NET_CURRENT_DESKTOP");
    ASSERT_EQ(desktopOf(windowDesktop), 0);

    run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("1")});
    ASSERT_TRUE(eventually([&] { return desktopOf(currentDesktop) == 1; }))
        << "openbox did not go to the second desktop";
    ASSERT_TRUE(eventually([&] { return !visibleWindow(windowWidth, windowHeight).has_value(); }))
        << "the window is seen on the second desktop before it was asked for";

    // Asked for again there: trayer stays on the first desktop under openbox,
    // so by a second launch, which opens the window the same way.
    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    EXPECT_TRUE(app->waitFor("orvane: reopen requested")) << app->output.toStdString();
    EXPECT_TRUE(eventually([&] { return desktopOf(windowDesktop) == 1; })) << "the window stayed on the first desktop";
    const std::optional<WindowFrame> again = waitForSettings();
    ASSERT_TRUE(again) << "the settings window is not seen on the second desktop";
    EXPECT_EQ(again->id, window->id);
    EXPECT_EQ(desktopOf(currentDesktop), 1) << "the user was taken to the window's desktop instead";
    EXPECT_TRUE(eventually([&] { return isActiveWindow(again->id); })) << "the settings window is not active";
}

// The popover takes the theme and the language chosen in the settings window.
// (It is a popup: a press elsewhere, in the settings window too, closes it,
// so it is opened again after the change.) The window is opened by a second
// launch, which the next case also uses.
TEST_F(Settings, ThePopoverTakesTheThemeAndTheLanguageChosenHere) {
    startDesktop(false);
    if (HasFatalFailure()) return;
    const auto openPopover = [&] {
        click(icon->x + icon->width / 2, icon->y + icon->height / 2);
        std::optional<WindowFrame> popover = waitForWindow(306, 386);
        return popover ? steadyPicture(*popover) : QImage();
    };
    const auto closePopover = [&] {
        click(100, 760);  // the bare desktop
        return eventually([&] { return !visibleWindow(306, 386).has_value(); });
    };
    // The popover as it is before, seen before the window takes the keyboard.
    const QImage before = openPopover();
    ASSERT_FALSE(before.isNull()) << "no popover";
    ASSERT_TRUE(closePopover()) << "the popover stays";

    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    const std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    // The window starts on the first tab; from there (the other two tabs and
    // four controls on) the language picker is the seventh stop and the theme
    // picker the eighth, each one stop moved with the arrow keys.
    steadyPicture(*window);
    const std::optional<QPoint> language = tabTo(*window, 7);
    ASSERT_TRUE(language) << "no focus ring on the language picker";
    const auto stored = [&](const char* key) {
        return preferences().values.value(QString::fromLatin1(key)).toObject().value("string").toString();
    };
    pressKeys(QStringLiteral("Right Right"));
    EXPECT_TRUE(eventually([&] { return stored("language") == "german"; })) << "the language was not stored";
    pressKeys(QStringLiteral("Tab Left Left Left"));
    EXPECT_TRUE(eventually([&] { return stored("appTheme") == "aurora"; })) << "the theme was not stored";

    const QImage after = openPopover();
    ASSERT_FALSE(after.isNull()) << "no popover after the change";
    // Aurora's violet instead of graphite's grey over most of the panel.
    const auto violetShare = [](const QImage& image) {
        int violet = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() - c.green() > 40 && c.red() - c.green() > 10) ++violet;
            }
        return double(violet) / (image.width() * image.height());
    };
    EXPECT_LT(violetShare(before), 0.2);
    EXPECT_GT(violetShare(after), 0.5);
    screenshot(QStringLiteral("settings-popover-aurora-german"));
}

// A second launch hands over to the running instance, which switches its open
// window to the General tab and brings it in front of the application the
// user went on to.
TEST_F(Settings, ASecondLaunchOpensTheGeneralTab) {
    startDesktop(true);
    if (IsSkipped() || HasFatalFailure()) return;
    chooseFromMenu(2);
    std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    const QImage general = steadyPicture(*window);

    const QPoint historyTab = tabCentre(*window, 2);
    click(historyTab.x(), historyTab.y());
    // The pointer leaves the tab bar: a tab under it is drawn hovered.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("1200"), QStringLiteral("740")});
    const QRect area(window->x, window->y, window->width, window->height);
    ASSERT_TRUE(eventually([&] { return changedShare(grab(area), general, QRect(QPoint(), area.size())) > 0.05; },
                           patienceMs, lookIntervalMs))
        << "the History tab did not show";
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(backdropId)});
    ASSERT_TRUE(eventually([&] { return isActiveWindow(backdropId); }))
        << "the other application did not come in front";

    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_TRUE(app->waitFor("orvane: reopen requested")) << app->output.toStdString();
    window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window after the second launch";
    EXPECT_TRUE(eventually([&] { return isActiveWindow(window->id); })) << "the settings window is not active";
    // General again: the picture of the first opening.
    const QRect shown(window->x, window->y, window->width, window->height);
    EXPECT_TRUE(eventually(
        [&] {
            const QImage now = grab(shown);
            return now.size() == general.size() && changedShare(now, general, QRect(QPoint(), shown.size())) < 0.01;
        },
        patienceMs, lookIntervalMs))
        << "not the General tab";
}

// Quitting from the menu with the settings window open ends the process at
// once, with every setting, the newest cleaning and the usage events in the
// stored file. A copy of the program gets an endpoint that refuses
// connections, so its events are recorded and stay queued.
TEST_F(Settings, QuittingLeavesTheStoredFileComplete) {
    startDesktop(true, programWithEndpoint());
    if (IsSkipped() || HasFatalFailure()) return;
    chooseFromMenu(2);
    const std::optional<WindowFrame> window = waitForSettings();
    ASSERT_TRUE(window) << "no settings window";
    const QPoint cleaningTab = tabCentre(*window, 1);
    click(cleaningTab.x(), cleaningTab.y());
    click(window->x + window->width / 2, window->y + window->height / 2 - 60);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("intranet.example")});
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));

    QElapsedTimer quitting;
    quitting.start();
    chooseFromMenu(1);
    ASSERT_TRUE(app->process->waitForFinished(patienceMs)) << app->output.toStdString();
    std::printf("menu entry to the end of the process: %lld ms\n", qlonglong(quitting.elapsed()));
    EXPECT_LT(quitting.elapsed(), 3000);
    EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process->exitCode(), 0);

    const Preferences stored = preferences();
    EXPECT_EQ(stored.values.value("ignoredDomainsText").toObject().value("string").toString(), "intranet.example");
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(stored.history().at(0).toObject().value("cleanedText").toString(), cleanedLink);
    const QStringList events = stored.eventNames();
    EXPECT_TRUE(events.contains("settings_opened")) << events.join(' ').toStdString();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), "app_quit") << events.join(' ').toStdString();
}

}  // namespace
