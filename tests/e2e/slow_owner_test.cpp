// Programs that hold the X11 clipboard and answer slowly, halfway or never
// (the helper's slow-owner modes): the application keeps answering while it
// waits for them, gives such a copy up once, with one line in its log and
// nothing recorded, and cleans the next ordinary copy.
#include "Desktop.h"

#include <ostream>

namespace {

const QString stalledLink = QStringLiteral("https://shop.example.org/stalled?id=1&utm_source=slow");

struct SlowOwner {
    const char* name;
    QStringList mode;  // the helper's arguments after "slow-owner"
    QByteArray said;   // the application's one line about the copy; none when
                       // the owner's end empties the clipboard, a change of its own
};
void PrintTo(const SlowOwner& owner, std::ostream* out) { *out << owner.name; }

class SlowOwnerTest : public Desktop, public ::testing::WithParamInterface<SlowOwner> {
protected:
    // A second launch hands "reopen" to the running application and ends.
    bool reopen() {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(appPath, {});
        return second.waitForFinished(patienceMs) && second.exitCode() == 0 && app->waitFor("orvane: reopen requested");
    }
};

TEST_P(SlowOwnerTest, AppStaysResponsiveAndLeavesTheCopyAlone) {
    const SlowOwner& owner = GetParam();
    startApp();
    Program& holder =
        start(helperPath, QStringList{QStringLiteral("slow-owner")} + owner.mode + QStringList{stalledLink});
    ASSERT_TRUE(holder.waitFor("ready")) << holder.output.toStdString();
    ASSERT_TRUE(holder.waitFor("asked TARGETS")) << holder.output.toStdString();

    // Answered while the owner keeps the application waiting.
    ASSERT_TRUE(reopen()) << app->output.toStdString();
    if (owner.said.isEmpty()) {
        ASSERT_TRUE(holder.waitFor("dying")) << holder.output.toStdString();
    } else {
        app->collect();
        std::printf("%s: reopen answered %s the copy was given up\n", owner.name,
                    app->output.contains(owner.said) ? "after" : "before");
        ASSERT_TRUE(app->waitFor(owner.said)) << app->output.toStdString();
    }
    // The next ordinary copy is cleaned, and it is the only cleaning.
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << app->output.toStdString();
    const Preferences stored = preferencesAfter(1);
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(stored.history().first().toObject().value("originalText").toString(), trackedLink);
    app->collect();
    if (owner.said.isEmpty())
        EXPECT_FALSE(app->output.contains("in time")) << app->output.toStdString();
    else
        EXPECT_EQ(app->output.count(owner.said), 1) << app->output.toStdString();
    EXPECT_FALSE(app->output.contains("stalled")) << "the copy's text in the log";
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SlowOwnerTest,
    ::testing::Values(
        SlowOwner{"NeverAnswers", {QStringLiteral("never")}, "did not hand over its list of formats in time"},
        SlowOwner{"AnswersIn3s",
                  {QStringLiteral("delay"), QStringLiteral("3000")},
                  "did not hand over its list of formats in time"},
        // Its end leaves the clipboard to nobody: that change replaces the read.
        SlowOwner{"DiesHalfwayThroughIncr", {QStringLiteral("incr-dies")}, {}},
        SlowOwner{"DripsAChunkASecond", {QStringLiteral("drip")}, "did not hand over its text in time"},
        SlowOwner{"Offers50000Targets",
                  {QStringLiteral("targets"), QStringLiteral("50000")},
                  "offers more than 1024 formats"}),
    [](const ::testing::TestParamInfo<SlowOwner>& info) { return std::string(info.param.name); });

// A newer copy while the owner has not answered: the waiting read gives way
// to it at once, the newer copy is cleaned, and the stalled one is not even
// given up on later: it is simply no longer on the clipboard.
TEST_F(Desktop, NewerCopyReplacesAStalledRead) {
    startApp();
    Program& holder = start(helperPath, {QStringLiteral("slow-owner"), QStringLiteral("never"), stalledLink});
    ASSERT_TRUE(holder.waitFor("asked TARGETS")) << holder.output.toStdString();
    copy(trackedLink);
    ASSERT_TRUE(holder.waitFor("lost")) << holder.output.toStdString();
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << app->output.toStdString();
    EXPECT_TRUE(holdsFor(2500, [&] {
        app->collect();
        return !app->output.contains("in time");
    })) << app->output.toStdString();
    EXPECT_EQ(preferencesAfter(1).integer("totalCleaned"), 1);
}

// The same transfer in chunks (INCR), from an owner that keeps up: read whole and cleaned.
TEST_F(Desktop, CopyHandedOverInChunksIsCleaned) {
    startApp();
    Program& holder = start(helperPath, {QStringLiteral("slow-owner"), QStringLiteral("incr"), trackedLink});
    ASSERT_TRUE(holder.waitFor("chunk 0")) << holder.output.toStdString();
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << app->output.toStdString();
    ASSERT_EQ(preferencesAfter(1).history().size(), 1);
    EXPECT_EQ(preferences().history().first().toObject().value("originalText").toString(), trackedLink);
}

}  // namespace
