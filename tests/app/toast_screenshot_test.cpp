// Pictures of the toasts for a person to look at: the cleaned notice and the
// tracker warning, in English and German, once the entrance has settled and
// the breathing is at rest. Written to $ORVANE_SCREENSHOT_DIR (skipped when it
// is unset), each as the window's own image (transparent outside the card)
// and, where the window has an alpha channel, over a sample desktop, so the
// translucent card and its shadow can be judged. The file names carry the
// platform: offscreen has no transparency (black outside the card).
#include "CleanToastPresenter.h"

#include "AppState.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "ViewEngine.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

using namespace orvane;

namespace {

// A light-to-dark desktop with a margin around the card.
QImage overSampleDesktop(const QImage& card) {
    const int margin = 24;
    QImage desktop(card.width() + 2 * margin, card.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&desktop);
    QLinearGradient backdrop(0, 0, desktop.width(), desktop.height());
    backdrop.setColorAt(0, QColor(236, 239, 244));
    backdrop.setColorAt(0.5, QColor(150, 170, 196));
    backdrop.setColorAt(1, QColor(38, 48, 66));
    painter.fillRect(desktop.rect(), backdrop);
    painter.drawImage(margin, margin, card);
    return desktop;
}

TEST(ToastScreenshot, NoticeAndWarningInEnglishAndGerman) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the toast screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));

    MemoryPreferencesStore store;
    VirtualScheduler scheduler;  // never advanced: the toasts stay up
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState appState(store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English));
    ViewEngine views;
    CleanToastPresenter presenter(scheduler, appState, views);

    const struct {
        AppLanguage language;
        const char* code;
    } languages[] = {{AppLanguage::english, "en"}, {AppLanguage::german, "de"}};
    for (const auto& language : languages) {
        appState.setLanguage(language.language);
        for (const bool warning : {false, true}) {
            if (warning) {
                presenter.showTrackerWarning(tests::threeParametersRemoved(), [] {});
            } else {
                presenter.show(tests::threeParametersRemoved());
            }
            QQuickWindow* window = presenter.window();
            ASSERT_NE(window, nullptr);
            QQuickItem* card = presenter.rootItem();
            ASSERT_NE(card, nullptr);
            // The entrance spring runs on Qt's animation clock, which a slow
            // software GL stretches; it ends exactly on 1.
            const auto settled = [&] { return card->property("appear").toDouble() == 1.0; };
            EXPECT_TRUE(QTest::qWaitFor(settled, 5000)) << "the entrance did not settle";
            // The same moment of the breathing each time: at rest, the tint from the top left.
            const auto atRest = [&] { return card->property("shine").toDouble() < 0.02; };
            EXPECT_TRUE(QTest::qWaitFor(atRest, 8000)) << "the breathing never came back to rest";
            const QImage image = window->grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());

            const QString base = QStringLiteral("%1/toast-%2-%3-%4")
                                     .arg(folder, warning ? QStringLiteral("warning") : QStringLiteral("notice"),
                                          QString::fromLatin1(language.code), QGuiApplication::platformName());
            QList<std::pair<QString, QImage>> pictures{{base + QStringLiteral(".png"), image}};
            // Without an alpha channel (the software renderer) there is nothing to see through.
            if (image.hasAlphaChannel()) {
                pictures.append({base + QStringLiteral("-on-desktop.png"), overSampleDesktop(image)});
            }
            for (const auto& [path, picture] : pictures) {
                ASSERT_TRUE(picture.save(path)) << path.toStdString();
                std::cout << path.toStdString() << '\n';
            }
        }
    }
}

}  // namespace
