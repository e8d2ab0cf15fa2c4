#include "PopoverPanel.h"

#include <QSurfaceFormat>

#include <QColor>
#include <QQuickWindow>

namespace orvane {

// MARK: Desktop panel

QtPopoverPanel::QtPopoverPanel(QSize size, QObject* parent)
    : PopoverPanel(parent), window_(std::make_unique<QQuickWindow>()) {
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Before the window exists, or the platform makes it opaque.
    QSurfaceFormat format = window_->format();
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
    window_->setColor(QColor(24, 24, 32, 235));
    window_->resize(size);
    connect(window_.get(), &QWindow::activeChanged, this, [this] {
        if (window_->isActive()) {
            hadFocus_ = true;
        } else if (hadFocus_ && window_->isVisible()) {
            emit pressedElsewhere();
        }
    });
}

QtPopoverPanel::~QtPopoverPanel() = default;

void QtPopoverPanel::open(QRect frame) {
    window_->setGeometry(frame);
    window_->show();
#ifndef Q_OS_MACOS
    window_->requestActivate();
#endif
}

void QtPopoverPanel::setFrame(QRect frame) { window_->setGeometry(frame); }

QRect QtPopoverPanel::frame() const { return window_->geometry(); }

void QtPopoverPanel::close() {
    hadFocus_ = false;
    window_->hide();
}

bool QtPopoverPanel::isShown() const { return window_->isVisible(); }

std::unique_ptr<PopoverPanel> QtPopoverPanelFactory::makePanel(QSize size) {
    return std::make_unique<QtPopoverPanel>(size);
}

// MARK: Geometry

namespace popover_geometry {

namespace {

QRect anchorFor(QRect item, QRect visibleArea, std::optional<QPoint> pointer) {
    if (!item.isEmpty()) return item;
    if (pointer) return QRect(*pointer, QSize(1, 1));
    return QRect(visibleArea.x() + visibleArea.width() / 2, visibleArea.y(), 1, 1);
}

}  // namespace

bool opensAbove(QRect item, QRect visibleArea, std::optional<QPoint> pointer) {
    const QRect anchor = anchorFor(item, visibleArea, pointer);
    return 2 * (anchor.y() - visibleArea.y()) + anchor.height() > visibleArea.height();
}

QRect openingFrame(QRect item, QRect visibleArea, QSize size, std::optional<QPoint> pointer) {
    const QRect anchor = anchorFor(item, visibleArea, pointer);
    const int left = visibleArea.x();
    const int right = visibleArea.x() + visibleArea.width();
    const int top = visibleArea.y();
    const int bottom = visibleArea.y() + visibleArea.height();

    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    x = std::max(x, left + margin);
    x = std::min(x, right - size.width() - margin);  // applied last: the right bound wins

    int y = 0;
    if (opensAbove(item, visibleArea, pointer)) {
        y = anchor.y() - margin - size.height();
        y = std::max(y, top + margin);
    } else {
        y = anchor.y() + anchor.height() + margin;
        y = std::min(y, bottom - margin - size.height());
    }
    return QRect(QPoint(x, y), size);
}

QRect resizedFrame(QRect frame, QSize size, bool aboveItem) {
    const int middle = frame.x() + frame.width() / 2;
    const int y = aboveItem ? frame.y() + frame.height() - size.height() : frame.y();
    return QRect(QPoint(middle - size.width() / 2, y), size);
}

}  // namespace popover_geometry

}  // namespace orvane
