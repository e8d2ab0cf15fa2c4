// The clipboard under real use on X11: bursts of copies by another program,
// the text targets programs offer, text that is not UTF-8, and the cleaned
// text after the application has quit, with and without a clipboard manager.
#include "Desktop.h"

#include <QSet>

namespace {

QString burstLink(int i) {
    return QStringLiteral("https://shop.example.org/item?id=%1&utm_source=burst&fbclid=b%1").arg(i);
}
QString burstLinkCleaned(int i) { return QStringLiteral("https://shop.example.org/item?id=%1").arg(i); }

// Ten different tracked links copied by another program one after the other,
// with the given gap: the last one ends up cleaned on the clipboard, no link
// is recorded twice, and the counter tells as many cleanings as the history.
class Burst : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(Burst, LastCopyIsCleanedAndNothingIsRecordedTwice) {
    const int gapMs = GetParam();
    startApp();
    // The first notice of a run loads the views and holds the application up
    // meanwhile; the burst meets it running, once that notice is up.
    const QString warmUp = QStringLiteral("warm-up ") + trackedLink;
    copy(warmUp);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("warm-up ") + cleanedLink));
    ASSERT_TRUE(waitForWindow(342, 86)) << "no notice on screen";

    constexpr int copies = 10;
    for (int i = 0; i < copies; ++i) {
        copy(burstLink(i));
        if (gapMs > 0) QThread::msleep(gapMs);
    }
    ASSERT_TRUE(waitForClipboard(burstLinkCleaned(copies - 1))) << clipboardText().toStdString();

    // A last copy, so that whatever the burst left behind has been dealt with.
    const QString sentinel = QStringLiteral("sentinel ") + trackedLink;
    copy(sentinel);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("sentinel ") + cleanedLink));
    Preferences stored;
    ASSERT_TRUE(eventually([&] {
        stored = preferences();
        return !stored.history().isEmpty() &&
               stored.history().first().toObject().value("originalText").toString() == sentinel;
    }));

    QStringList originals;
    for (const QJsonValue entry : stored.history()) originals << entry.toObject().value("originalText").toString();
    EXPECT_EQ(stored.integer("totalCleaned"), originals.size()) << originals.join('\n').toStdString();
    EXPECT_EQ(QSet<QString>(originals.begin(), originals.end()).size(), originals.size())
        << "a link recorded twice:\n"
        << originals.join('\n').toStdString();
    EXPECT_TRUE(originals.contains(burstLink(copies - 1)));
    for (const QString& original : originals) {
        const bool fromBurst = original.startsWith(QStringLiteral("https://shop.example.org/item?id="));
        EXPECT_TRUE(fromBurst || original == sentinel || original == warmUp) << original.toStdString();
    }
    app->collect();
    std::printf("gap %d ms: %lld of %d copies cleaned, %lld writes lost to a newer copy\n", gapMs,
                static_cast<long long>(originals.size() - 2), copies,
                static_cast<long long>(app->output.count("Cannot set X11 selection owner")));
}

INSTANTIATE_TEST_SUITE_P(Gaps, Burst, ::testing::Values(0, 50, 100), [](const ::testing::TestParamInfo<int>& info) {
    return QStringLiteral("Gap%1ms").arg(info.param).toStdString();
});

// Text offered only as text/plain;charset=utf-8 is read like UTF8_STRING;
// text whose bytes are not UTF-8 is left as it is, every byte of it.
TEST_F(Desktop, TextTargetsAndTextThatIsNotUtf8) {
    startApp();

    QByteArray notUtf8 = "caf\xe9 " + trackedLink.toUtf8() + " \xff\xfe end";
    {
        QFile file(path("latin1.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(notUtf8);
    }
    Program& copier = offer({QStringLiteral("text/plain=@") + path("latin1.txt")});
    ASSERT_TRUE(copier.waitFor("served text/plain")) << copier.output.toStdString();
    EXPECT_EQ(
        run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                      QStringLiteral("-t"), QStringLiteral("UTF8_STRING")}),
        notUtf8);

    // Also the sentinel: once it is cleaned, the text before it has been dealt with.
    const QString greeting = QStringLiteral("Grüße ") + trackedLink;
    copy(greeting.toUtf8(), QStringLiteral("text/plain;charset=utf-8"));
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Grüße ") + cleanedLink)) << clipboardText().toStdString();

    Preferences stored;
    ASSERT_TRUE(eventually([&] { return (stored = preferences()).integer("totalCleaned") == 1; }));
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(stored.history().first().toObject().value("originalText").toString(), greeting);
}

// Quitting with the cleaned link on the clipboard and no clipboard manager:
// a keeper serves it until another program copies. It shows nothing and is
// not the running instance: a new launch starts normally. Quitting while
// another program holds the clipboard leaves no keeper.
TEST_F(Desktop, CleanedTextStaysPasteableAfterQuitWithoutAManager) {
    startApp();
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));

    app->stop();
    EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process->exitCode(), 0);
    const std::optional<qint64> keeper = keeperOf(*app);
    ASSERT_TRUE(keeper) << app->output.toStdString();
    EXPECT_TRUE(running(*keeper));
    EXPECT_EQ(clipboardText(), cleanedLink);
    EXPECT_EQ(clipboardText(), cleanedLink) << "pasted twice";
    EXPECT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--pid"), QString::number(*keeper)})
                    .trimmed()
                    .isEmpty())
        << "the keeper shows a window";

    copy(QStringLiteral("copied after quitting"));
    EXPECT_TRUE(eventually([&] { return !running(*keeper); })) << "the keeper outlives its text";
    EXPECT_EQ(clipboardText(), QStringLiteral("copied after quitting"));

    startApp();
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    copy(QStringLiteral("nothing to clean"));
    app->stop();
    EXPECT_FALSE(keeperOf(*app)) << app->output.toStdString();
    EXPECT_EQ(clipboardText(), QStringLiteral("nothing to clean"));
}

// With a clipboard manager, Qt gives it the cleaned text on the way out.
TEST_F(Desktop, CleanedTextGoesToTheClipboardManagerOnQuit) {
    Program& manager = start(helperPath, {QStringLiteral("manager")});
    ASSERT_TRUE(manager.waitFor("ready")) << manager.output.toStdString();
    startApp();
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));

    app->stop();
    EXPECT_EQ(app->process->exitCode(), 0);
    EXPECT_TRUE(manager.waitFor("saved " + cleanedLink.toUtf8())) << manager.output.toStdString();
    EXPECT_FALSE(keeperOf(*app)) << app->output.toStdString();
    EXPECT_EQ(clipboardText(), cleanedLink);
}

// A manager that acknowledges the hand-over and keeps nothing (the X11
// bridge of a Wayland compositor does that): the keeper serves the text.
TEST_F(Desktop, CleanedTextStaysPasteableAfterAManagerThatKeptNothing) {
    Program& manager = start(helperPath, {QStringLiteral("manager"), QStringLiteral("forgetful")});
    ASSERT_TRUE(manager.waitFor("ready")) << manager.output.toStdString();
    startApp();
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));

    app->stop();
    EXPECT_EQ(app->process->exitCode(), 0);
    EXPECT_TRUE(manager.waitFor("acknowledged")) << manager.output.toStdString();
    const std::optional<qint64> keeper = keeperOf(*app);
    ASSERT_TRUE(keeper) << app->output.toStdString();
    EXPECT_EQ(clipboardText(), cleanedLink);
}

// A program that takes the clipboard back each time it loses it: after a
// few rewrites the application leaves the link alone (no loop, one
// cleaning); once that program is gone, a copy of the link is a new copy.
TEST_F(Desktop, ProgramFightingOverTheClipboardIsLeftAloneAfterAFewRewrites) {
    startApp();
    Program& fighter = start(helperPath, {QStringLiteral("fighter"), trackedLink});
    ASSERT_TRUE(fighter.waitFor("ready")) << fighter.output.toStdString();
    // The fight ends: the other program has nothing to take back for a second.
    QByteArray seen;
    QElapsedTimer sinceChange;
    sinceChange.start();
    EXPECT_TRUE(eventually(
        [&] {
            fighter.collect();
            if (fighter.output != seen) seen = fighter.output, sinceChange.restart();
            return sinceChange.elapsed() >= 1000;
        },
        3 * patienceMs))
        << "the fight goes on: " << fighter.output.toStdString() << app->output.toStdString();
    EXPECT_EQ(clipboardText(), trackedLink);
    // One cleaning; a machine so busy that a return is seen late takes it
    // for a new copy, and may record one or two more before the fight ends.
    const qint64 cleanings = preferencesAfter(1).integer(QStringLiteral("totalCleaned")).value_or(0);
    EXPECT_GE(cleanings, 1);
    EXPECT_LE(cleanings, 3);

    fighter.stop();
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << app->output.toStdString();
    EXPECT_EQ(preferencesAfter(cleanings + 1).integer(QStringLiteral("totalCleaned")), cleanings + 1);
}

}  // namespace
