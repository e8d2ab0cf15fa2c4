// What the application asks of an X11 desktop, over Qt's own connection to
// the X server: atoms, window properties, the type and states a window asks
// the window manager for, the active window, the work area, and whether a
// compositing manager runs (and a window shaped to its rounded card while
// none does). Only built where Qt has its xcb platform; on another platform
// of the same build (offscreen, Wayland) every call does nothing or knows nothing.
#pragma once

#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(xcb)

#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "RoundedOutline.h"

struct xcb_connection_t;
class QQuickWindow;
class QWindow;

namespace orvane::x11 {

using Atom = std::uint32_t;
using WindowId = std::uint32_t;

// Qt's connection, or null when the application does not run on xcb.
xcb_connection_t* connection();
// The root window of the application's screen, 0 without a connection.
WindowId rootWindow();
// The number of that screen, the N of the selection _NET_WM_CM_SN.
int screenNumber();

// An atom by name, asked for once and then kept (0 without a connection).
Atom atom(const char* name);
// Several at once, in one round trip for those not asked for before.
std::vector<Atom> atoms(std::initializer_list<const char*> names);

// A property of 32-bit items (CARDINAL, WINDOW, ATOM) of at most `maxItems`
// items; none when it is not set or is of another type.
std::optional<std::vector<std::uint32_t>> property32(WindowId window, Atom property, Atom type,
                                                     std::uint32_t maxItems = 1024);
void setProperty32(WindowId window, Atom property, Atom type, const std::vector<std::uint32_t>& items);

// For a created window that is not mapped (a window manager reads these when
// it maps a window, and drops the states when it unmaps it): its types, most
// wanted first, and its states. Qt adds its own states when it maps the window.
void setWindowTypes(QWindow* window, std::initializer_list<const char*> types);
void setWindowStates(QWindow* window, std::initializer_list<const char*> states);
// _NET_WM_DESKTOP: on every desktop.
void setOnAllDesktops(QWindow* window);
// Asks the window manager to move a mapped `window` that is on another
// desktop to the current one (not one that is on all desktops).
void moveToCurrentDesktop(QWindow* window);
// Asks the window manager to activate `window` as a pager would, so that a
// window manager that prevents focus stealing does not merely flag it.
void askToActivate(QWindow* window);

// The window manager's active window (another program's, usually), its frame
// in root coordinates (physical pixels); none when no window is active or
// there is no window manager that says.
std::optional<QRect> activeWindowFrame();
// The work area of the current desktop (_NET_WORKAREA), in root coordinates.
std::optional<QRect> workArea();
// The owner of a selection ("CLIPBOARD", "CLIPBOARD_MANAGER"), 0 when none.
WindowId selectionOwner(const char* selection);
// The same, asked on another connection: after the application object (and
// Qt's connection with it) is gone.
WindowId selectionOwnerOn(xcb_connection_t* connection, const char* selection);
// Whether this application made `window` (the server gives each client a
// range of ids of its own).
bool madeHere(WindowId window);

// Whether a compositing manager owns _NET_WM_CM_S<screen>.
bool compositingManagerRunning();

// Follows the compositing manager as it starts and stops, through XFixes
// selection events on its selection.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application's one watch, made on first use.
    static CompositorWatch& instance();

    bool running() const { return running_; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void runningChanged(bool running);

private:
    CompositorWatch();
    bool running_ = false;
    Atom selection_ = 0;
    std::uint8_t firstEvent_ = 0;
};

// Keeps `window` cut to its card (the X Shape extension, through
// QWindow::setMask) while no compositing manager runs: without one the
// translucent pixels around the card would be drawn black. While one runs
// the window is whole, and its shadow and soft edges show. The card is asked
// for before every frame, so the shape follows it as it moves or grows.
class RoundedWindowShape : public QObject {
    Q_OBJECT
public:
    // `card` says where the card is now; none leaves the shape as it is.
    RoundedWindowShape(QQuickWindow* window, std::function<std::optional<RoundedOutline>()> card);

    // Shapes the window now, e.g. just before it is shown.
    void update();
    // The shape in force; empty while the window is whole.
    QRegion mask() const { return mask_; }

private:
    QPointer<QQuickWindow> window_;
    std::function<std::optional<RoundedOutline>()> card_;
    std::optional<RoundedOutline> shapedTo_;
    QRegion mask_;
};

}  // namespace orvane::x11

#endif
