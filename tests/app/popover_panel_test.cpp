// The desktop popover panels share one window, kept between openings: only
// the panel that opened it last may move or hide it.
#include "Platform/PopoverPanel.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

class PopoverPanelTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, because the graphics API has to be chosen before
    // the first QQuickWindow exists.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    QtPopoverPanelFactory factory;
    const QRect frame{100, 30, 306, 386};
};

}  // namespace

TEST_F(PopoverPanelTest, EachOpeningShowsTheSameWindowAgain) {
    auto first = factory.makePanel(frame.size());
    first->open(frame);
    QQuickWindow* window = factory.popoverWindow().window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(first->isShown());
    EXPECT_EQ(first->frame(), frame);
    first->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(first->isShown());
    first.reset();

    auto second = factory.makePanel(QSize(306, 536));
    // The window outlives the panel destroyed above. The new size, 306 by 536, is already in place
    // after makePanel, before anything is opened.
    EXPECT_EQ(factory.popoverWindow().window(), window);
    EXPECT_EQ(window->size(), QSize(306, 536));
    second->open(QRect(QPoint(100, 30), QSize(306, 536)));
    EXPECT_TRUE(second->isShown());
}

TEST_F(PopoverPanelTest, AReplacedPanelNeitherMovesNorHidesTheWindow) {
    auto older = factory.makePanel(frame.size());
    older->open(frame);
    auto newer = factory.makePanel(frame.size());
    // The shift makes the frames differ (x is 100 for the older panel and 140 for the newer), so a
    // move made through the older one would show in the final frame check.
    const QRect newerFrame = frame.translated(40, 0);
    newer->open(newerFrame);
    EXPECT_FALSE(older->isShown());
    EXPECT_TRUE(newer->isShown());

    QSignalSpy olderPressed(older.get(), &PopoverPanel::pressedElsewhere);
    QSignalSpy newerPressed(newer.get(), &PopoverPanel::pressedElsewhere);
    // The shared window raises a single press. The panel in front passes it on, while the replaced
    // one has to stay silent although it still exists.
    emit factory.popoverWindow().pressedElsewhere();
    EXPECT_EQ(olderPressed.count(), 0);
    EXPECT_EQ(newerPressed.count(), 1);

    older->setFrame(frame);
    older->close();
    older.reset();
    EXPECT_TRUE(newer->isShown());
    EXPECT_EQ(newer->frame(), newerFrame);

    // Destroying the panel in front hides the window with it.
    newer.reset();
    EXPECT_FALSE(factory.popoverWindow().window()->isVisible());
}
