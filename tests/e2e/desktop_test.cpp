// The main road on a real X11 desktop: copies by other programs, the notice,
// the warning, large texts, a second launch and quitting.
#include "Desktop.h"

namespace {

// A tracked link copied by another program comes back cleaned, once, and is counted and kept in
// the history; what was on the clipboard at launch stays as it was.
class CleanedNotice : public Desktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(CleanedNotice, TrackedLinkComesBackCleanedAndIsRecorded) {
    const QString language = QString::fromLatin1(GetParam());
    writePreferences({{"language", tagged("string", language)}});
    const QString atLaunch = QStringLiteral("https://news.example.com/a?utm_medium=email");
    copy(atLaunch);
    startApp();
    const QImage background = grab();

    copy(QStringLiteral("Look: ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Look: ") + cleanedLink)) << clipboardText().toStdString();
    // The first card of a run can take a while to be drawn (the views load
    // then); the second one below is the one that must show.
    std::optional<WindowFrame> notice = waitForWindow(342, 86);
    ASSERT_TRUE(notice) << "no notice on screen";

    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(stored.integer("totalTrackersRemoved"), 2);
    EXPECT_EQ(stored.integer("cleanedToday"), 1);
    const QJsonArray history = stored.history();
    ASSERT_EQ(history.size(), 1) << "the text present at launch must not be cleaned";
    const QJsonObject entry = history.first().toObject();
    EXPECT_EQ(entry.value("originalText").toString(), QStringLiteral("Look: ") + trackedLink);
    EXPECT_EQ(entry.value("cleanedText").toString(), QStringLiteral("Look: ") + cleanedLink);
    EXPECT_EQ(entry.value("removedParameterNames").toArray(), (QJsonArray{"utm_source", "fbclid"}));

    // The same link copied again a moment later is a new copy, and cleaned
    // again (sooner, it is taken for a program putting it back).
    QThread::msleep(momentLaterMs);
    copy(QStringLiteral("Look: ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Look: ") + cleanedLink));
    EXPECT_TRUE(eventually([&] { return preferences().integer("totalCleaned") == 2; }));

    // A notice is up for only 2.25 s, and the compositor may show it late:
    // a few more copies until one is caught on screen.
    bool caught = false;
    for (int attempt = 0; attempt < 4 && !caught; ++attempt) {
        QThread::msleep(momentLaterMs);
        copy(QStringLiteral("Look: ") + trackedLink);
        ASSERT_TRUE(waitForClipboard(QStringLiteral("Look: ") + cleanedLink));
        notice = waitForWindow(342, 86);
        // Drawn, and its entrance at rest for a quarter of a second.
        if (!notice || !waitUntilDrawn(*notice, background, 250, 2250)) continue;
        const QImage shot = QImage(screenshot(QStringLiteral("notice-") + language));
        const QRect area(notice->x, notice->y, notice->width, notice->height);
        caught = changedShare(shot.copy(area), background, area) > 0.5;
    }
    EXPECT_TRUE(caught) << "no notice was ever caught on screen";
}

INSTANTIATE_TEST_SUITE_P(Languages, CleanedNotice, ::testing::Values("english", "german"));

// Copies that must change nothing, each followed by a tracked link: once that
// one is cleaned, the earlier ones have been looked at, and none was recorded.
TEST_F(Desktop, CleanTextImageAndSecretChangeNothing) {
    startApp();

    // Offered by the helper, so the test knows when the text has been read.
    Program& plain = offer({QStringLiteral("text/plain=Nothing to see at https://example.org/page?id=3&lang=de")});
    ASSERT_TRUE(plain.waitFor("served text/plain"));

    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path("picture.png"), "PNG"));
    copyFile(path("picture.png"), QStringLiteral("image/png"));
    ASSERT_TRUE(clipboardTargets().contains("image/png"));

    Program& secret =
        offer({QStringLiteral("text/plain=") + trackedLink, QStringLiteral("x-kde-passwordManagerHint=secret")});
    // The hint is all the application may look at.
    ASSERT_TRUE(secret.waitFor("served x-kde-passwordManagerHint")) << secret.output.toStdString();

    copy(QStringLiteral("sentinel ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("sentinel ") + cleanedLink));

    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(stored.history().first().toObject().value("originalText").toString(),
              QStringLiteral("sentinel ") + trackedLink);
    secret.collect();
    EXPECT_FALSE(secret.output.contains("served text/plain"))
        << "the secret's text was read: " << secret.output.toStdString();
}

// Rich text (HTML with a plain alternative) leaves only the cleaned plain text.
TEST_F(Desktop, RichTextLeavesOnlyPlainText) {
    startApp();
    const QString html = QStringLiteral("<p>Read <a href=\"%1\">this</a></p>").arg(trackedLink.toHtmlEscaped());
    offer({QStringLiteral("text/html=") + html, QStringLiteral("text/plain=Read this: ") + trackedLink});

    ASSERT_TRUE(waitForClipboard(QStringLiteral("Read this: ") + cleanedLink)) << clipboardText().toStdString();
    const QStringList targets = clipboardTargets();
    EXPECT_FALSE(targets.contains("text/html")) << targets.join(' ').toStdString();
    EXPECT_TRUE(targets.contains("UTF8_STRING"));
    EXPECT_EQ(preferencesAfter(1).history().first().toObject().value("originalText").toString(),
              QStringLiteral("Read this: ") + trackedLink);
}

// Paused: a tracked link stays as copied, and its text is not even read.
TEST_F(Desktop, PausedChangesNothing) {
    writePreferences({{"autoCleanEnabled", tagged("bool", false)}});
    QProcessEnvironment logging;
    logging.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orvane.clipboard.debug=true"));
    startApp(appPath, logging);
    Program& copier = offer({QStringLiteral("text/plain=") + trackedLink});

    // The monitor says when it has looked at the copy and let it be.
    ASSERT_TRUE(app->waitFor("left alone: cleaning is paused")) << app->output.toStdString();
    EXPECT_FALSE(copier.waitFor("lost", 0));
    EXPECT_FALSE(copier.output.contains("served text/plain")) << copier.output.toStdString();
    EXPECT_EQ(clipboardText(), trackedLink);
    EXPECT_FALSE(preferences().integer("totalCleaned").has_value());
}

// Ask first: the warning comes up, the clipboard keeps the tracked link until
// its button is clicked, then holds the cleaned link.
class TrackerWarning : public Desktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrackerWarning, ButtonCleans) {
    const QString language = QString::fromLatin1(GetParam());
    writePreferences({{"askBeforeCleaningEnabled", tagged("bool", true)}, {"language", tagged("string", language)}});
    startApp();
    const QImage background = grab();

    copy(trackedLink);
    const std::optional<WindowFrame> warning = waitForWindow(342, 118);
    ASSERT_TRUE(warning) << "no warning on screen";
    ASSERT_TRUE(waitUntilDrawn(*warning, background)) << "the warning stays blank";
    screenshot(QStringLiteral("warning-") + language);
    EXPECT_EQ(clipboardText(), trackedLink);
    EXPECT_FALSE(preferences().integer("totalCleaned").has_value());

    // The button: the one clearly blue region of the text column (right of
    // the padding, the icon and the gap), below the title and the link.
    const QRect column(warning->x + 15 + 52 + 13, warning->y + 56, warning->width - 15 - 52 - 13, warning->height - 56);
    const std::optional<QPoint> button = waitForColourRegion(
        column, [](const QColor& colour) { return colour.blue() > 180 && colour.red() < 90 && colour.green() < 170; },
        300);
    ASSERT_TRUE(button) << "no button on the warning";
    click(button->x(), button->y());
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    EXPECT_TRUE(eventually([&] { return preferences().integer("totalCleaned") == 1; }));
    EXPECT_TRUE(eventually([&] { return !visibleWindow(342, 118); })) << "the warning stays after the click";
}

INSTANTIATE_TEST_SUITE_P(Languages, TrackerWarning, ::testing::Values("english", "german"));

// 20 MB of text with tracked links: cleaned as a whole, and a small copy right
// after is still cleaned at once.
TEST_F(Desktop, LargeTextIsCleanedAndTheApplicationStaysResponsive) {
    QByteArray text;
    text.reserve(21 << 20);
    for (int line = 0; text.size() < (20 << 20); ++line) {
        if (line % 64 == 0)
            text += "item " + QByteArray::number(line) + ": https://shop.example.org/p/" + QByteArray::number(line) +
                    "?color=blue&utm_source=feed&utm_campaign=spring&gclid=Cj0K" + QByteArray::number(line) + "\n";
        else
            text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt " +
                    QByteArray::number(line) + "\n";
    }
    const QString input = path("large.txt");
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QProcess clean;
    clean.start(cleanToolPath, {input});
    ASSERT_TRUE(clean.waitForFinished(60000));
    const QByteArray expected = clean.readAllStandardOutput();
    ASSERT_NE(expected, text);

    startApp();
    copyFile(input);
    // Cheap to ask: the application owns the clipboard once it has written.
    ASSERT_TRUE(eventually([&] { return clipboardTargets().contains("text/plain"); }, 60000));
    const QByteArray back = clipboardText(60000).toUtf8();
    EXPECT_TRUE(back == expected) << "the large text did not come back cleaned: " << back.size() << " bytes, "
                                  << expected.size() << " expected; starts " << back.left(80).toStdString();

    copy(trackedLink);
    EXPECT_TRUE(waitForClipboard(cleanedLink));
    EXPECT_TRUE(eventually([&] { return preferences().integer("totalCleaned") == 2; }, 30000));
}

// A second launch hands "reopen" to the running instance and ends at once.
TEST_F(Desktop, SecondLaunchHandsOverToTheRunningInstance) {
    startApp();
    const QString socket = path("runtime/orvane.socket");
    ASSERT_TRUE(QFileInfo::exists(socket));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_TRUE(app->waitFor("orvane: reopen requested"));

    // Still the one that cleans.
    copy(trackedLink);
    EXPECT_TRUE(waitForClipboard(cleanedLink));
}

// A left click on the tray icon opens the popover under it; a later click
// closes it after the closing animation. A click inside the opening's short
// lock-out does nothing, so the closing click is repeated until it takes.
TEST_F(Desktop, TrayClickOpensAndClosesThePopover) {
    startApp();
    const std::optional<WindowFrame> icon = waitForTrayIcon();
    ASSERT_TRUE(icon) << "no tray icon";
    const int iconMiddle = icon->x + icon->width / 2;
    click(iconMiddle, icon->y + icon->height / 2);

    const std::optional<WindowFrame> popover = waitForWindow(306, 386);
    ASSERT_TRUE(popover.has_value()) << "no popover";
    EXPECT_NEAR(popover->y, icon->y + icon->height + 8, 2) << "8 below the icon";
    EXPECT_LE(popover->x, iconMiddle);
    EXPECT_GE(popover->x + popover->width, iconMiddle);

    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        // Another point of the icon each time: the pointer must move for the click to be sent.
        click(iconMiddle + (attempt % 2 == 0 ? 2 : -2), icon->y + icon->height / 2);
        closed = eventually([&] { return !visibleWindow(306, 386).has_value(); }, 1500);
    }
    EXPECT_TRUE(closed) << "the popover stays";
}

// A cleaning while the popover is open and empty grows it downwards under
// the icon: the same top edge and horizontal middle, 536 high; the notice
// of that cleaning comes up beside it, not over its header.
TEST_F(Desktop, CleaningGrowsTheOpenPopoverDownwards) {
    startApp();
    const std::optional<WindowFrame> icon = waitForTrayIcon();
    ASSERT_TRUE(icon) << "no tray icon";
    click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const std::optional<WindowFrame> empty = waitForWindow(306, 386);
    ASSERT_TRUE(empty.has_value()) << "no popover";

    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    const std::optional<WindowFrame> grown = waitForWindow(306, 536);
    ASSERT_TRUE(grown.has_value()) << "the popover did not grow";
    EXPECT_EQ(grown->y, empty->y);
    EXPECT_EQ(grown->x, empty->x);
    const std::optional<WindowFrame> notice = waitForWindow(342, 86);
    ASSERT_TRUE(notice.has_value()) << "no notice";
    const QRect popoverArea(grown->x, grown->y, grown->width, grown->height);
    EXPECT_FALSE(QRect(notice->x, notice->y, notice->width, notice->height).intersects(popoverArea))
        << "the notice covers the popover";
    EXPECT_EQ(notice->x + notice->width + 8, grown->x) << "8 left of the popover";
    steadyPictureOf(popoverArea);
    screenshot(QStringLiteral("popover-grown-with-notice"));
}

// Quitting records "app_quit" in the stored event queue and ends the process.
// A copy of the program gets an endpoint that refuses connections, so events
// are recorded and stay queued.
class Quit : public Desktop {
protected:
    void expectQuitRecorded() {
        ASSERT_TRUE(app->process->waitForFinished(patienceMs)) << app->output.toStdString();
        app->collect();
        EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->process->exitCode(), 0);
        const QStringList events = preferences().eventNames();
        EXPECT_TRUE(events.contains("app_opened")) << events.join(' ').toStdString();
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), "app_quit") << events.join(' ').toStdString();
        // Views torn down in the right order read nothing that is already gone.
        EXPECT_FALSE(app->output.contains("TypeError")) << app->output.toStdString();
    }
};

TEST_F(Quit, FromTheTrayMenu) {
    startApp(programWithEndpoint());
    const std::optional<WindowFrame> icon = waitForTrayIcon();
    ASSERT_TRUE(icon) << "no tray icon";
    // The popover once, so that its view is there when the application ends.
    click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    ASSERT_TRUE(waitForWindow(306, 386)) << "no popover";
    // The menu: at least 180 wide, seven entries with "Quit Orvane" last.
    const std::optional<WindowFrame> menu = openTrayMenu(*icon);
    ASSERT_TRUE(menu) << "no menu";
    screenshot("tray-menu-english");
    click(menu->x + menu->width / 2, menu->y + menu->height - 14);
    expectQuitRecorded();
}

TEST_F(Quit, OnTerminateSignal) {
    startApp(programWithEndpoint());
    ::kill(pid_t(app->process->processId()), SIGTERM);
    expectQuitRecorded();
    EXPECT_TRUE(app->output.contains("orvane: quitting"));
}

// In a Wayland session that also offers X11, the application runs through
// XWayland, whatever platform was asked for, and so sees the clipboard.
TEST_F(Desktop, WaylandSessionRunsThroughX11) {
    QProcessEnvironment wayland;
    wayland.insert("XDG_SESSION_TYPE", "wayland");
    wayland.insert("WAYLAND_DISPLAY", "orvane-test-no-such-compositor");
    wayland.insert("QT_QPA_PLATFORM", "wayland");
    startApp(appPath, wayland);
    EXPECT_TRUE(app->output.contains("running on xcb")) << app->output.toStdString();
    copy(trackedLink);
    EXPECT_TRUE(waitForClipboard(cleanedLink));
}

}  // namespace
