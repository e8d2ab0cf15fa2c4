#include "PopoverPanel.h"

#include <QColor>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include "X11.h"

#ifdef Q_OS_MACOS
#include "OutsideClickMonitorMac.h"
#endif

namespace orvane {

// Frame timings of the opening, for bench/popover-figures:
// QT_LOGGING_RULES="orvane.popover.debug=true".
Q_LOGGING_CATEGORY(lcPopover, "orvane.popover", QtWarningMsg)

namespace {
// The opening's springs settle within this time; later frames are not its.
constexpr qint64 openingNs = 1'200'000'000;
}  // namespace

// Desktop panel

QtPopoverWindow::QtPopoverWindow() : window_(std::make_unique<QQuickWindow>()) {
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // What a screen reader calls the window.
    window_->setTitle(QStringLiteral("Orvane"));
    // Before the window exists, or the platform makes it opaque.
    QSurfaceFormat format = window_->format();
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
    window_->setColor(QColor(24, 24, 32, 235));
    connect(window_.get(), &QWindow::activeChanged, this, [this] {
        if (window_->isActive()) {
            hadFocus_ = true;
        } else if (hadFocus_ && window_->isVisible()) {
            emit pressedElsewhere();
        }
    });
    if (lcPopover().isDebugEnabled()) {
        connect(window_.get(), &QQuickWindow::frameSwapped, this, &QtPopoverWindow::frameSwapped, Qt::DirectConnection);
    }
#if QT_CONFIG(xcb)
    // The popover's panel: a pill that grows into the full rounded panel as
    // it opens and shrinks back as it closes. The shape follows it all the way.
    shape_ = new x11::RoundedWindowShape(
        window_.get(),
        [window = window_.get(), panel = QPointer<QQuickItem>()]() mutable -> std::optional<RoundedOutline> {
            // The view comes into the window later, and stays.
            if (!panel) panel = window->findChild<QQuickItem*>(QStringLiteral("panel"));
            if (!panel || panel->width() <= 0) return std::nullopt;
            const QRectF at = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
            return RoundedOutline(at, panel->property("cornerRadius").toReal() * at.width() / panel->width());
        });
#endif
}

// The window, and the view in it, go before this object's children (such as
// the view's model), which the view reads until it is gone.
QtPopoverWindow::~QtPopoverWindow() { window_.reset(); }

void QtPopoverWindow::open(const PopoverPanel* by, QRect frame) {
    holder_ = by;
    hadFocus_ = false;
    sinceOpened_.start();
    lastFrameNs_ = -1;
    window_->setGeometry(frame);
#if QT_CONFIG(xcb)
    // Not a task of its own in taskbars and pagers; read by the window
    // manager when it maps the window, and dropped when it unmaps it.
    window_->create();
    x11::setWindowStates(window_.get(), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    shape_->update();
#endif
    window_->show();
#ifdef Q_OS_MACOS
    // A press is reported a moment later, on the main queue: the window may be closed by then.
    clickMonitor_ = std::make_unique<MacOutsideClickMonitor>(window_.get(), [window = QPointer(this)] {
        if (window && window->holder_) emit window->pressedElsewhere();
    });
#else
    window_->requestActivate();
#endif
}

void QtPopoverWindow::setFrame(const PopoverPanel* by, QRect frame) {
    if (holder_ == by) window_->setGeometry(frame);
}

void QtPopoverWindow::close(const PopoverPanel* by) {
    if (holder_ != by) return;
    holder_ = nullptr;
    hadFocus_ = false;
#ifdef Q_OS_MACOS
    clickMonitor_.reset();
#endif
    window_->hide();
}

void QtPopoverWindow::frameSwapped() {
    // On the render thread where there is one; only this function touches the timings.
    const qint64 now = sinceOpened_.nsecsElapsed();
    if (lastFrameNs_ < 0) {
        qCDebug(lcPopover, "first frame %.3f ms after the click, at %lld", double(now) / 1e6,
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    } else if (now < openingNs) {
        qCDebug(lcPopover, "frame interval %.3f ms", double(now - lastFrameNs_) / 1e6);
    }
    lastFrameNs_ = now;
}

QtPopoverPanel::QtPopoverPanel(QtPopoverWindow& window, QObject* parent) : PopoverPanel(parent), window_(window) {
    connect(&window_, &QtPopoverWindow::pressedElsewhere, this, [this] {
        if (window_.holder() == this) emit pressedElsewhere();
    });
}

QtPopoverPanel::~QtPopoverPanel() { window_.close(this); }

QRect QtPopoverPanel::frame() const { return window_.window()->geometry(); }

bool QtPopoverPanel::isShown() const { return window_.holder() == this && window_.window()->isVisible(); }

QtPopoverWindow& QtPopoverPanelFactory::popoverWindow() {
    if (!window_) window_ = std::make_unique<QtPopoverWindow>();
    return *window_;
}

std::unique_ptr<PopoverPanel> QtPopoverPanelFactory::makePanel(QSize size) {
    QtPopoverWindow& window = popoverWindow();
    if (!window.holder()) window.window()->resize(size);
    return std::make_unique<QtPopoverPanel>(window);
}

// Geometry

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

    // Inside the area on both edges, so that a pointer anchor on a panel does
    // not put the popover over that panel. The edge away from the item is
    // applied last: when the area is too short for both, it wins.
    int y = 0;
    if (opensAbove(item, visibleArea, pointer)) {
        y = anchor.y() - margin - size.height();
        y = std::min(y, bottom - margin - size.height());
        y = std::max(y, top + margin);
    } else {
        y = anchor.y() + anchor.height() + margin;
        y = std::max(y, top + margin);
        y = std::min(y, bottom - margin - size.height());
    }
    return QRect(QPoint(x, y), size);
}

QRect usableArea(std::optional<QRect> workArea, QRect screenGeometry, qreal devicePixelRatio, QRect availableGeometry) {
    if (!workArea || devicePixelRatio <= 0) return availableGeometry;
    // Physical pixels to Qt's: the screen's origin is the same in both.
    const QPointF origin = screenGeometry.topLeft();
    const QPointF topLeft = origin + (QPointF(workArea->topLeft()) - origin) / devicePixelRatio;
    const QRect logical = QRectF(topLeft, QSizeF(workArea->size()) / devicePixelRatio).toRect();
    // The work area spans every monitor; this screen's part of it.
    const QRect onScreen = logical.intersected(screenGeometry);
    return onScreen.isEmpty() ? availableGeometry : onScreen;
}

QRect resizedFrame(QRect frame, QSize size, bool aboveItem) {
    const int middle = frame.x() + frame.width() / 2;
    const int y = aboveItem ? frame.y() + frame.height() - size.height() : frame.y();
    return QRect(QPoint(middle - size.width() / 2, y), size);
}

}  // namespace popover_geometry

QRect popoverScreenArea(const QScreen* screen) {
    if (!screen) return QRect();
    std::optional<QRect> workArea;
#if QT_CONFIG(xcb)
    workArea = x11::workArea();
#endif
    return popover_geometry::usableArea(workArea, screen->geometry(), screen->devicePixelRatio(),
                                        screen->availableGeometry());
}

}  // namespace orvane
