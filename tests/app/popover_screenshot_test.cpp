// Pictures of the popover for a person to look at: each of the four themes,
// in English and German, with no result yet, after a cleaning that removed
// three parameters, and with cleaning paused, once the opening has settled.
// Written to $ORVANE_SCREENSHOT_DIR (skipped when it is unset). The file
// names carry the platform: offscreen has no transparency (black outside
// the panel's rounded corners).
#include "PopoverViewFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <iostream>

using namespace orvane;
using namespace orvane::tests;

// The popover's picture once its opening has settled, at the view's own
// size; a null picture (and a failure) when it did not load or settle.
QImage openedPicture(PopoverViewFixture& f) {
    if (!f.load()) {
        ADD_FAILURE() << qPrintable(f.warningText());
        return {};
    }
    f.window->resize(f.root()->size().toSize());
    if (!f.openAndSettle()) {
        ADD_FAILURE() << "the opening did not settle";
        return {};
    }
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
    return f.window->grabWindow();
}

TEST(PopoverScreenshot, EveryThemeAndLanguageInThreeStates) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the popover screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));

    enum class State { empty, cleaned, paused };
    const struct {
        State state;
        const char* name;
    } states[] = {{State::empty, "empty"}, {State::cleaned, "cleaned"}, {State::paused, "paused"}};
    const struct {
        AppLanguage language;
        const char* code;
    } languages[] = {{AppLanguage::english, "en"}, {AppLanguage::german, "de"}};

    for (const OrvaneTheme theme :
         {OrvaneTheme::aurora, OrvaneTheme::ocean, OrvaneTheme::light, OrvaneTheme::graphite}) {
        for (const auto& language : languages) {
            for (const auto& state : states) {
                SCOPED_TRACE(testing::Message()
                             << rawValue(theme).toStdString() << ' ' << language.code << ' ' << state.name);
                PopoverViewFixture f;
                f.appState.setAppTheme(theme);
                f.appState.setLanguage(language.language);
                if (state.state != State::empty) {
                    for (int i = 0; i < 4; ++i) f.appState.record(threeParametersRemoved());
                }
                if (state.state == State::paused) f.appState.setAutoCleanEnabled(false);
                // The pulse after the cleanings is over.
                f.scheduler.advance(Seconds(2));
                const QImage image = openedPicture(f);
                ASSERT_FALSE(image.isNull());

                const QString path = QStringLiteral("%1/popover-%2-%3-%4-%5.png")
                                         .arg(folder, rawValue(theme), QString::fromLatin1(language.code),
                                              QString::fromLatin1(state.name), QGuiApplication::platformName());
                ASSERT_TRUE(image.save(path)) << path.toStdString();
                std::cout << path.toStdString() << '\n';
            }
        }
    }
}

// The first frame of the opening: the collapsed pill at the top centre,
// every section still hidden.
TEST(PopoverScreenshot, CollapsedPillBeforeTheOpening) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the popover screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    PopoverViewFixture f;
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    f.window->resize(f.root()->size().toSize());
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    // The virtual scheduler is not advanced: the shell has not begun to grow.
    const QImage image = f.window->grabWindow();
    const QString path = QStringLiteral("%1/popover-collapsed-%2.png").arg(folder, QGuiApplication::platformName());
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::cout << path.toStdString() << '\n';
}

// The fullest popover: a last result, an error naming a long folder, and
// counters of many digits, in a light and a dark theme and both languages.
TEST(PopoverScreenshot, ResultWithErrorAndLargeCounters) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the popover screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const OrvaneTheme theme : {OrvaneTheme::light, OrvaneTheme::aurora}) {
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::german}) {
            PopoverViewFixture f(PopoverViewFixture::Counters{1234567, 9876543, 123456});
            f.appState.setAppTheme(theme);
            f.appState.setLanguage(language);
            f.appState.record(threeParametersRemoved());
            f.appState.setStoreWriteFailure(QStringLiteral("/media/backup-drive/home/someone/.config/Orvane/Orvane"));
            f.scheduler.advance(Seconds(2));
            const QImage image = openedPicture(f);
            ASSERT_FALSE(image.isNull());
            const QString path =
                QStringLiteral("%1/popover-%2-%3-error-%4.png")
                    .arg(folder, rawValue(theme),
                         language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("de"),
                         QGuiApplication::platformName());
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            std::cout << path.toStdString() << '\n';
        }
    }
}
