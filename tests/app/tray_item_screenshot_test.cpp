// A picture of the tray item for a person to look at: its image as the tray
// shows it (active, paused, and the dip of the pulse in both), on a light and
// a dark panel, drawn four times as large. Written to $ORVANE_SCREENSHOT_DIR
// (skipped when it is unset).
#include "AppAssets.h"
#include "Platform/StatusItem.h"
#include "StatusBarController.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <iostream>

using namespace orvane;

TEST(TrayItemScreenshot, ActivePausedAndPulseOnLightAndDarkPanels) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set: it names the folder for the tray item screenshot";
    ASSERT_TRUE(QDir().mkpath(folder));

    const QIcon mask = AppAssets::icon(AppAssets::menuBarTemplateName);
    ASSERT_FALSE(mask.isNull());
    const double opacities[] = {StatusBarController::activeOpacity, StatusBarController::activePulseOpacity,
                                StatusBarController::pausedOpacity, StatusBarController::pausedPulseOpacity};
    const QColor panels[] = {QColor(0xe8, 0xe8, 0xec), QColor(0x2b, 0x2b, 0x30)};
    const int cell = 24, scale = 4;

    QImage sheet(QSize(cell * 4, cell * 2) * scale, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QRect box(column * cell * scale, row * cell * scale, cell * scale, cell * scale);
            painter.fillRect(box, panels[row]);
            // As a 22 px tray shows it, each pixel drawn `scale` times as large.
            const QImage icon = QtStatusItem::iconForTray(mask, true, opacities[column]).pixmap(22, 22).toImage();
            const QSize size = icon.size() * scale;
            painter.drawImage(QRect(box.center() - QPoint(size.width() / 2, size.height() / 2), size), icon);
        }
    }
    painter.end();
    const QString path = folder + QStringLiteral("/tray-item.png");
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
    std::cout << path.toStdString() << '\n';
}
