#include "ViewEngine.h"

#include "Spring.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace orvane;

namespace {

QString errorsOf(const QQmlComponent& component) {
    QString text;
    for (const QQmlError& error : component.errors()) text += error.toString() + u'\n';
    return text;
}

QImage picture(ViewEngine& views, const QString& id, QSize size = QSize(24, 24)) {
    auto* provider = dynamic_cast<QQuickImageProvider*>(views.engine()->imageProvider(QStringLiteral("orvane")));
    if (!provider) {
        ADD_FAILURE() << "no image provider";
        return {};
    }
    QSize actual;
    return provider->requestImage(id, &actual, size);
}

// The library is static and the module has no plugin: what reaches a program
// is what the linker kept. This looks at it from QML, as a view does.
TEST(ViewEngine, ModuleFilesAndTypesReachQml) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Orvane/qmldir")));
    EXPECT_TRUE(QFile::exists(ViewEngine::viewUrl(QStringLiteral("qml/Toast/CleanToastView.qml"))
                                  .toString()
                                  .mid(3)));  // "qrc:/..." as ":/..."

    ViewEngine views;
    QQmlComponent component(views.engine());
    // The singletons, a C++ type as a property type, and a file of the module by its type name.
    component.setData(R"(
        import QtQuick
        import Orvane
        Item {
            property real spring: Springs.spring(0.5, 0.78)
            property real damping: Springs.damping(0.5, 0.78)
            property url wand: Symbols.url("wand.and.sparkles", "white")
            property CleanToastViewModel toast: null
            property Component card: Component { CleanToastView {} }
        })",
                      QUrl(QStringLiteral("qrc:/Orvane/test.qml")));
    ASSERT_TRUE(component.isReady()) << qPrintable(errorsOf(component));
    QScopedPointer<QObject> item(component.create());
    ASSERT_NE(item, nullptr) << qPrintable(errorsOf(component));
    const SpringAnimationParameters expected = springAnimationParameters(0.5, 0.78);
    EXPECT_DOUBLE_EQ(item->property("spring").toDouble(), expected.spring);
    EXPECT_DOUBLE_EQ(item->property("damping").toDouble(), expected.damping);
    EXPECT_EQ(item->property("wand").toUrl(), QUrl(QStringLiteral("image://orvane/symbol/wand.and.sparkles/ffffff")));

    // Made by C++ only.
    QQmlComponent create(views.engine());
    create.setData("import Orvane\nCleanToastViewModel {}", QUrl());
    EXPECT_FALSE(create.isReady());
}

// A view that does not compile is reported and leaves the window empty; the
// application goes on.
TEST(ViewEngine, AViewThatDoesNotLoadIsReportedAndNothingIsMade) {
    ViewEngine views;
    QQuickWindow window;
    QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    static QStringList* seen = nullptr;
    seen = &warnings;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { seen->append(text); });
    QQuickItem* view =
        views.createView(window, QStringLiteral("qml/NoSuchView.qml"), {}, "missing", ViewEngine::ViewSize::own);
    qInstallMessageHandler(previous);
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(window.contentItem()->childItems().isEmpty());
    EXPECT_TRUE(warnings.filter(QStringLiteral("the missing view did not load")).size() >= 1)
        << qPrintable(warnings.join('\n'));
}

TEST(ViewEngine, OneEngineMadeOnFirstUse) {
    ViewEngine views;
    QQmlEngine* engine = views.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(views.engine(), engine);
}

TEST(ViewEngine, PicturesOfTheProviderAndOfAddedSources) {
    ViewEngine views;
    // A glyph in one colour: every drawn pixel has that colour.
    const QImage wand = picture(views, QStringLiteral("symbol/wand.and.sparkles/ff0000"));
    ASSERT_EQ(wand.size(), QSize(24, 24));
    int drawn = 0;
    for (int y = 0; y < wand.height(); ++y)
        for (int x = 0; x < wand.width(); ++x)
            if (const QColor c = wand.pixelColor(x, y); c.alpha() > 200) {
                ++drawn;
                EXPECT_EQ(c.rgb() & 0xffffff, 0xff0000u) << x << "," << y;
            }
    EXPECT_GT(drawn, 10);
    EXPECT_TRUE(picture(views, QStringLiteral("symbol/no.such.glyph/ffffff")).pixelColor(12, 12).alpha() == 0);

    // A glyph in two layers: the check (primary) in the first colour inside
    // the disc (secondary) in the second; the second colour keeps its alpha.
    const QUrl twoColors =
        ViewEngine::symbolUrl(QStringLiteral("checkmark.circle.fill"), Qt::red, QColor(0, 0, 255, 128));
    EXPECT_EQ(twoColors, QUrl(QStringLiteral("image://orvane/symbol/checkmark.circle.fill/ffff0000/800000ff")));
    const QImage check =
        picture(views, twoColors.toString().mid(QStringLiteral("image://orvane/").size()), QSize(48, 48));
    EXPECT_EQ(check.pixelColor(24, 30).red(), 255);  // on the check's stroke
    EXPECT_GE(check.pixelColor(24, 30).alpha(), 250);
    const QColor disc = check.pixelColor(24, 10);  // disc above the check
    EXPECT_EQ(disc.blue(), 255);
    EXPECT_NEAR(disc.alpha(), 128, 2);
    // The same glyph in one colour: the check is cut out of the disc.
    const QImage mono = picture(views, QStringLiteral("symbol/checkmark.circle.fill/00ff00"), QSize(48, 48));
    EXPECT_LT(mono.pixelColor(24, 30).alpha(), 10);
    EXPECT_EQ(mono.pixelColor(24, 10).green(), 255);
    EXPECT_GE(mono.pixelColor(24, 10).alpha(), 250);

    QImage icon(8, 8, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);
    views.setAppIcon(icon);
    EXPECT_EQ(picture(views, QStringLiteral("app-icon"), QSize(16, 16)).pixelColor(8, 8), QColor(Qt::blue));

    QString asked;
    views.addImageSource(QStringLiteral("card"), [&](const QString& id, QSize) {
        asked = id;
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        return image;
    });
    EXPECT_EQ(picture(views, QStringLiteral("card/shadow/1,2")).size(), QSize(3, 2));
    EXPECT_EQ(asked, QStringLiteral("shadow/1,2"));
    EXPECT_TRUE(picture(views, QStringLiteral("unknown/x")).isNull());
}

}  // namespace
