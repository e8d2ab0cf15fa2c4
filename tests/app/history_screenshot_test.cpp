// Pictures of the history for a person to look at: the list of cards in
// English and German with short and long texts, and the detail sheet of a
// long link and of a text of a megabyte. Written to $ORVANE_SCREENSHOT_DIR
// (skipped when it is unset).
#include "HistoryViewFixture.h"

#include <QDir>
#include <gtest/gtest.h>

#include <iostream>

using namespace orvane;
using namespace orvane::tests;

namespace {

// A short link, a copied paragraph with six names and the long shop link,
// made minutes and hours apart.
void fill(HistoryViewFixture& f) {
    f.appState.record(
        cleaning("https://news.example/story?utm_source=feed", "https://news.example/story", {"utm_source"}));
    f.scheduler.advance(Seconds(3 * 3600 + 60));
    f.appState.record(
        cleaning("Meeting notes: see https://docs.example.org/team/plans/2026/roadmap?utm_source=mail&utm_medium=email"
                 "&utm_campaign=spring&gclid=abc&fbclid=def&mc_cid=42 and reply by Friday.",
                 "Meeting notes: see https://docs.example.org/team/plans/2026/roadmap and reply by Friday.",
                 {"utm_source", "utm_medium", "utm_campaign", "gclid", "fbclid", "mc_cid"}));
    f.scheduler.advance(Seconds(5 * 60));
    f.appState.record(threeParametersRemoved());
    f.scheduler.advance(Seconds(10));
}

void save(const QImage& image, const QString& path) {
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::cout << path.toStdString() << '\n';
}

}  // namespace

TEST(HistoryScreenshot, CardsAndSheetInBothLanguages) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the history screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [language, code] : {std::pair{AppLanguage::english, "en"}, std::pair{AppLanguage::german, "de"}}) {
        SCOPED_TRACE(code);
        HistoryViewFixture f;
        f.appState.setLanguage(language);
        fill(f);
        // The History tab's width inside the 660 wide settings window.
        ASSERT_TRUE(f.load(QSize(628, 620))) << qPrintable(f.warningText());
        QTest::qWait(50);
        save(f.window->grabWindow(), QStringLiteral("%1/history-list-%2.png").arg(folder, QString::fromLatin1(code)));
        // Narrower, so that the long link is cut in the middle too.
        f.window->resize(420, 620);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.root()->width() == 420; }, 5000));
        QTest::qWait(50);
        save(f.window->grabWindow(),
             QStringLiteral("%1/history-list-narrow-%2.png").arg(folder, QString::fromLatin1(code)));
        f.window->resize(628, 620);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.root()->width() == 628; }, 5000));

        QQuickItem* card = f.card(0);
        ASSERT_NE(card, nullptr);
        HistoryViewFixture::click(HistoryViewFixture::itemNamed(card, "detailsButton"));
        ASSERT_TRUE(QTest::qWaitFor([] { return HistoryViewFixture::sheet() != nullptr; }, 5000));
        QQuickWindow* sheet = HistoryViewFixture::sheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        QTest::qWait(50);
        save(sheet->grabWindow(), QStringLiteral("%1/history-detail-%2.png").arg(folder, QString::fromLatin1(code)));
        f.model.closeDetails();
        EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
    }
}

TEST(HistoryScreenshot, SheetOfAMegabyteText) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the history screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    HistoryViewFixture f;
    std::string prose;
    for (int line = 1; prose.size() < 1'000'000; ++line)
        prose += "Line " + std::to_string(line) + ": Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";
    f.appState.record(
        cleaning(prose + "https://a.example/?utm_source=x", prose + "https://a.example/", {"utm_source"}));
    ASSERT_TRUE(f.load(QSize(628, 620))) << qPrintable(f.warningText());
    QTest::qWait(50);
    save(f.window->grabWindow(), QStringLiteral("%1/history-list-megabyte.png").arg(folder));
    f.model.showDetails(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return HistoryViewFixture::sheet() != nullptr; }, 5000));
    QQuickWindow* sheet = HistoryViewFixture::sheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::qWait(50);
    save(sheet->grabWindow(), QStringLiteral("%1/history-detail-megabyte.png").arg(folder));
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}
