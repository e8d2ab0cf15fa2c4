// Pictures of the settings window for a person to look at: each tab in
// English and German, light and dark (the general tab at its start and
// scrolled to its end), the history tab empty and with cleanings, and the
// window beside the popover. Written to $ORVANE_SCREENSHOT_DIR (skipped
// when it is unset).
#include "PopoverViewFixture.h"
#include "SettingsViewFixture.h"
#include "Platform/ColorScheme.h"

#include <QPainter>

#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <iostream>

using namespace orvane;
using namespace orvane::tests;

// Each picture comes from a real window rendered by a fresh fixture: the state is set first, then
// the window is opened, the colour scheme chosen, the view left to settle, and the grab saved. Two
// schemes, two languages and six shots give 24 files here, and the second test adds one composed
// picture per scheme. Nothing is compared with stored images. A run fails only when a window does
// not open, a grab is empty, the settings view warns here, or a file cannot be written.
TEST(SettingsScreenshot, EveryTabInBothLanguages) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    // A variable that is set but empty skips as well, so no files land at the root by way of
    // "/settings-...".
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the settings screenshots";
    // mkpath also succeeds when the folder is already there, so a second run overwrites the
    // earlier pictures.
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        AppLanguage language;
        const char* code;
    } languages[] = {{AppLanguage::english, "en"}, {AppLanguage::german, "de"}};
    const struct {
        AppTab tab;
        const char* name;
        bool cleanings;
    } shots[] = {{AppTab::general, "general", true},        {AppTab::general, "general-end", true},
                 {AppTab::cleaning, "cleaning", true},      {AppTab::cleaning, "cleaning-end", true},
                 {AppTab::history, "history-empty", false}, {AppTab::history, "history", true}};

    for (const bool dark : {false, true}) {
        for (const auto& language : languages) {
            for (const auto& shot : shots) {
                SCOPED_TRACE(testing::Message() << language.code << ' ' << shot.name << (dark ? " dark" : " light"));
                // A new fixture for each shot: "history-empty" comes after shots with cleanings
                // and would show their entries if the state were shared.
                SettingsViewFixture f;
                f.appState.setLanguage(language.language);
                f.appState.setIgnoredDomainsText(QStringLiteral("example.org\nintranet.example.com"));
                f.appState.setUserRulesText(QStringLiteral("sp_csd\nshop.example: clever*\nshop example: ref"));
                f.appState.setUnwrapRedirectsEnabled(true);
                if (shot.cleanings) {
                    for (int i = 0; i < 4; ++i) f.appState.record(threeParametersRemoved());
                }
                f.appState.setActiveAppTab(shot.tab);
                ASSERT_TRUE(f.open());
                // Set on the open window, so the switch has to reach items that already exist; the
                // wait below gives them time to repaint.
                f.controller.colorScheme()->setPreference(dark ? ColorScheme::Preference::dark
                                                               : ColorScheme::Preference::light);
                // The suffix is a switch as well as part of the file name: a shot renamed without
                // "-end" would silently show the top of its tab.
                if (QByteArray(shot.name).endsWith("-end")) {
                    // The end of the form: statistics, version and updates.
                    QQuickItem* flickable = f.item(shot.tab == AppTab::general ? "generalTab" : "cleaningTab")
                                                ->property("contentItem")
                                                .value<QQuickItem*>();
                    // The furthest scroll position is the content's height less the visible
                    // height: 900 of content in a view of 600 scrolls to 300.
                    flickable->setProperty("contentY",
                                           flickable->property("contentHeight").toDouble() - flickable->height());
                }
                // Pictures (the tab symbols) come from the image provider.
                QTest::qWait(100);
                const QImage image = f.window()->grabWindow();
                ASSERT_FALSE(image.isNull());
                // EXPECT rather than ASSERT, so the picture is still saved when the view warned
                // and can help to find out why.
                EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
                // One arg call fills all four places in a single pass, so a "%2" inside the
                // folder's name is not replaced. Example: settings-general-end-de-dark.png.
                const QString path =
                    QStringLiteral("%1/settings-%2-%3-%4.png")
                        .arg(folder, QString::fromLatin1(shot.name), QString::fromLatin1(language.code),
                             QString::fromLatin1(dark ? "dark" : "light"));
                ASSERT_TRUE(image.save(path)) << path.toStdString();
                std::cout << path.toStdString() << '\n';
            }
        }
    }
}

// The settings window (light, General) beside the open popover after a
// cleaning, on one picture, as they would stand on a desktop.
TEST(SettingsScreenshot, BesideThePopover) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the settings screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
        SettingsViewFixture settings;
        for (int i = 0; i < 4; ++i) settings.appState.record(threeParametersRemoved());
        ASSERT_TRUE(settings.open());
        settings.controller.colorScheme()->setPreference(dark ? ColorScheme::Preference::dark
                                                              : ColorScheme::Preference::light);
        QTest::qWait(100);
        const QImage window = settings.window()->grabWindow();

        PopoverViewFixture popover;
        // The popover has a model of its own, so it needs the same four cleanings for both halves
        // to agree.
        for (int i = 0; i < 4; ++i) popover.appState.record(threeParametersRemoved());
        ASSERT_TRUE(popover.load()) << qPrintable(popover.warningText());
        ASSERT_TRUE(popover.openAndSettle());
        const QImage panel = popover.window->grabWindow();

        // 72 is three margins of 24 (left, between, right) and 48 is two (top, bottom). A window
        // of 600 and a panel of 306 give 978: the panel starts at 648, ends at 954 and leaves 24.
        QImage both(window.width() + panel.width() + 72, std::max(window.height(), panel.height()) + 48,
                    QImage::Format_ARGB32_Premultiplied);
        both.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xd8, 0xdc, 0xe2));
        QPainter painter(&both);
        painter.drawImage(24, 24, window);
        painter.drawImage(window.width() + 48, 24, panel);
        // Painting has to be finished before the image is saved; the painter would otherwise stay
        // active on it until the end of the loop body.
        painter.end();
        const QString path = QStringLiteral("%1/settings-beside-popover-%2.png").arg(folder, dark ? "dark" : "light");
        ASSERT_TRUE(both.save(path)) << path.toStdString();
        std::cout << path.toStdString() << '\n';
    }
}
