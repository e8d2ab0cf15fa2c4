#include "StatusItem.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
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
    // through its menu export), before any activation arrives: where the host
    // says that it opens the menu, the right click is told from here. Not every
    // StatusNotifierItem host says so, which is why the menu is always complete.
    icon_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        openingFromHost_ = true;
        emit clicked(StatusItemClick::right);
        openingFromHost_ = false;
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

QImage QtStatusItem::imageForTray(const QImage& mask, double opacity) {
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
    // Dimmed, the glyph keeps part of its strength: at 0.38 it would all but
    // vanish on a dark panel.
    const QImage glyph = imageAtOpacity(inColour(trayGlyphColour), trayGlyphFloor + (1 - trayGlyphFloor) * opacity);
    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // One device pixel of outline all round, none under the glyph: a dimmed
    // glyph shows the panel through it, not a dark outline.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx || dy) painter.drawImage(QPoint(dx, dy), outline);
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(QPoint(0, 0), inColour(Qt::black));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), glyph);
    painter.end();
    result.setDevicePixelRatio(mask.devicePixelRatio());
    return result;
}

QIcon QtStatusItem::iconForTray(const QIcon& image, bool isTemplate, double opacity) {
    QIcon icon;
    for (const QSize size : image.availableSizes()) {
        const QImage picture = image.pixmap(size).toImage();
        icon.addPixmap(QPixmap::fromImage(isTemplate      ? imageForTray(picture, opacity)
                                          : opacity < 1.0 ? imageAtOpacity(picture, opacity)
                                                          : picture));
    }
    return icon;
}

void QtStatusItem::setImage(const QIcon& image, bool isTemplate) {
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
    QIcon icon = iconForTray(image_, false, opacity_);
    icon.setIsMask(isTemplate_);  // the menu bar tints it
#else
    const QIcon icon = iconForTray(image_, isTemplate_, opacity_);
#endif
    icon_->setIcon(icon);
}

void QtStatusItem::setToolTip(const QString& text) { icon_->setToolTip(text); }

namespace {
// The same kinds of lines in the same places: the actions can stay and only
// their texts and check marks change.
bool sameShape(const QList<QAction*>& actions, const QList<StatusMenuEntry>& entries) {
    if (actions.size() != entries.size()) return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (actions[i]->isSeparator() != entries[i].isSeparator() || actions[i]->isCheckable() != entries[i].checkable)
            return false;
    }
    return true;
}
}  // namespace

void QtStatusItem::setMenu(const QList<StatusMenuEntry>& entries) {
    entries_ = entries;
    const QList<QAction*> actions = menu_->actions();
    if (!sameShape(actions, entries_)) {
        rebuildMenu();
        return;
    }
    // Changed in place, so a host that shows the menu hears of the change
    // (an unchanged text or check sends nothing).
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].isSeparator()) continue;
        actions[i]->setText(entries_[i].text);
        actions[i]->setChecked(entries_[i].checked);
    }
}

void QtStatusItem::rebuildMenu() {
    // Not deleted at once: this may run inside one of these actions' signals.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const StatusMenuEntry& entry = entries_[i];
        if (entry.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(entry.text);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        connect(action, &QAction::triggered, this, [this, i, action = QPointer<QAction>(action)] {
            // A copy: the entry's action may set the menu anew.
            const std::function<void()> run = entries_.value(i).action;
            if (run) run();
            // A checkable action flips itself when triggered; the check
            // mark shows what the entries say, not the flip.
            if (action && i < entries_.size()) action->setChecked(entries_[i].checked);
        });
    }
}

void QtStatusItem::showMenu() {
    if (openingFromHost_ || menu_->isVisible()) return;
    const QRect item = geometry();
    menu_->popup(item.isEmpty() ? QCursor::pos() : item.bottomLeft() + QPoint(0, 1 + menuOffsetBelowItem));
}

void QtStatusItem::setVisible(bool visible) { icon_->setVisible(visible); }

bool QtStatusItem::isVisible() const { return icon_->isVisible(); }

QRect QtStatusItem::geometry() const { return icon_->geometry(); }

}  // namespace orvane
