// The history's QML views over the list model: the list and its cards load
// without warnings and show the model's roles, the card's buttons call the
// actions, and the detail sheet is a 720 x 560 window that "Close" and the
// Escape key close and its footer buttons do not.
#include "HistoryViewFixture.h"

#include <QQmlComponent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::tests;

namespace {

QString textOf(const QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// Opens the sheet of `row` with its "Details" button and waits for it.
QQuickWindow* openSheet(HistoryViewFixture& f, int row) {
    QQuickItem* card = f.card(row);
    if (!card) return nullptr;
    HistoryViewFixture::click(HistoryViewFixture::itemNamed(card, "detailsButton"));
    if (!QTest::qWaitFor([] { return HistoryViewFixture::sheet() != nullptr; }, 5000)) return nullptr;
    QQuickWindow* sheet = HistoryViewFixture::sheet();
    sheet->requestActivate();
    return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
}

bool sheetClosed(HistoryViewFixture& f) {
    return QTest::qWaitFor([&] { return HistoryViewFixture::sheet() == nullptr && f.model.detail() == nullptr; }, 5000);
}

}  // namespace

TEST(HistoryQml, CardsShowTheRolesAndFollowTheModel) {
    HistoryViewFixture f;
    f.appState.record(cleaning("https://a.example/?x=1", "https://a.example/", {}));
    f.appState.record(threeParametersRemoved());
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    // The cards are as wide as the list leaves them, and the model cuts for that.
    EXPECT_EQ(f.model.rowWidth(), f.root()->property("rowWidth").toReal());
    EXPECT_GT(f.model.rowWidth(), 600);

    QQuickItem* newest = f.card(0);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(newest, "countLabel")), "3 removed");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(newest, "relativeTime")), "just now");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(newest, "restoreButton")), "Restore Original");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(newest, "copyButton")), "Copy Clean Link");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(newest, "detailsButton")), "Details");
    QQuickItem* names = HistoryViewFixture::itemNamed(newest, "removedNames");
    EXPECT_TRUE(names->isVisible());
    EXPECT_EQ(textOf(names), "utm_source, utm_medium, fbclid");
    EXPECT_LE(names->width(), 300);
    // With room to spare the names are shown whole, not cut by a rounded-down width.
    EXPECT_FALSE(names->property("truncated").toBool()) << names->width() << " of " << names->implicitWidth();
    // The model's cut fits the card's own two lines, at this width and a narrower one.
    for (const int width : {420, 360}) {
        f.window->resize(width, 560);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.root()->width() == width; }, 5000));
        QTest::qWait(20);
        const QList<QQuickItem*> previews = HistoryViewFixture::itemsNamed(f.card(0), QStringLiteral("preview"));
        ASSERT_EQ(previews.size(), 2);
        for (QQuickItem* preview : previews) {
            EXPECT_FALSE(preview->property("truncated").toBool()) << width << ' ' << qPrintable(textOf(preview));
            EXPECT_EQ(preview->property("lineCount").toInt(), 2) << width;
            EXPECT_EQ(preview->width(), f.model.previewWidth());
        }
        EXPECT_EQ(textOf(previews[0]), f.model.data(f.model.index(0), HistoryListModel::OriginalPreviewRole));
        // Nothing runs out of the card: the names give way to the buttons.
        for (const char* name : {"relativeTime", "removedNames"}) {
            const QQuickItem* item = HistoryViewFixture::itemNamed(f.card(0), name);
            EXPECT_LE(item->mapToItem(f.card(0), QPointF(item->width(), 0)).x(), f.card(0)->width() - 14 + 0.5)
                << name << ' ' << width;
        }
        EXPECT_TRUE(textOf(previews[0]).contains(QChar(0x2026))) << width;
    }
    EXPECT_TRUE(
        textOf(HistoryViewFixture::itemsNamed(f.card(0), QStringLiteral("preview"))[1]).contains(QChar(0x2026)));
    // No names, no names text; the buttons stay.
    QQuickItem* older = f.card(1);
    ASSERT_NE(older, nullptr);
    EXPECT_FALSE(HistoryViewFixture::itemNamed(older, "removedNames")->isVisible());
    EXPECT_TRUE(HistoryViewFixture::itemNamed(older, "detailsButton")->isVisible());

    // A new cleaning comes in at the top; German changes every text at once.
    f.appState.record(cleaning("https://b.example/?fbclid=2", "https://b.example/", {"fbclid"}));
    f.appState.setLanguage(AppLanguage::german);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.card(2) != nullptr; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(0), "countLabel")), "1 entfernt");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(0), "removedNames")), "fbclid");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(1), "countLabel")), "3 entfernt");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(1), "relativeTime")), "gerade eben");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(1), "restoreButton")), "Original");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(1), "copyButton")), "Clean-Link kopieren");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(1), "detailsButton")), "Details");
    f.scheduler.advance(Seconds(61));
    QTest::qWait(20);
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(f.card(1), "relativeTime")), "vor 1 Minute");
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// Names that fit are shown whole, on every card as the list scrolls (and
// reuses the cards that went out of sight): the layout's whole pixels never
// cut them.
TEST(HistoryQml, NamesThatFitAreShownWhole) {
    HistoryViewFixture f;
    for (int i = 0; i < 14; ++i) {
        if (i % 2)
            f.appState.record(cleaning("https://a.example/?fbclid=1", "https://a.example/", {"fbclid"}));
        else
            f.appState.record(cleaning("https://b.example/?utm_source=1&utm_medium=2", "https://b.example/",
                                       {"utm_source", "utm_medium", "utm_campaign"}));
    }
    ASSERT_TRUE(f.load(QSize(628, 400))) << qPrintable(f.warningText());
    QQuickItem* list = HistoryViewFixture::itemNamed(f.root(), "historyCards");
    for (int step = 0; step < 12; ++step) {
        list->setProperty("contentY", list->property("contentY").toReal() + 97);
        QTest::qWait(10);
        for (QQuickItem* names : HistoryViewFixture::itemsNamed(f.root(), QStringLiteral("removedNames"))) {
            if (!names->isVisible() || !names->parentItem()->isVisible()) continue;
            EXPECT_FALSE(names->property("truncated").toBool()) << step << ' ' << qPrintable(textOf(names)) << ' '
                                                                << names->width() << " of " << names->implicitWidth();
        }
    }
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// The card's buttons keep their whole titles beside the removed names in a
// window of the usual width: the layout gives whole pixels, and a button's
// width rounded down below its text's would cut it.
TEST(HistoryQml, CardButtonTitlesAreShownWhole) {
    HistoryViewFixture f;
    f.appState.record(cleaning("https://b.example/?utm_source=1&utm_medium=2&fbclid=3", "https://b.example/",
                               {"utm_source", "utm_medium", "fbclid"}));
    ASSERT_TRUE(f.load(QSize(628, 400))) << qPrintable(f.warningText());
    ASSERT_NE(f.card(0), nullptr);
    for (const char* name : {"restoreButton", "copyButton", "detailsButton"}) {
        QQuickItem* button = HistoryViewFixture::itemNamed(f.card(0), name);
        ASSERT_NE(button, nullptr) << name;
        const auto* title = button->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(title, nullptr) << name;
        EXPECT_FALSE(title->property("truncated").toBool())
            << name << ": " << title->width() << " of " << title->implicitWidth();
    }
}

TEST(HistoryQml, CardButtonsPutTheirRowsTextsOnTheClipboard) {
    HistoryViewFixture f;
    f.appState.record(cleaning("https://a.example/?utm_source=1", "https://a.example/", {"utm_source"}));
    f.appState.record(cleaning("https://b.example/?utm_source=2", "https://b.example/", {"utm_source"}));
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    ASSERT_NE(f.card(1), nullptr);
    HistoryViewFixture::click(HistoryViewFixture::itemNamed(f.card(1), "restoreButton"));
    EXPECT_EQ(f.clipboard.plainText(), "https://a.example/?utm_source=1");
    HistoryViewFixture::click(HistoryViewFixture::itemNamed(f.card(0), "copyButton"));
    EXPECT_EQ(f.clipboard.plainText(), "https://b.example/");
    EXPECT_EQ(f.appState.totalCleaned(), 2);
    EXPECT_EQ(f.model.count(), 2);
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// The Tab key goes through the cards in the order they are shown, also after
// a card has been added on top of the open list.
TEST(HistoryQml, TabGoesThroughTheCardsInTheOrderShown) {
    HistoryViewFixture f;
    f.appState.record(cleaning("https://a.example/?utm_source=1", "https://a.example/", {"utm_source"}));
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    f.appState.record(cleaning("https://b.example/?utm_source=2", "https://b.example/", {"utm_source"}));
    // The card that was there becomes row 1 at once; the new one is made for row 0 later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.card(0) != nullptr && f.card(1) != nullptr; }));

    // Every button of the newest card, then the older card's.
    const QList<QQuickItem*> expected = {HistoryViewFixture::itemNamed(f.card(0), "restoreButton"),
                                         HistoryViewFixture::itemNamed(f.card(0), "copyButton"),
                                         HistoryViewFixture::itemNamed(f.card(0), "detailsButton"),
                                         HistoryViewFixture::itemNamed(f.card(1), "restoreButton"),
                                         HistoryViewFixture::itemNamed(f.card(1), "copyButton"),
                                         HistoryViewFixture::itemNamed(f.card(1), "detailsButton")};
    // Entering the list from before it, as Tab from the History tab's header does.
    const auto tabOrder = [&] {
        QList<QQuickItem*> order;
        QQuickItem* item = f.root()->nextItemInFocusChain(true);
        for (int i = 0; i < expected.size() && item; ++i, item = item->nextItemInFocusChain(true)) order.append(item);
        return order;
    };
    // The list puts its cards in order on the event loop's next turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabOrder() == expected; }));
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

TEST(HistoryQml, SheetClosesOnCloseAndEscapeButNotOnItsFooterButtons) {
    HistoryViewFixture f;
    f.appState.record(threeParametersRemoved());
    f.appState.record(cleaning("https://b.example/?fbclid=2", "https://b.example/", {"fbclid"}));
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());

    QQuickWindow* sheet = openSheet(f, 1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(720, 560));
    EXPECT_EQ(sheet->modality(), Qt::WindowModal);
    EXPECT_EQ(sheet->transientParent(), f.window.get());
    // Centred on the window under it, fixed in size, with nothing to maximise.
    EXPECT_LE((sheet->geometry().center() - f.window->geometry().center()).manhattanLength(), 2)
        << sheet->x() << ',' << sheet->y();
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    EXPECT_FALSE(sheet->flags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(sheet->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(f.card(1)->property("showingDetails").toBool());
    EXPECT_FALSE(f.card(0)->property("showingDetails").toBool());
    QQuickItem* content = sheet->contentItem();
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(content, "detailTitle")), "Full Link Details");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(content, "detailCount")), "3 removed");
    // Both texts whole, in their boxes.
    const QList<QQuickItem*> blocks = HistoryViewFixture::itemsNamed(content, QStringLiteral("textBlock"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(textOf(blocks[0]), QString::fromStdString(threeParametersRemoved().originalText));
    EXPECT_EQ(textOf(blocks[1]), QString::fromStdString(threeParametersRemoved().cleanedText));
    EXPECT_TRUE(blocks[0]->property("selectByMouse").toBool());
    EXPECT_GT(blocks[0]->property("lineCount").toInt(), 1);  // wrapped

    // The footer's buttons act and leave the sheet open.
    HistoryViewFixture::click(HistoryViewFixture::itemNamed(content, "restoreButton"));
    EXPECT_EQ(f.clipboard.plainText(), QString::fromStdString(threeParametersRemoved().originalText));
    HistoryViewFixture::click(HistoryViewFixture::itemNamed(content, "copyButton"));
    EXPECT_EQ(f.clipboard.plainText(), QString::fromStdString(threeParametersRemoved().cleanedText));
    QTest::qWait(50);
    EXPECT_EQ(HistoryViewFixture::sheet(), sheet);
    EXPECT_NE(f.model.detail(), nullptr);

    HistoryViewFixture::click(HistoryViewFixture::itemNamed(content, "closeButton"));
    ASSERT_TRUE(sheetClosed(f));
    EXPECT_FALSE(f.card(1)->property("showingDetails").toBool());

    // Escape, with the text's selection under way: German this time.
    f.appState.setLanguage(AppLanguage::german);
    sheet = openSheet(f, 0);
    ASSERT_NE(sheet, nullptr);
    content = sheet->contentItem();
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(content, "detailTitle")), "Link-Details");
    EXPECT_EQ(textOf(HistoryViewFixture::itemNamed(content, "closeButton")), "Schließen");
    QQuickItem* text = HistoryViewFixture::itemNamed(content, "textBlock");
    ASSERT_NE(text, nullptr);
    QTest::mousePress(sheet, Qt::LeftButton, {}, text->mapToScene(QPointF(13, 6)).toPoint());
    QTest::mouseMove(sheet, text->mapToScene(QPointF(200, 6)).toPoint());
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, text->mapToScene(QPointF(200, 6)).toPoint());
    EXPECT_FALSE(text->property("selectedText").toString().isEmpty());
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(sheetClosed(f));
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// A text of megabytes: the sheet opens with its box at the full 190 and lays
// out only the blocks in sight.
TEST(HistoryQml, SheetOfAMegabyteTextLaysOutOnlyWhatIsInSight) {
    HistoryViewFixture f;
    std::string prose;
    while (prose.size() < 2'000'000) prose += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    f.appState.record(
        cleaning(prose + "https://a.example/?utm_source=x", prose + "https://a.example/", {"utm_source"}));
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    QQuickWindow* sheet = openSheet(f, 0);
    ASSERT_NE(sheet, nullptr);
    QQuickItem* content = sheet->contentItem();
    const QList<QQuickItem*> lists = HistoryViewFixture::itemsNamed(content, QStringLiteral("textList"));
    ASSERT_EQ(lists.size(), 2);
    for (QQuickItem* list : lists) {
        EXPECT_GT(list->property("count").toInt(), 400);
        EXPECT_EQ(list->parentItem()->height(), 190);
    }
    const int made = int(HistoryViewFixture::itemsNamed(content, QStringLiteral("textBlock")).size());
    EXPECT_LT(made, 12);
    // Scrolled to the end, the end of the text is there.
    QQuickItem* original = lists[0];
    QMetaObject::invokeMethod(original, "positionViewAtEnd");
    QTest::qWait(20);
    bool endShown = false;
    for (QQuickItem* block : HistoryViewFixture::itemsNamed(original, QStringLiteral("textBlock")))
        endShown = endShown || textOf(block).endsWith(u"?utm_source=x");
    EXPECT_TRUE(endShown);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(sheetClosed(f));
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// Each file on its own, so that a broken one names itself.
TEST(HistoryQml, EveryHistoryFileCompiles) {
    ViewEngine views;
    for (const char* path : {"qml/Settings/HistoryEntryRow.qml", "qml/Settings/HistoryList.qml",
                             "qml/Settings/HistoryEntryDetailView.qml", "qml/Settings/HistoryEntrySheet.qml"}) {
        QQmlComponent component(views.engine(), ViewEngine::viewUrl(QString::fromLatin1(path)));
        QString errors;
        for (const QQmlError& error : component.errors()) errors += error.toString() + u'\n';
        EXPECT_TRUE(component.isReady()) << path << '\n' << qPrintable(errors);
    }
}
