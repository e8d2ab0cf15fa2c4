// The popover's QML view over its view model: it loads without warnings,
// takes the model's size, reveals its sections with the sequence and writes
// the model only through its switch.
#include "PopoverViewFixture.h"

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

// Where each section sits, in the view's coordinates, and where the stack ends.
QList<QRectF> sectionPlaces(const PopoverViewFixture& f) {
    QList<QRectF> places;
    for (const char* section : {"header", "hero", "stats", "last", "footer", "stack"}) {
        const QQuickItem* item = f.item(section);
        places += item->mapRectToItem(f.root(), QRectF(0, 0, item->width(), item->height()));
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
        if (!QFontDatabase::hasFamily(family)) GTEST_SKIP() << qPrintable(family) << " is not installed (scripts/setup installs it)";

    QList<QRectF> compactPlaces, resultPlaces;
    for (const QString& family : families) {
        SCOPED_TRACE(family.toStdString());
        ApplicationFont font(family);
        PopoverViewFixture f;
        ASSERT_TRUE(f.load()) << qPrintable(f.warningText());
        ASSERT_TRUE(f.openAndSettle());
        ASSERT_EQ(QFontInfo(f.item("status")->property("font").value<QFont>()).family(), family);
        const QList<QRectF> compact = sectionPlaces(f);
        // The stack lays out anew before the next frame is drawn.
        QSignalSpy drawn(f.window.get(), &QQuickWindow::frameSwapped);
        f.appState.record(threeParametersRemoved());
        ASSERT_TRUE(drawn.wait(5000));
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
          "qml/Components/StatTile.qml",
          "qml/Components/LinkPreviewRow.qml", "qml/Components/LinkComparisonView.qml",
          "qml/Components/StatusSealIcon.qml", "qml/Components/StaggerReveal.qml",
          "qml/Components/MorphingPanelBackground.qml", "qml/Popover/PopoverView.qml"}) {
        QQmlComponent component(views.engine(), ViewEngine::viewUrl(QString::fromLatin1(path)));
        QString errors;
        for (const QQmlError& error : component.errors()) errors += error.toString() + u'\n';
        EXPECT_TRUE(component.isReady()) << path << '\n' << qPrintable(errors);
    }
}
