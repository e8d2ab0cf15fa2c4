/*
 * Talks to the X server over Qt's xcb connection, reading and writing window properties, sending
 * requests to the window manager, and cutting a window to its card while no compositing manager
 * runs. The helpers fetch connection() on each call and return zero, false or nothing when it is
 * null; selectionOwnerOn() is handed its connection instead. Names become atoms through one
 * process-wide cache, and queries that need an answer block for a round trip. CompositorWatch
 * turns XFixes selection events into runningChanged, which RoundedWindowShape listens to, besides
 * checking the card as each frame is prepared.
 */
#include "X11.h"

#if QT_CONFIG(xcb)

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace orvane::x11 {

namespace {

// Replies are freed with free(), as xcb allocates them.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes over a reply, which may be null: the deleter does not run then. Callers pass no place for
// an error, so a failed request shows only as a null reply.
template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_window_t idOf(QWindow* window) {
    // winId() would create the platform window; a window without one has nothing to set yet.
    return window && window->handle() ? xcb_window_t(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

// Asks for one item only. A property that is set but empty counts as none, so front() is not
// reached on an empty vector.
std::optional<std::uint32_t> single32(WindowId window, Atom property, Atom type) {
    const auto items = property32(window, property, type, 1);
    if (!items || items->empty()) return std::nullopt;
    return items->front();
}

}  // namespace

xcb_connection_t* connection() {
    // The offscreen platform answers for X11 too, without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != u"xcb") return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

int screenNumber() {
    // The screen DISPLAY names (":0.1" is screen 1), as the connection was made from it.
    char* host = nullptr;
    int display = 0, screen = 0;
    // A null name makes xcb read DISPLAY. When parsing fails, host is still null, which free()
    // accepts, and screen 0 is assumed.
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen);
    std::free(host);
    return parsed ? screen : 0;
}

WindowId rootWindow() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last screen if the number is too high: with two screens and number 3, one step
    // leaves rem at 1 and the loop ends there.
    for (int i = screenNumber(); i > 0 && it.rem > 1; --i) xcb_screen_next(&it);
    return it.data ? it.data->root : 0;
}

// Works in two passes: the first sends a request for each unknown name, the second collects the
// answers. The result keeps the order of the names; with A, B, C and only B known, places 0 and 2
// are asked for and filled in later.
std::vector<Atom> atoms(std::initializer_list<const char*> names) {
    // An atom keeps its number as long as the X server runs, so entries need no expiry. The map
    // has no lock: call this from one thread.
    static std::map<std::string, Atom> known;
    std::vector<Atom> result(names.size(), XCB_ATOM_NONE);
    xcb_connection_t* c = connection();
    if (!c) return result;
    // Asked for together; answered in one round trip.
    std::vector<std::pair<std::size_t, xcb_intern_atom_cookie_t>> asked;
    std::size_t index = 0;
    for (const char* name : names) {
        if (const auto found = known.find(name); found != known.end())
            result[index] = found->second;
        else
            asked.emplace_back(index, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name));
        ++index;
    }
    for (const auto& [at, cookie] : asked) {
        const auto reply = owned(xcb_intern_atom_reply(c, cookie, nullptr));
        // A failed name stays XCB_ATOM_NONE and is not remembered, so the next call asks for it
        // again.
        if (!reply) continue;
        result[at] = reply->atom;
        known[std::data(names)[at]] = reply->atom;
    }
    return result;
}

// The vector has one entry per name even without a connection, so front() is valid.
Atom atom(const char* name) { return atoms({name}).front(); }

WindowId selectionOwner(const char* selection) {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const auto reply = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(selection)), nullptr));
    return reply ? reply->owner : 0;
}

// Interns the name itself, since atoms() goes through Qt's connection. That costs two round trips,
// because the owner can only be asked for once the atom is known.
WindowId selectionOwnerOn(xcb_connection_t* c, const char* selection) {
    if (!c) return 0;
    const auto name = owned(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(selection)), selection), nullptr));
    if (!name) return 0;
    const auto reply = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name->atom), nullptr));
    return reply ? reply->owner : 0;
}

bool madeHere(WindowId window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // The bits outside the mask identify the client. With base 0x04a00000 and mask 0x001fffff,
    // window 0x04a00007 reduces to 0x04a00000 and is ours, while 0x04c00007 reduces to 0x04c00000
    // and is not.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

std::optional<std::vector<std::uint32_t>> property32(WindowId window, Atom property, Atom type,
                                                     std::uint32_t maxItems) {
    xcb_connection_t* c = connection();
    if (!c || !window || !property) return std::nullopt;
    const auto reply =
        owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, maxItems), nullptr));
    // An unset property answers with type none and format 0, and one of another type with its
    // actual type and no value, so a reply alone does not prove there are items.
    if (!reply || reply->type != type || reply->format != 32) return std::nullopt;
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 items. A property set to nothing gives an empty
    // vector, not nullopt.
    return std::vector<std::uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

// Replaces the whole property. An empty list leaves it set with no items rather than deleting it.
void setProperty32(WindowId window, Atom property, Atom type, const std::vector<std::uint32_t>& items) {
    xcb_connection_t* c = connection();
    if (!c || !window || !property) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, std::uint32_t(items.size()),
                        items.data());
    // xcb buffers requests, and no reply is awaited here that would send them out.
    xcb_flush(c);
}

void setWindowTypes(QWindow* window, std::initializer_list<const char*> types) {
    const xcb_window_t id = idOf(window);
    if (!id || !connection()) return;
    const std::vector<Atom> values = atoms(types);
    setProperty32(id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, values);
}

// States that are not in the list are dropped, as the property is overwritten and not merged.
void setWindowStates(QWindow* window, std::initializer_list<const char*> states) {
    const xcb_window_t id = idOf(window);
    if (!id || !connection()) return;
    const std::vector<Atom> values = atoms(states);
    setProperty32(id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, values);
}

void setOnAllDesktops(QWindow* window) {
    const xcb_window_t id = idOf(window);
    if (!id || !connection()) return;
    // 0xFFFFFFFF is the desktop number that stands for all desktops.
    setProperty32(id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, {0xFFFFFFFF});
}

// The message goes to the root window, where the window manager listens with the two substructure
// masks, and names the target in its window field. The data left at zero says that the sender has
// no active window of its own to report.
void askToActivate(QWindow* window) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = idOf(window);
    if (!c || !id) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // source: a pager
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Sends a request instead of writing the property, because the window manager owns _NET_WM_DESKTOP
// once a window is mapped. For a window on desktop 2 while desktop 0 is current, the message
// carries 0.
void moveToCurrentDesktop(QWindow* window) {
    xcb_connection_t* c = connection();
    const xcb_window_t id = idOf(window);
    const WindowId root = rootWindow();
    if (!c || !id || !root) return;
    const std::optional<std::uint32_t> current = single32(root, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const std::optional<std::uint32_t> on = single32(id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    // Nothing to do without desktops, where it already is, or on all of them.
    if (!current || !on || *on == *current || *on == 0xFFFFFFFFu) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom("_NET_WM_DESKTOP");
    message.data.data32[0] = *current;
    message.data.data32[1] = 2;  // source: a pager
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

std::optional<QRect> activeWindowFrame() {
    xcb_connection_t* c = connection();
    const WindowId root = rootWindow();
    if (!c || !root) return std::nullopt;
    const std::optional<std::uint32_t> active = single32(root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
    // Both asked for at once. The window may be gone by now: then neither answers.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, *active);
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's corner (0, 0) is translated to the root instead.
    const xcb_translate_coordinates_cookie_t originCookie = xcb_translate_coordinates(c, *active, root, 0, 0);
    const auto geometry = owned(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const auto origin = owned(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!geometry || !origin || !origin->same_screen) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

std::optional<QRect> workArea() {
    const WindowId root = rootWindow();
    if (!root) return std::nullopt;
    // A window manager that names no current desktop is taken to be on desktop 0.
    const std::uint32_t desktop = single32(root, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL).value_or(0);
    // Four numbers (x, y, width, height) for each desktop.
    const auto areas = property32(root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4 * (desktop + 1));
    // For desktop 2, 12 items are asked for and needed, and its area starts at item 8. A shorter
    // list means that this desktop has no entry, and reading on would pass the end.
    if (!areas || areas->size() < 4 * std::size_t(desktop + 1)) return std::nullopt;
    const std::uint32_t* area = areas->data() + 4 * desktop;
    const QRect rect{int(area[0]), int(area[1]), int(area[2]), int(area[3])};
    if (rect.isEmpty()) return std::nullopt;
    return rect;
}

bool compositingManagerRunning() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    // Screen 0 gives _NET_WM_CM_S0. A compositing manager shows that it runs by owning this
    // selection.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber());
    const auto reply = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(name.c_str())), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

// Compositing manager

CompositorWatch& CompositorWatch::instance() {
    // Kept for the whole run; the event filter goes with the application.
    static CompositorWatch* watch = new CompositorWatch;
    return *watch;
}

// Without a connection nothing is set up and running() stays false for the whole run, as the one
// instance is not made again. Without XFixes the state is read once here and does not change
// afterwards.
CompositorWatch::CompositorWatch() {
    xcb_connection_t* c = connection();
    if (!c) return;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber());
    selection_ = atom(name.c_str());
    // Qt has asked for the extension's version on this connection already,
    // as XFixes wants before any other request.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        firstEvent_ = xfixes->first_event;
        // The three masks cover a manager taking the selection, and its end, either by destroying
        // the owning window or by closing its connection.
        xcb_xfixes_select_selection_input(c, rootWindow(), selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // Asked after subscribing, so a change in between is not missed.
    running_ = compositingManagerRunning();
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!firstEvent_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client and is masked off. XFixes events are
    // numbered from the extension's first event, so with a first event of 87 both 87 and 215
    // match.
    if ((event->response_type & 0x7f) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;
    // Qt watches the same selection for itself: the event is left to it too.
    const bool running = compositingManagerRunning();
    // The owner is asked for afresh instead of read from the event. When one manager replaces
    // another and both answers are true, no signal goes out.
    if (running != running_) {
        // Set before the signal, because RoundedWindowShape::update reads running() when it is
        // called by it.
        running_ = running;
        emit runningChanged(running);
    }
    return false;
}

// Shape

RoundedWindowShape::RoundedWindowShape(QQuickWindow* window, std::function<std::optional<RoundedOutline>()> card)
    : QObject(window), window_(window), card_(std::move(card)) {
    if (!window || !connection()) return;
    connect(&CompositorWatch::instance(), &CompositorWatch::runningChanged, this, &RoundedWindowShape::update);
    // On the GUI thread, once the animations have stepped and before the frame is drawn.
    connect(window, &QQuickWindow::afterAnimating, this, &RoundedWindowShape::update);
}

void RoundedWindowShape::update() {
    if (!window_ || !connection()) return;
    if (CompositorWatch::instance().running()) {
        // This runs for each frame, so the mask is only lifted if one was in force.
        if (!mask_.isEmpty()) window_->setMask(QRegion());
        mask_ = QRegion();
        // Forgetting the card makes the next update without a compositing manager shape the window
        // again; otherwise an unmoved card would equal shapedTo_ and the window would stay whole.
        shapedTo_.reset();
        return;
    }
    const std::optional<RoundedOutline> card = card_();
    // An unchanged card returns here, which spares building a region and setting the mask on
    // frames where nothing moved.
    if (!card || card == shapedTo_) return;
    shapedTo_ = card;
    mask_ = card->region();
    // An empty region would make the window whole again: one pixel stands in for a card too small to see.
    if (mask_.isEmpty()) mask_ = QRegion(QRect(card->rect.toAlignedRect().topLeft(), QSize(1, 1)));
    window_->setMask(mask_);
}

}  // namespace orvane::x11

#endif
