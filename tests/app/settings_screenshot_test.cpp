// Pictures of the settings window for a person to look at: each tab in
// English and German (the general tab at its start and scrolled to its
// end), the history tab empty and with cleanings. Written to
// $ORVANE_SCREENSHOT_DIR (skipped when it is unset).
#include "SettingsViewFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <iostream>

using namespace orvane;
using namespace orvane::tests;

TEST(SettingsScreenshot, EveryTabInBothLanguages) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the settings screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        AppLanguage language;
        const char* code;
    } languages[] = {{AppLanguage::english, "en"}, {AppLanguage::german, "de"}};
    const struct {
        AppTab tab;
        const char* name;
        bool cleanings;
    } shots[] = {{AppTab::general, "general", true},
                 {AppTab::general, "general-end", true},
                 {AppTab::cleaning, "cleaning", true},
                 {AppTab::history, "history-empty", false},
                 {AppTab::history, "history", true}};

    for (const auto& language : languages) {
        for (const auto& shot : shots) {
            SCOPED_TRACE(testing::Message() << language.code << ' ' << shot.name);
            SettingsViewFixture f;
            f.appState.setLanguage(language.language);
            f.appState.setIgnoredDomainsText(QStringLiteral("example.org\nintranet.example.com"));
            if (shot.cleanings) {
                for (int i = 0; i < 4; ++i) f.appState.record(threeParametersRemoved());
            }
            f.appState.setActiveAppTab(shot.tab);
            ASSERT_TRUE(f.open());
            if (QByteArray(shot.name) == "general-end") {
                // The end of the form: statistics, version and updates.
                QQuickItem* flickable = f.item("generalTab")->property("contentItem").value<QQuickItem*>();
                flickable->setProperty("contentY", flickable->property("contentHeight").toDouble() - flickable->height());
            }
            // Pictures (the tab symbols) come from the image provider.
            QTest::qWait(100);
            const QImage image = f.window()->grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
            const QString path = QStringLiteral("%1/settings-%2-%3-%4.png")
                                     .arg(folder, QString::fromLatin1(shot.name), QString::fromLatin1(language.code),
                                          QGuiApplication::platformName());
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            std::cout << path.toStdString() << '\n';
        }
    }
}
