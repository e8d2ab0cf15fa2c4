// The window that holds the popover under the tray item: opened at a frame,
// resized, removed. A frameless, translucent, always-on-top window on the
// desktop (tests have one in memory, in tests/support). Also where the popover goes on
// the screen, as plain functions of the item, the screen and the size.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

class QQuickWindow;
class QScreen;

namespace orvane {

namespace x11 {
class RoundedWindowShape;
}

class PopoverPanel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the panel at `frame` (top-left screen coordinates).
    virtual void open(QRect frame) = 0;
    virtual void setFrame(QRect frame) = 0;
    virtual QRect frame() const = 0;
    // Hides the panel for good; a panel is opened once.
    virtual void close() = 0;
    virtual bool isShown() const = 0;

signals:
    // The user pressed somewhere outside the panel (on Linux: the panel lost the focus).
    void pressedElsewhere();
};

// Makes a panel for each opening.
class PopoverPanelFactory {
public:
    virtual ~PopoverPanelFactory() = default;
    virtual std::unique_ptr<PopoverPanel> makePanel(QSize size) = 0;
};

// The one desktop window behind every popover panel: Qt::Tool, frameless, on
// top, with a transparent colour. It is kept, hidden, between openings, so an
// opening shows a window that is built and has drawn before instead of making
// one. The panel that opened it holds it until that panel closes; a panel that
// has been replaced can no longer move or hide it. On Linux it takes the focus
// when it opens, so that a press elsewhere is seen as the focus leaving it (Qt
// has no global mouse monitor).
class QtPopoverWindow : public QObject {
    Q_OBJECT
public:
    QtPopoverWindow();
    ~QtPopoverWindow() override;

    // Where the popover's view goes.
    QQuickWindow* window() const { return window_.get(); }
    const PopoverPanel* holder() const { return holder_; }

    void open(const PopoverPanel* by, QRect frame);
    void setFrame(const PopoverPanel* by, QRect frame);
    void close(const PopoverPanel* by);

signals:
    // For the holder: a press outside the window.
    void pressedElsewhere();

private:
    void frameSwapped();

    std::unique_ptr<QQuickWindow> window_;
    const PopoverPanel* holder_ = nullptr;
    bool hadFocus_ = false;
    // Cuts the window to its panel where no compositing manager runs (X11).
    x11::RoundedWindowShape* shape_ = nullptr;
#ifdef Q_OS_MACOS
    // The panel never takes the focus there; presses elsewhere come from monitors.
    std::unique_ptr<class MacOutsideClickMonitor> clickMonitor_;
#endif
    // Since the latest opening, which follows the click at once.
    QElapsedTimer sinceOpened_;
    qint64 lastFrameNs_ = -1;
};

// One opening of the popover window.
class QtPopoverPanel : public PopoverPanel {
    Q_OBJECT
public:
    // `window` must outlive the panel.
    explicit QtPopoverPanel(QtPopoverWindow& window, QObject* parent = nullptr);
    ~QtPopoverPanel() override;

    void open(QRect frame) override { window_.open(this, frame); }
    void setFrame(QRect frame) override { window_.setFrame(this, frame); }
    QRect frame() const override;
    void close() override { window_.close(this); }
    bool isShown() const override;

private:
    QtPopoverWindow& window_;
};

// Hands out openings of its one window, made when first needed (after the
// view engine has chosen the renderer).
class QtPopoverPanelFactory : public PopoverPanelFactory {
public:
    std::unique_ptr<PopoverPanel> makePanel(QSize size) override;
    QtPopoverWindow& popoverWindow();

private:
    std::unique_ptr<QtPopoverWindow> window_;
};

namespace popover_geometry {

inline constexpr int margin = 8;

// Where the popover of `size` opens for the item at `item`, on the screen area
// `visibleArea` (top-left coordinates, y growing downwards): centred 8 below
// the item, at least 8 from every edge of the area, the right bound winning
// when the area is too narrow and the bottom one when it is too short. An item
// in the lower half of the area (a tray at the bottom edge) gets the popover
// above it, 8 from it, the top bound winning. An empty item geometry (the tray
// host does not say) anchors at the pointer, if known, else at the middle of
// the area's top edge; a pointer on a panel outside the area still leaves the
// popover 8 inside it.
QRect openingFrame(QRect item, QRect visibleArea, QSize size, std::optional<QPoint> pointer = std::nullopt);

// Whether the popover opens above the item.
bool opensAbove(QRect item, QRect visibleArea, std::optional<QPoint> pointer = std::nullopt);

// The area the popover may cover on a screen: the window manager's work area
// (`workArea`, physical pixels, over every monitor) within the screen's
// `screenGeometry`, else `availableGeometry`.
QRect usableArea(std::optional<QRect> workArea, QRect screenGeometry, qreal devicePixelRatio, QRect availableGeometry);

// A new size for an open popover: the same horizontal middle, and the same top
// edge, so it grows downwards; for a popover above its item, the same bottom edge.
QRect resizedFrame(QRect frame, QSize size, bool aboveItem);

}  // namespace popover_geometry

// The area the popover may cover on `screen`: on X11 the work area of the
// current desktop (_NET_WORKAREA, which leaves out the panels' struts), else
// the screen's available geometry; empty without a screen.
QRect popoverScreenArea(const QScreen* screen);

}  // namespace orvane
