#include "StatusItem.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace orvane {

namespace {
constexpr int menuMinimumWidth = 180;
constexpr int menuOffsetBelowItem = 4;
}  // namespace

QtStatusItem::QtStatusItem(QObject* parent)
    : StatusItem(parent), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    menu_->setMinimumWidth(menuMinimumWidth);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit clicked(StatusItemClick::left);
            break;
#ifdef Q_OS_MACOS
        case QSystemTrayIcon::Context:
            emit clicked(StatusItemClick::right);
            break;
#endif
        default:
            // A double click comes as Trigger, then DoubleClick: the Trigger has acted.
            break;
        }
    });
#ifdef Q_OS_MACOS
    // A menu set on the item would pop up on every click; it is shown on Context instead.
#else
    // The tray host opens the menu itself (XEmbed on the press, StatusNotifierItem
    // through its menu export), before any activation arrives: the right click
    // is told from here, and the controller fills the menu as it opens.
    icon_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        fillingFromClick_ = true;
        emit clicked(StatusItemClick::right);
        fillingFromClick_ = false;
    });
#endif
}

QtStatusItem::~QtStatusItem() = default;

QImage QtStatusItem::imageAtOpacity(const QImage& image, double opacity) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return result;
}

QImage QtStatusItem::imageForTray(const QImage& mask) {
    // Each pixel of the mask in one colour, its alpha kept.
    const auto inColour = [&mask](QColor colour) {
        QImage tinted = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        tinted.setDevicePixelRatio(1);
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), colour);
        return tinted;
    };
    const QImage outline = inColour(trayOutlineColour);
    const QImage glyph = inColour(trayGlyphColour);
    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // One device pixel of outline all round.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx || dy) painter.drawImage(QPoint(dx, dy), outline);
        }
    }
    painter.drawImage(QPoint(0, 0), glyph);
    painter.end();
    result.setDevicePixelRatio(mask.devicePixelRatio());
    return result;
}

void QtStatusItem::setImage(const QImage& image, bool isTemplate) {
    image_ = image;
    isTemplate_ = isTemplate;
    refreshIcon();
}

void QtStatusItem::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    refreshIcon();
}

void QtStatusItem::refreshIcon() {
#ifdef Q_OS_MACOS
    const QImage& image = image_;
#else
    const QImage image = isTemplate_ ? imageForTray(image_) : image_;
#endif
    QIcon icon(QPixmap::fromImage(opacity_ < 1.0 ? imageAtOpacity(image, opacity_) : image));
#ifdef Q_OS_MACOS
    icon.setIsMask(isTemplate_);  // the menu bar tints it
#endif
    icon_->setIcon(icon);
}

void QtStatusItem::setToolTip(const QString& text) { icon_->setToolTip(text); }

void QtStatusItem::fillMenu(const QList<StatusMenuEntry>& entries) {
    menu_->clear();
    for (const StatusMenuEntry& entry : entries) {
        if (entry.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(entry.text);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (entry.action) connect(action, &QAction::triggered, this, [run = entry.action] { run(); });
    }
}

void QtStatusItem::showMenu(const QList<StatusMenuEntry>& entries) {
    fillMenu(entries);
    if (fillingFromClick_ || menu_->isVisible()) return;  // the host is opening it already
    const QRect item = geometry();
    menu_->popup(item.isEmpty() ? QCursor::pos() : item.bottomLeft() + QPoint(0, 1 + menuOffsetBelowItem));
}

void QtStatusItem::setVisible(bool visible) { icon_->setVisible(visible); }

bool QtStatusItem::isVisible() const { return icon_->isVisible(); }

QRect QtStatusItem::geometry() const { return icon_->geometry(); }

}  // namespace orvane
