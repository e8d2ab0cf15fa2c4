// The application in a Wayland session (sway and KWin, headless, with
// XWayland): copies of Wayland programs are cleaned while no window has the
// focus, what was on the clipboard at start stays as it was, the cleaned text
// reaches Wayland and X11 programs, and it stays pasteable after quitting.
#include "WaylandDesktop.h"

namespace {

// What the other cases build on: the session's own clipboard between
// Wayland programs, between X11 and Wayland while an X11 window has the
// focus, and the application started inside the session.
TEST_P(WaylandDesktop, SessionPassesTheClipboardBetweenItsPrograms) {
    waylandCopy(QStringLiteral("from wl-copy"));
    EXPECT_EQ(waylandPaste(), QStringLiteral("from wl-copy"));

    Program& window = focusedX11Window();
    ASSERT_TRUE(eventually([&] { return x11Paste() == QStringLiteral("from wl-copy"); }))
        << "no X11 paste of a Wayland copy";
    x11Copy(QStringLiteral("from xclip"));
    EXPECT_TRUE(waitForWaylandClipboard(QStringLiteral("from xclip"))) << "no Wayland paste of an X11 copy";
    window.stop();

    startApp();
    EXPECT_TRUE(app->output.contains("running on xcb")) << app->output.toStdString();
}

// A tracked link copied by a Wayland program while no window has the focus.
TEST_P(WaylandDesktop, WaylandCopyIsCleanedWithoutFocus) {
    startApp();
    EXPECT_TRUE(app->output.contains("clipboard: Wayland data-control")) << app->output.toStdString();
    waylandCopy(trackedLink);
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << waylandPaste().toStdString() << "\n"
                                                      << app->output.toStdString();

    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(originals(stored), QStringList{trackedLink});
}

// What was on the clipboard when the application started is never cleaned:
// not after a while, and not when an X11 window comes and goes (XWayland
// hands the clipboard over again at such a focus change). The next copy is.
TEST_P(WaylandDesktop, ClipboardAtStartIsNeverCleaned) {
    waylandCopy(trackedLink);
    startApp();
    EXPECT_TRUE(holdsFor(1500, [&] { return waylandPaste() == trackedLink; })) << waylandPaste().toStdString();

    Program& window = focusedX11Window();
    EXPECT_TRUE(holdsFor(1000, [&] { return waylandPaste() == trackedLink; }))
        << "at a focus change: " << waylandPaste().toStdString();
    window.stop();
    EXPECT_TRUE(holdsFor(1000, [&] { return waylandPaste() == trackedLink; }))
        << "as the window closed: " << waylandPaste().toStdString();

    // The next copy is cleaned: the application was watching all along, and
    // it has counted nothing but that one.
    const QString next = QStringLiteral("next ") + trackedLink;
    waylandCopy(next);
    ASSERT_TRUE(waitForWaylandClipboard(QStringLiteral("next ") + cleanedLink)) << app->output.toStdString();
    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(originals(stored), QStringList{next});
}

// The cleaned text is pasted by Wayland programs and, once an X11 window has
// the focus, by X11 programs through XWayland.
TEST_P(WaylandDesktop, CleanedTextReachesWaylandAndX11Programs) {
    startApp();
    waylandCopy(trackedLink);
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << app->output.toStdString();

    Program& window = focusedX11Window();
    EXPECT_TRUE(eventually([&] { return x11Paste() == cleanedLink; })) << x11Paste().toStdString();
    EXPECT_EQ(waylandPaste(), cleanedLink);
    window.stop();
    EXPECT_EQ(preferencesAfter(1).integer("totalCleaned"), 1);
}

// An X11 program's copy, made in its focused window, is cleaned for both
// kinds of programs.
TEST_P(WaylandDesktop, X11CopyIsCleaned) {
    startApp();
    Program& window = focusedX11Window();
    x11Copy(trackedLink);
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << waylandPaste().toStdString() << "\n"
                                                      << app->output.toStdString();
    EXPECT_TRUE(eventually([&] { return x11Paste() == cleanedLink; })) << x11Paste().toStdString();
    window.stop();
    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(originals(stored), QStringList{trackedLink});
}

// After quitting, the cleaned text is still pasted, as often as asked, until
// another program copies.
TEST_P(WaylandDesktop, CleanedTextStaysPasteableAfterQuit) {
    startApp();
    waylandCopy(trackedLink);
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << app->output.toStdString();

    quitApp();
    EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process->exitCode(), 0);
    EXPECT_EQ(waylandPaste(), cleanedLink) << app->output.toStdString();
    EXPECT_EQ(waylandPaste(), cleanedLink) << "pasted twice";

    waylandCopy(QStringLiteral("copied after quitting"));
    EXPECT_TRUE(waitForWaylandClipboard(QStringLiteral("copied after quitting")));
    EXPECT_TRUE(holdsFor(500, [&] { return waylandPaste() == QStringLiteral("copied after quitting"); }))
        << "the cleaned text came back";
    // A keeper process, where the application names one, steps aside with its text.
    if (const std::optional<qint64> keeper = keeperOf(*app))
        EXPECT_TRUE(eventually([&] { return !running(*keeper); })) << "the keeper outlives its text";
}

// A copy that a password manager marks as secret is left alone. wl-copy
// offers one type only, so the marked copy comes from an X11 program in its
// focused window, which KWin's XWayland bridge hands on with the marking.
// The same from an X11 program, through the compositor's bridge.
TEST_P(WaylandDesktop, X11CopyMarkedSecretIsLeftAlone) {
    if (GetParam() == Compositor::sway)
        GTEST_SKIP()
            << "sway's XWayland bridge drops x-kde-passwordManagerHint (it passes on only types with a \"/\"), "
               "and wl-copy cannot offer it beside the text";
    startApp();
    Program& window = focusedX11Window();
    const QString secret = QStringLiteral("secret ") + trackedLink;
    QProcessEnvironment x11;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Program& copier = start(helperPath,
                            {QStringLiteral("offer"), QStringLiteral("text/plain=") + secret,
                             QStringLiteral("x-kde-passwordManagerHint=secret")},
                            x11);
    ASSERT_TRUE(copier.waitFor("ready")) << copier.output.toStdString();
    ASSERT_TRUE(waitForWaylandClipboard(secret)) << waylandPaste().toStdString();
    EXPECT_TRUE(holdsFor(1000, [&] { return waylandPaste() == secret; })) << waylandPaste().toStdString();

    // The next copy is cleaned, and it is the only cleaning.
    waylandCopy(trackedLink);
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << app->output.toStdString();
    window.stop();
    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(originals(stored), QStringList{trackedLink});
}

// A Wayland program's copy with the secret mark beside the text (a password
// manager's): only the mark is read, never the text, and nothing is cleaned.
TEST_P(WaylandDesktop, WaylandCopyMarkedSecretIsLeftAlone) {
    startApp();
    const QString secret = QStringLiteral("secret ") + trackedLink;
    Program& copier = start(
        QStringLiteral(ORVANE_E2E_WAYLAND_OFFER_PATH),
        {QStringLiteral("text/plain;charset=utf-8:") + secret, QStringLiteral("x-kde-passwordManagerHint:secret")});
    ASSERT_TRUE(copier.waitFor("ready")) << copier.output.toStdString();
    ASSERT_TRUE(copier.waitFor("fetched x-kde-passwordManagerHint")) << copier.output.toStdString();
    EXPECT_TRUE(holdsFor(1000, [&] {
        copier.collect();
        return !copier.output.contains("fetched text/plain") && !copier.output.contains("replaced");
    })) << copier.output.toStdString();

    // A copy in a type of its own, text/plain alone, is read and cleaned.
    Program& plain =
        start(QStringLiteral(ORVANE_E2E_WAYLAND_OFFER_PATH), {QStringLiteral("text/plain:") + trackedLink});
    ASSERT_TRUE(plain.waitFor("fetched text/plain")) << plain.output.toStdString();
    ASSERT_TRUE(plain.waitFor("replaced")) << plain.output.toStdString();
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << app->output.toStdString();
    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(originals(stored), QStringList{trackedLink});
}

// A Wayland program that takes the request for its text and never writes
// it: the application goes on answering (a second launch's reopen), gives
// the copy up once, records nothing for it, and cleans the next copy.
TEST_P(WaylandDesktop, StalledWaylandCopyIsGivenUpWhileTheAppStaysResponsive) {
    startApp();
    const QString stalled = QStringLiteral("stalled ") + trackedLink;
    Program& copier = start(QStringLiteral(ORVANE_E2E_WAYLAND_OFFER_PATH),
                            {QStringLiteral("--never-write"), QStringLiteral("text/plain;charset=utf-8:") + stalled});
    ASSERT_TRUE(copier.waitFor("stalled text/plain")) << copier.output.toStdString() << app->output.toStdString();

    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << "the second launch got no answer";
    EXPECT_EQ(second.process->exitCode(), 0);
    ASSERT_TRUE(app->waitFor("orvane: reopen requested")) << app->output.toStdString();
    const QByteArray said = "did not hand over its text in time";
    ASSERT_TRUE(app->waitFor(said)) << app->output.toStdString();

    waylandCopy(trackedLink);
    ASSERT_TRUE(waitForWaylandClipboard(cleanedLink)) << app->output.toStdString();
    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(originals(stored), QStringList{trackedLink});
    app->collect();
    EXPECT_EQ(app->output.count(said), 1) << app->output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandDesktop, ::testing::Values(Compositor::sway, Compositor::kwin),
                         [](const ::testing::TestParamInfo<Compositor>& info) { return compositorName(info.param); });

}  // namespace
