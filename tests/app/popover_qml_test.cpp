// The popover's QML view over its view model: it loads without warnings,
// takes the model's size, reveals its sections with the sequence and writes
// the model only through its switch.
#include "PopoverViewFixture.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QSet>
#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace orvane;
using namespace orvane::tests;

void PrintTo(const QRectF& r, std::ostream* out) {
    *out << '(' << r.x() << ", " << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}

namespace {

QString textOf(const QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// The first item named `name` under `item` in the visual tree (delegates of
// a Repeater are not QObject children of their row).
QQuickItem* visualChild(QQuickItem* item, const QString& name) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = visualChild(child, name)) return found;
    }
    return nullptr;
}

// The animations under `object` that are running, by class and name: the
// QObject tree and the visual tree both, for delegates live in the second.
QStringList runningAnimations(QObject* object) {
    QStringList found;
    QSet<QObject*> seen;
    std::function<void(QObject*)> walk = [&](QObject* node) {
        if (!node || seen.contains(node)) return;
        seen.insert(node);
        if (node->inherits("QQuickAbstractAnimation") && node->property("running").toBool())
            found.append(QString::fromLatin1(node->metaObject()->className()) + u' ' + node->objectName());
        for (QObject* child : node->children()) walk(child);
        if (auto* item = qobject_cast<QQuickItem*>(node))
            for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(object);
    return found;
}

// Where each section sits, in the view's coordinates, and where the stack
// ends, to a tenth of a point (a spring comes to rest within a few hundredths).
QList<QRectF> sectionPlaces(const PopoverViewFixture& f) {
    const auto tenth = [](qreal value) { return std::round(value * 10) / 10; };
    QList<QRectF> places;
    for (const char* section : {"header", "hero", "stats", "last", "footer", "stack"}) {
        const QQuickItem* item = f.item(section);
        const QRectF place = item->mapRectToItem(f.root(), QRectF(0, 0, item->width(), item->height()));
        places += QRectF(tenth(place.x()), tenth(place.y()), tenth(place.width()), tenth(place.height()));
    }
    return places;
}

// The application's font for as long as it lives.
struct ApplicationFont {
    QFont saved = QGuiApplication::font();
    explicit ApplicationFont(const QString& family) { QGuiApplication::setFont(QFont(family)); }
    ~ApplicationFont() { QGuiApplication::setFont(saved); }
};

}  // namespace

TEST(PopoverQml, LoadsWithoutWarningsAndGrowsWhenAResultArrives) {
    PopoverViewFixture f;
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    EXPECT_EQ(f.root()->size(), QSizeF(306, 386));
    ASSERT_NE(f.item("waiting"), nullptr);
    EXPECT_TRUE(f.item("waiting")->isVisible());
    EXPECT_FALSE(f.item("historyButton")->isVisible());
    EXPECT_FALSE(f.item("badge")->isVisible());
    EXPECT_EQ(f.item("hero")->height(), 130);

    ASSERT_TRUE(f.openAndSettle());
    // The counters roll to their new values rather than switch: the units
    // column of the links tile is still on its way just after the cleaning.
    QQuickItem* units = visualChild(f.item("stats"), QStringLiteral("digitColumn"));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->y(), 0);
    f.appState.record(threeParametersRemoved());
    EXPECT_GT(units->y(), -units->height() / 10 + 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return units->y() == -units->height() / 10; }, 5000));
    EXPECT_EQ(f.root()->size(), QSizeF(306, 536));
    EXPECT_EQ(f.item("hero")->height(), 196);
    EXPECT_TRUE(f.item("historyButton")->isVisible());
    EXPECT_TRUE(f.item("comparison")->isVisible());
    EXPECT_EQ(textOf(f.item("heroTitle")), "Cleaned");
    EXPECT_EQ(textOf(f.item("heroSubtitle")), "3 removed");
    // Everything fits: the last section ends inside the panel's padding.
    const QQuickItem* stack = f.item("stack");
    EXPECT_GE(stack->y(), 12);
    EXPECT_LE(stack->y() + stack->height(), 536 - 12 + 1);
    // The link rows cut a long link to one line.
    const auto links = f.item("comparison")->findChildren<QQuickItem*>(QStringLiteral("link"));
    ASSERT_EQ(links.size(), 2);
    for (const QQuickItem* link : links) EXPECT_TRUE(link->property("truncated").toBool());

    f.appState.setLanguage(AppLanguage::german);
    f.appState.setAppTheme(OrvaneTheme::light);
    f.appState.setStoreWriteFailure(QStringLiteral("/read-only/settings"));
    QTest::qWait(50);
    EXPECT_EQ(textOf(f.item("status")), "Aktiv");
    EXPECT_TRUE(f.item("error")->isVisible());
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// The panel's sizes are fixed, so the sections must not follow the font's
// line metrics: Noto Sans (the desktop font on KDE) has taller lines than
// DejaVu Sans, and the popover must look the same and fit with either.
TEST(PopoverQml, SectionsSitAlikeWithDejaVuSansAndNotoSans) {
    const QStringList families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")};
    for (const QString& family : families)
        if (!QFontDatabase::hasFamily(family))
            GTEST_SKIP() << qPrintable(family) << " is not installed (scripts/setup installs it)";

    QList<QRectF> compactPlaces, resultPlaces;
    for (const QString& family : families) {
        SCOPED_TRACE(family.toStdString());
        ApplicationFont font(family);
        PopoverViewFixture f;
        ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
        ASSERT_TRUE(f.openAndSettle());
        ASSERT_EQ(QFontInfo(f.item("status")->property("font").value<QFont>()).family(), family);
        const QList<QRectF> compact = sectionPlaces(f);
        // The stack lays out anew once the window has grown, and moves there.
        f.appState.record(threeParametersRemoved());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.item("hero")->height() == 196 && f.root()->property("settled").toBool(); }, 5000));
        ASSERT_EQ(f.root()->height(), 536);
        const QList<QRectF> result = sectionPlaces(f);
        EXPECT_GE(result.last().top(), 12);
        EXPECT_LE(result.last().bottom(), 536 - 12 + 1);
        if (compactPlaces.isEmpty()) {
            compactPlaces = compact;
            resultPlaces = result;
        } else {
            EXPECT_EQ(compact, compactPlaces);
            EXPECT_EQ(result, resultPlaces);
        }
        EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
    }
}

TEST(PopoverQml, SectionsFollowTheSequenceAndTheSwitchWritesTheModel) {
    PopoverViewFixture f;
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    // Nothing is out before the opening.
    for (const char* section : {"header", "hero", "stats", "last", "footer"})
        EXPECT_EQ(f.item(section)->opacity(), 0) << section;
    ASSERT_TRUE(f.openAndSettle());
    for (const char* section : {"header", "hero", "stats", "last", "footer"})
        EXPECT_EQ(f.item(section)->opacity(), 1) << section;
    EXPECT_EQ(f.item("shell")->property("expansion").toDouble(), 1.0);

    QQuickItem* toggle = f.item("autoCleanSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->size(), QSizeF(52, 29));
    QTest::mouseClick(f.window.get(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(26, 14)).toPoint());
    EXPECT_FALSE(f.appState.autoCleanEnabled());
    EXPECT_EQ(textOf(f.item("heroTitle")), "Paused");

    // The pointer over the hero card lifts it and tilts the seal towards it;
    // leaving puts both back.
    QQuickItem* hero = f.item("hero");
    QTest::mouseMove(f.window.get(), hero->mapToScene(QPointF(hero->width() - 2, 2)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(hero->scale() - 1.012) < 1e-4; }, 5000)) << hero->scale();
    EXPECT_GT(f.model.heroPointer().x(), 0.45);
    EXPECT_LT(f.model.heroPointer().y(), -0.45);
    QTest::mouseMove(f.window.get(), QPoint(2, f.window->height() - 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(hero->scale() - 1.0) < 1e-4; }, 5000)) << hero->scale();
    EXPECT_EQ(f.model.heroPointer(), QPointF(0, 0));

    // The closing folds everything away within the controller's close delay.
    f.animation.requestClose();
    f.scheduler.advance(Seconds(0.1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.root()->property("settled").toBool(); }, 10000));
    for (const char* section : {"header", "hero", "stats", "last", "footer"})
        EXPECT_EQ(f.item(section)->opacity(), 0) << section;
    EXPECT_EQ(f.item("shell")->property("expansion").toDouble(), 0.0);
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// Built ahead and kept between openings, the view moves only while its
// window is on screen; the background's swing starts from rest each time.
TEST(PopoverQml, NothingMovesWhileHidden) {
    PopoverViewFixture f;
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    QObject* background = f.item("panel");
    ASSERT_NE(background, nullptr);
    QObject* swing = background->findChild<QObject*>(QStringLiteral("drift"));
    ASSERT_NE(swing, nullptr);
    EXPECT_EQ(runningAnimations(f.window->contentItem()), QStringList());

    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(f.openAndSettle());
        EXPECT_TRUE(swing->property("running").toBool());
        EXPECT_TRUE(QTest::qWaitFor([&] { return background->property("drift").toDouble() > 0; }, 5000));
        // Only the swing goes on once the opening has come to rest.
        EXPECT_EQ(runningAnimations(f.window->contentItem()).size(), 1)
            << qPrintable(runningAnimations(f.window->contentItem()).join(u", "));

        f.window->hide();
        EXPECT_EQ(runningAnimations(f.window->contentItem()), QStringList());
        EXPECT_EQ(background->property("drift").toDouble(), 0.0);
        QTest::qWait(50);
        EXPECT_EQ(background->property("drift").toDouble(), 0.0);
    }
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// Each file on its own, so that a broken one names itself rather than
// showing up as "not a type" in the file that uses it.
TEST(PopoverQml, EveryPopoverFileCompiles) {
    ViewEngine views;
    for (const char* path :
         {"qml/Style/RoundedBox.qml", "qml/Style/SoftDisc.qml", "qml/Style/PremiumBackground.qml",
          "qml/Style/PremiumButtonStyle.qml", "qml/Style/PremiumSwitchToggleStyle.qml", "qml/Style/SwitchTrack.qml",
          "qml/Style/PremiumHover.qml", "qml/Style/FixedLineText.qml", "qml/Components/RollingDigits.qml",
          "qml/Components/StatTile.qml", "qml/Components/LinkPreviewRow.qml", "qml/Components/LinkComparisonView.qml",
          "qml/Components/StatusSealIcon.qml", "qml/Components/StaggerReveal.qml",
          "qml/Components/MorphingPanelBackground.qml", "qml/Popover/PopoverView.qml"}) {
        QQmlComponent component(views.engine(), ViewEngine::viewUrl(QString::fromLatin1(path)));
        QString errors;
        for (const QQmlError& error : component.errors()) errors += error.toString() + u'\n';
        EXPECT_TRUE(component.isReady()) << path << '\n' << qPrintable(errors);
    }
}

// The error line sits inside the rounded panel, below the last card, and is
// read whole: wrapped rather than cut, the panel taller by its lines.
TEST(PopoverQml, ErrorLineIsReadWholeInsideThePanel) {
    const QString longFolder = QStringLiteral("/media/backup-drive/home/someone/.config/Orvane/Orvane");
    const struct {
        const char* name;
        bool withResult;
        QString folder;
        int lines;
    } cases[] = {
        {"no result, short folder", false, QStringLiteral("/ro"), 1},
        {"no result, long folder", false, longFolder, 2},
        {"result, short folder", true, QStringLiteral("/ro"), 1},
        {"result, long folder", true, longFolder, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopoverViewFixture f;
        if (c.withResult) f.appState.record(threeParametersRemoved());
        f.appState.setStoreWriteFailure(c.folder);
        ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
        ASSERT_TRUE(f.openAndSettle());
        const int panel = c.withResult ? 536 : 386;
        const int height = panel + 10 + 12 * c.lines;
        EXPECT_EQ(f.model.viewHeight(), height);
        EXPECT_EQ(PopoverViewModel::heightFor(f.appState), height);
        EXPECT_EQ(f.root()->height(), height);

        QQuickItem* error = f.item("error");
        ASSERT_TRUE(error->isVisible());
        EXPECT_EQ(error->property("lineCount").toInt(), c.lines);
        EXPECT_FALSE(error->property("truncated").toBool());
        EXPECT_TRUE(error->property("text").toString().endsWith(c.folder + u'.'));
        // Inside the padding, and so inside the rounded corners: its box's
        // lower corners lie within the corner arcs (radius 30).
        const QRectF box = error->mapRectToItem(f.root(), QRectF(0, 0, error->width(), error->height()));
        EXPECT_LE(box.bottom(), height - 12 + 0.5);
        EXPECT_GE(box.left(), 12);
        EXPECT_LE(box.right(), 306 - 12);
        const QPointF arcCentre(30, height - 30);
        EXPECT_LE(std::hypot(box.left() - arcCentre.x(), box.bottom() - arcCentre.y()), 30);
        // The sections above sit where they sit without an error.
        const QQuickItem* header = f.item("header");
        EXPECT_EQ(header->mapToItem(f.root(), QPointF(0, 0)).y(), c.withResult ? 18 : 35);
        EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
    }
}

// Counters of any length stay inside their tiles: a long one is drawn smaller.
TEST(PopoverQml, CountersOfManyDigitsFitTheirTiles) {
    for (const qint64 value : {qint64(7), qint64(99999), qint64(123456), qint64(1234567), qint64(123456789012)}) {
        SCOPED_TRACE(value);
        PopoverViewFixture f(PopoverViewFixture::Counters{value, value, value});
        ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
        ASSERT_TRUE(f.openAndSettle());
        QQuickItem* stats = f.item("stats");
        QList<QQuickItem*> tiles;
        for (QQuickItem* child : stats->childItems())
            if (visualChild(child, QStringLiteral("digits"))) tiles.append(child);
        ASSERT_EQ(tiles.size(), 3);
        for (QQuickItem* tile : tiles) {
            QQuickItem* digits = visualChild(tile, QStringLiteral("digits"));
            const QRectF drawn = digits->mapRectToItem(tile, QRectF(0, 0, digits->implicitWidth(), digits->height()));
            EXPECT_GE(drawn.left(), 9 - 0.01);
            EXPECT_LE(drawn.right(), tile->width() - 9 + 0.01) << "tile " << tile->width();
            // Five digits and fewer keep their full size.
            if (QString::number(value).size() <= 5) EXPECT_EQ(digits->scale(), 1.0);
        }
    }
}

namespace {

// What the view looks like at each frame it draws, from the GUI thread.
struct FrameLog {
    struct Look {
        qint64 ms;
        double headerTop, panelHeight, windowHeight, title, fadingTitle;
    };
    QList<Look> looks;
    QElapsedTimer clock;
    QMetaObject::Connection connection;

    void start(PopoverViewFixture& f) {
        clock.start();
        connection = QObject::connect(f.window.get(), &QQuickWindow::afterAnimating, f.window.get(), [this, &f] {
            looks.append({clock.elapsed(), f.item("header")->mapToItem(f.root(), QPointF(0, 0)).y(),
                          f.item("panel")->height(), double(f.window->height()), f.item("heroTitle")->opacity(),
                          f.item("fadingTitle")->opacity()});
        });
    }
    ~FrameLog() { QObject::disconnect(connection); }
};

}  // namespace

// A cleaning while the popover is open: the sections keep their layout until
// the window has grown (the host grows it a moment later), then the panel,
// the hero and the stack move to the new layout with a spring: the header
// glides rather than jumps, and the two titles are never drawn together.
TEST(PopoverQml, ACleaningGrowsThePanelIntoTheGrownWindowSmoothly) {
    PopoverViewFixture f;
    f.appState.setAppTheme(OrvaneTheme::aurora);
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    ASSERT_TRUE(f.openAndSettle());
    // From here the window has the size the test gives it, as the host's has.
    f.window->setResizeMode(QQuickView::SizeRootObjectToView);
    const double compactTop = f.item("header")->mapToItem(f.root(), QPointF(0, 0)).y();

    FrameLog log;
    log.start(f);
    f.appState.record(threeParametersRemoved());
    EXPECT_EQ(f.model.viewHeight(), 536);
    // Frames drawn meanwhile show the old layout, whole, in the old window.
    QSignalSpy frames(f.window.get(), &QQuickWindow::frameSwapped);
    f.window->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 3 || (f.window->update(), false); }, 5000));
    EXPECT_EQ(f.window->height(), 386);
    EXPECT_TRUE(f.item("waiting")->isVisible());
    EXPECT_EQ(f.item("hero")->height(), 130);
    EXPECT_EQ(f.item("panel")->height(), 386);

    f.window->resize(306, 536);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.item("hero")->height() == 196 && f.root()->property("settled").toBool(); }, 5000));
    EXPECT_TRUE(f.item("historyButton")->isVisible());
    const double grownTop = f.item("header")->mapToItem(f.root(), QPointF(0, 0)).y();
    EXPECT_EQ(grownTop, 18);
    EXPECT_EQ(f.item("panel")->height(), 536);

    int between = 0;
    double largestStep = 0;
    for (qsizetype i = 0; i < log.looks.size(); ++i) {
        const FrameLog::Look& look = log.looks[i];
        EXPECT_LE(look.panelHeight, look.windowHeight) << "at " << look.ms << " ms";
        EXPECT_TRUE(look.title < 0.01 || look.fadingTitle < 0.01)
            << "both titles drawn at " << look.ms << " ms: " << look.title << ", " << look.fadingTitle;
        if (look.headerTop > grownTop + 1 && look.headerTop < compactTop - 1) ++between;
        if (i > 0) largestStep = std::max(largestStep, std::abs(look.headerTop - log.looks[i - 1].headerTop));
    }
    EXPECT_GE(between, 2) << "the header jumped to its new place";
    EXPECT_LT(largestStep, (compactTop - grownTop) / 2);
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// Closing: the sections fold away inside the shell as it shrinks into the
// pill; no frame shows any of them outside it (there is no blur to smudge
// them away, so what is left outside is drawn sharp over the desktop).
TEST(PopoverQml, ClosingDrawsNothingOutsideTheShrinkingShell) {
    PopoverViewFixture f;
    f.appState.setAppTheme(OrvaneTheme::aurora);  // white text, far from the empty window's black
    f.appState.record(threeParametersRemoved());
    f.scheduler.advance(Seconds(2));
    ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
    ASSERT_TRUE(f.openAndSettle());
    QQuickItem* panel = f.item("panel");

    f.animation.requestClose();
    QElapsedTimer clock;
    clock.start();
    qint64 advancedMs = 0;
    int looks = 0, worst = 0;
    qint64 worstAt = 0;
    QImage worstImage;
    // Until the controller would take the panel away.
    while (clock.elapsed() < 250) {
        QTest::qWait(8);  // the springs move on the event loop
        // The sequence's steps in step with the springs' real time.
        const qint64 now = clock.elapsed();
        f.scheduler.advance(Seconds(double(now - advancedMs) / 1000));
        advancedMs = now;
        const QImage image = f.window->grabWindow().convertToFormat(QImage::Format_ARGB32);
        const QRectF shell =
            panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).adjusted(-2, -2, 2, 2);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (shell.contains(QPointF(x + 0.5, y + 0.5))) continue;
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 0 && qGray(pixel.rgb()) * pixel.alphaF() > 60) ++outside;
            }
        }
        ++looks;
        if (outside > worst) worst = outside, worstAt = now, worstImage = image;
    }
    EXPECT_GE(looks, 3);
    if (worst > 0 && !qEnvironmentVariableIsEmpty("ORVANE_SCREENSHOT_DIR"))
        worstImage.save(qEnvironmentVariable("ORVANE_SCREENSHOT_DIR") + QStringLiteral("/popover-closing-worst.png"));
    EXPECT_EQ(worst, 0) << "pixels drawn outside the shell, at most at " << worstAt << " ms after the close began";
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// A switch that is off stays in sight on every theme's ground: on the light
// one its white track would vanish, and an outline keeps it at a contrast of
// at least 3 to the ground just above it.
TEST(PopoverQml, SwitchOffTrackStandsOutFromTheGround) {
    for (const OrvaneTheme theme :
         {OrvaneTheme::light, OrvaneTheme::aurora, OrvaneTheme::ocean, OrvaneTheme::graphite}) {
        SCOPED_TRACE(rawValue(theme).toStdString());
        PopoverViewFixture f;
        f.appState.setAppTheme(theme);
        f.appState.setAutoCleanEnabled(false);
        ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
        ASSERT_TRUE(f.openAndSettle());
        const QImage image = f.window->grabWindow().convertToFormat(QImage::Format_RGB32);
        QQuickItem* toggle = f.item("autoCleanSwitch");
        const QPoint corner = toggle->mapToScene(QPointF(0, 0)).toPoint();
        // The track's straight top edge right of the knob, and the ground 3 above it.
        const QColor edge = image.pixelColor(corner + QPoint(32, 0));
        const QColor ground = image.pixelColor(corner + QPoint(32, -3));
        const double ratio = contrastRatio(edge, ground);
        std::printf("%s: off track edge %s on ground %s, contrast %.2f\n", qPrintable(rawValue(theme)),
                    qPrintable(edge.name()), qPrintable(ground.name()), ratio);
        if (theme == OrvaneTheme::light)
            EXPECT_GE(ratio, 3.0);
        else
            EXPECT_GT(ratio, 1.1);
    }
}
