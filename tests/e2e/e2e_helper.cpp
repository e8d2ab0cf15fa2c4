// The other programs of the desktop tests, on the X11 display of $DISPLAY:
//   orvane-e2e-helper offer MIME=VALUE...   own the clipboard with these formats
//                                           (VALUE "@PATH" reads a file); prints
//                                           "ready", "served MIME" for each fetch
//                                           and "lost" when another program copies
//   orvane-e2e-helper screenshot PATH       the whole screen as PNG
//   orvane-e2e-helper shooter               reads "PATH [X Y W H]" lines and
//                                           answers "ok" once it has saved
//                                           the screen (or that part of it)
//   orvane-e2e-helper capture PATH BACKGROUND X Y W H TIMEOUT_MS
//                                           waits until a card is drawn at
//                                           X Y W H (that part differs from
//                                           the BACKGROUND screenshot), then
//                                           saves the screen; "captured" or
//                                           "timeout"
//   orvane-e2e-helper wallpaper             a full-screen backdrop until ended;
//                                           "ready" once it is drawn
//   orvane-e2e-helper fullscreen            a full-screen application window in
//                                           one solid colour (#e07020), until
//                                           ended; prints "window ID" once it is
//                                           drawn, then "active" and "inactive"
//                                           as it gains and loses the focus
//   orvane-e2e-helper window X Y W H        an ordinary application window at that
//                                           place, in one solid colour (#3070e0),
//                                           until ended; prints "window ID" once it
//                                           is drawn, then "active" and "inactive"
//   orvane-e2e-helper screens               the screens Qt sees, one "X Y W H" a
//                                           line, the primary first
//   orvane-e2e-helper manager               a clipboard manager as desktops have
//                                           one: owns CLIPBOARD_MANAGER, prints
//                                           "ready", and when a quitting program
//                                           asks it to save the clipboard, takes
//                                           its text over ("saved TEXT")
//   orvane-e2e-helper latency COUNT [SPACING_MS]
//                                           COUNT copies of tracked links by xclip,
//                                           each SPACING_MS (default 0) after the
//                                           one before or once that one came back
//                                           cleaned, whichever is later; prints
//                                           the milliseconds until each came back
//   orvane-e2e-helper slow-owner KIND TEXT  owns the clipboard with TEXT as
//                                           UTF8_STRING and answers badly, on a
//                                           connection of its own; KIND is
//                                           never (no answer at all), delay MS
//                                           (each answer MS late), incr (the
//                                           text in INCR chunks, as fast as
//                                           they are taken), incr-dies
//                                           (the text in INCR chunks; ends after
//                                           the first), drip (INCR, a chunk a
//                                           second), targets N (N targets, the
//                                           text's last). Prints "ready",
//                                           "asked TARGET" for each request,
//                                           "answered TARGET", and "lost" when
//                                           another program copies
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include <poll.h>
#include <time.h>
#include <xcb/xcb.h>

#include "ImageDifference.h"

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reports every format another program fetches.
class LoggingMimeData : public QMimeData {
protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        say("served " + mimeType.toUtf8());
        return QMimeData::retrieveData(mimeType, type);
    }
};

int offer(const QStringList& pairs) {
    auto* data = new LoggingMimeData;
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::fprintf(stderr, "offer: expected MIME=VALUE, got %s\n", qPrintable(pair));
            return 2;
        }
        QString value = pair.mid(equals + 1);
        QByteArray bytes = value.toUtf8();
        if (value.startsWith(QLatin1Char('@'))) {
            QFile file(value.mid(1));
            if (!file.open(QIODevice::ReadOnly)) return 2;
            bytes = file.readAll();
        }
        data->setData(pair.left(equals), bytes);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
        if (clipboard->ownsClipboard()) return;
        say("lost");
        QCoreApplication::quit();
    });
    clipboard->setMimeData(data, QClipboard::Clipboard);
    say("ready");
    // Never outlives a test run.
    QTimer::singleShot(120'000, &QCoreApplication::quit);
    return QGuiApplication::exec();
}

int screenshot(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    return screen->grabWindow(0).save(path, "PNG") ? 0 : 1;
}

// Many quick looks at the screen without starting a program for each.
int shooter() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    QTextStream input(stdin);
    QString line;
    while (input.readLineInto(&line)) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        QPixmap shot = parts.size() == 5 ? screen->grabWindow(0, parts[1].toInt(), parts[2].toInt(), parts[3].toInt(),
                                                              parts[4].toInt())
                                         : screen->grabWindow(0);
        say(shot.save(parts[0]) ? "ok" : "failed");
    }
    return 0;
}

int capture(const QStringList& arguments) {
    const QImage background(arguments[1]);
    const QRect area(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt());
    const int timeoutMs = arguments[6].toInt();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || background.isNull()) return 1;
    QElapsedTimer clock;
    clock.start();
    // Looks are spaced: reading the screen back slows the compositor down.
    while (clock.elapsed() < timeoutMs) {
        const QImage part = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if (changedShare(part, background, area) > 0.5) {
            QThread::msleep(250);  // the rest of the entrance
            if (!screen->grabWindow(0).save(arguments[0], "PNG")) return 1;
            say("captured");
            return 0;
        }
        QThread::msleep(120);
    }
    say("timeout");
    return 1;
}

// Something behind the translucent cards, like a desktop would have.
class Backdrop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(0x1d, 0x2b, 0x53));
        sky.setColorAt(0.5, QColor(0x3a, 0x2f, 0x6b));
        sky.setColorAt(1, QColor(0x0f, 0x5e, 0x6e));
        painter.fillRect(QRect(QPoint(0, 0), size()), sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 28));
        painter.drawEllipse(QPointF(width() * 0.78, height() * 0.12), 260, 180);
        painter.setBrush(QColor(0x7a, 0xf0, 0xd0, 36));
        painter.drawEllipse(QPointF(width() * 0.2, height() * 0.8), 340, 220);
        if (!painted_) say("ready");
        painted_ = true;
    }

private:
    bool painted_ = false;
};

// A full-screen application: a normal window that asks the window manager
// for the full-screen state, as video players and games do.
class FullScreenApplication : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0xe0, 0x70, 0x20));
        if (!painted_) say("window " + QByteArray::number(winId()));
        painted_ = true;
    }

private:
    bool painted_ = false;
};

int fullscreen() {
    FullScreenApplication window;
    window.setTitle(QStringLiteral("Full screen"));
    QObject::connect(&window, &QWindow::activeChanged, &window,
                     [&window] { say(window.isActive() ? "active" : "inactive"); });
    window.showFullScreen();
    say("window " + QByteArray::number(window.winId()));
    return QGuiApplication::exec();
}

// An ordinary window of another program.
class PlainWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x70, 0xe0));
        if (!painted_) say("window " + QByteArray::number(winId()));
        painted_ = true;
    }

private:
    bool painted_ = false;
};

int window(const QStringList& place) {
    PlainWindow window;
    window.setTitle(QStringLiteral("Plain window"));
    QObject::connect(&window, &QWindow::activeChanged, &window,
                     [&window] { say(window.isActive() ? "active" : "inactive"); });
    window.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    window.show();
    return QGuiApplication::exec();
}

int screens() {
    QList<QScreen*> all = QGuiApplication::screens();
    all.removeOne(QGuiApplication::primaryScreen());
    all.prepend(QGuiApplication::primaryScreen());
    for (const QScreen* screen : all) {
        const QRect g = screen->geometry();
        say(QByteArray::number(g.x()) + ' ' + QByteArray::number(g.y()) + ' ' + QByteArray::number(g.width()) + ' ' +
            QByteArray::number(g.height()));
    }
    return 0;
}

int wallpaper() {
    Backdrop backdrop;
    backdrop.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    // Over every monitor of the screen.
    backdrop.setGeometry(QGuiApplication::primaryScreen()->virtualGeometry());
    backdrop.show();
    return QGuiApplication::exec();
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Answers SAVE_TARGETS, the request a program makes of the clipboard manager
// when it quits while it owns the clipboard: fetches the text (the program
// serves it meanwhile) and becomes the clipboard's owner.
class ClipboardManager : public QAbstractNativeEventFilter {
public:
    // A forgetful one says yes to every hand-over and keeps nothing, as the
    // X11 bridge of some Wayland compositors does.
    ClipboardManager(xcb_connection_t* connection, xcb_window_t window, bool forgetful)
        : connection_(connection),
          window_(window),
          saveTargets_(internAtom(connection, "SAVE_TARGETS")),
          forgetful_(forgetful) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (request->owner != window_) return false;

        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = XCB_ATOM_NONE;
        if (request->target == saveTargets_ && forgetful_) {
            say("acknowledged");
            notify.property = request->property;
        } else if (request->target == saveTargets_) {
            const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
            if (!text.isEmpty()) {
                QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
                say("saved " + text.toUtf8());
                notify.property = request->property;
            }
        }
        char buffer[32] = {};
        std::memcpy(buffer, &notify, sizeof notify);
        xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
        xcb_flush(connection_);
        return true;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t saveTargets_;
    bool forgetful_;
};

int manager(bool forgetful) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return 1;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                      xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = internAtom(connection, "CLIPBOARD_MANAGER");
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns) return 1;
    ClipboardManager filter(connection, window, forgetful);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    say("ready");
    QTimer::singleShot(120'000, &QCoreApplication::quit);
    return QGuiApplication::exec();
}

// Takes the clipboard with `text` and takes it back each time it loses it, as
// a clipboard keeper that insists would: says "ready", then "reclaimed N".
// It asks the server who owns the clipboard every 2 ms, which sees every loss
// however the owner's news of it arrives.
int fighter(const QString& text) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return 1;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t selection = internAtom(connection, "CLIPBOARD");
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto ownedHere = [&] {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return owner != XCB_WINDOW_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto take = [&] {
        auto* contents = new QMimeData;
        contents->setText(text);
        clipboard->setMimeData(contents, QClipboard::Clipboard);
    };
    int reclaimed = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ownedHere()) return;
        take();
        say("reclaimed " + QByteArray::number(++reclaimed));
    });
    take();
    watch.start(2);
    say("ready");
    QTimer::singleShot(120'000, &QCoreApplication::quit);
    return QGuiApplication::exec();
}

int latency(int count, int spacingMs) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Wakes the waiting loops below every 2 ms.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(2);
    QElapsedTimer sinceLastCopy;
    for (int i = 0; i < count; ++i) {
        const QString cleaned = QStringLiteral("https://shop.example.org/item?id=%1").arg(i);
        const QByteArray tracked = (cleaned + QStringLiteral("&utm_source=bench&fbclid=x%1").arg(i)).toUtf8();
        while (sinceLastCopy.isValid() && sinceLastCopy.elapsed() < spacingMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sinceLastCopy.start();
        QElapsedTimer timer;
        timer.start();
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
        xclip.write(tracked);
        xclip.closeWriteChannel();
        xclip.waitForFinished(5000);
        // Checked at every change of the owner (XFixes tells at once), and
        // every few milliseconds besides.
        bool done = false;
        bool changed = true;
        const QMetaObject::Connection watch =
            QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [&changed] { changed = true; });
        qint64 lastCheck = -1;
        while (!done && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (changed || timer.elapsed() - lastCheck >= 4) {
                changed = false;
                lastCheck = timer.elapsed();
                done = clipboard->text(QClipboard::Clipboard) == cleaned;
            }
        }
        QObject::disconnect(watch);
        if (!done) {
            say("timeout " + QByteArray::number(i));
            return 1;
        }
        say(QByteArray::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3));
    }
    return 0;
}

// A slow clipboard owner

std::int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    std::string name =
        reply ? std::string(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)))
              : std::string("?");
    std::free(reply);
    return name;
}

void notify(xcb_connection_t* connection, const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notice{};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.property = property;
    char buffer[32] = {};
    std::memcpy(buffer, &notice, sizeof notice);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    xcb_flush(connection);
}

int slowOwner(int argc, char** argv) {
    const std::string kind = argv[2];
    const bool withNumber = kind == "delay" || kind == "targets";
    if (argc != (withNumber ? 5 : 4)) return 2;
    const int number = withNumber ? std::atoi(argv[3]) : 0;
    const std::string text = argv[argc - 1];

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    const xcb_atom_t targets = internAtom(connection, "TARGETS");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    const xcb_atom_t incr = internAtom(connection, "INCR");

    // The target list: TARGETS and the text, or N targets with the text last.
    std::vector<xcb_atom_t> offered{targets};
    if (kind == "targets") {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i + 2 < number; ++i) {
            const std::string name = "application/x-orvane-test-" + std::to_string(i);
            cookies.push_back(xcb_intern_atom(connection, 0, name.size(), name.c_str()));
        }
        for (xcb_intern_atom_cookie_t cookie : cookies) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            if (reply) offered.push_back(reply->atom);
            std::free(reply);
        }
    }
    offered.push_back(utf8);

    // A timestamp from the server, for taking the selection as ICCCM asks.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t stamp = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found) stamp = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (found) break;
    }
    xcb_set_selection_owner(connection, window, clipboard, stamp);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns) return 1;
    say("ready");

    // Requests waiting for their answer, and INCR transfers under way.
    struct Pending {
        xcb_selection_request_event_t request;
        std::int64_t dueMs;
    };
    std::deque<Pending> pending;
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        std::size_t sent = 0;
        std::int64_t nextMs = 0;  // drip: when the next chunk may go
        bool waitingForDelete = true;
    };
    std::vector<Transfer> transfers;
    const std::size_t chunk = kind == "drip" ? 4 : std::max<std::size_t>(1, text.size() / 4);

    auto answer = [&](const xcb_selection_request_event_t& request) {
        const xcb_atom_t property = request.property ? request.property : request.target;
        const std::string target = atomName(connection, request.target);
        if (request.target == targets) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                offered.size(), offered.data());
            notify(connection, request, property);
        } else if (request.target == utf8 && (kind == "incr" || kind == "incr-dies" || kind == "drip")) {
            const std::uint32_t size = std::uint32_t(text.size());
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &mask);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
            transfers.push_back({request.requestor, property});
            notify(connection, request, property);
        } else if (request.target == utf8) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8, text.size(),
                                text.data());
            notify(connection, request, property);
        } else {
            notify(connection, request, XCB_ATOM_NONE);
        }
        say("answered " + QByteArray::fromStdString(target));
    };

    const std::int64_t endMs = nowMs() + 120'000;
    const int fd = xcb_get_file_descriptor(connection);
    while (nowMs() < endMs) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) {
                say("lost");
                return 0;
            }
            if (type == XCB_SELECTION_REQUEST) {
                const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                say("asked " + QByteArray::fromStdString(atomName(connection, request.target)));
                if (kind != "never") pending.push_back({request, nowMs() + (kind == "delay" ? number : 0)});
            }
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
                for (Transfer& transfer : transfers) {
                    if (change.window == transfer.requestor && change.atom == transfer.property &&
                        change.state == XCB_PROPERTY_DELETE)
                        transfer.waitingForDelete = false;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) return 1;
        while (!pending.empty() && pending.front().dueMs <= nowMs()) {
            answer(pending.front().request);
            pending.pop_front();
        }
        for (Transfer& transfer : transfers) {
            if (transfer.waitingForDelete || transfer.nextMs > nowMs() || transfer.sent > text.size()) continue;
            const std::size_t size = std::min(chunk, text.size() - transfer.sent);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, utf8, 8, size,
                                text.data() + transfer.sent);
            xcb_flush(connection);
            say("chunk " + QByteArray::number(qulonglong(size)));
            transfer.sent += size == 0 ? 1 : size;
            transfer.waitingForDelete = true;
            transfer.nextMs = nowMs() + (kind == "drip" ? 1000 : 0);
            // Ends halfway through, the selection still its own until the server notices.
            if (kind == "incr-dies") {
                say("dying");
                std::_Exit(0);
            }
        }
        xcb_flush(connection);
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 20);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Not through Qt: Qt would answer the requests itself.
    if (argc >= 4 && std::strcmp(argv[1], "slow-owner") == 0) return slowOwner(argc, argv);
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("offer") && arguments.size() > 1) return offer(arguments.mid(1));
    if (command == QLatin1String("screenshot") && arguments.size() == 2) return screenshot(arguments[1]);
    if (command == QLatin1String("shooter")) return shooter();
    if (command == QLatin1String("capture") && arguments.size() == 8) return capture(arguments.mid(1));
    if (command == QLatin1String("wallpaper")) return wallpaper();
    if (command == QLatin1String("fullscreen")) return fullscreen();
    if (command == QLatin1String("window") && arguments.size() == 5) return window(arguments.mid(1));
    if (command == QLatin1String("screens")) return screens();
    if (command == QLatin1String("manager") && arguments.size() == 1) return manager(false);
    if (command == QLatin1String("manager") && arguments.value(1) == QLatin1String("forgetful")) return manager(true);
    if (command == QLatin1String("fighter") && arguments.size() == 2) return fighter(arguments[1]);
    if (command == QLatin1String("latency") && (arguments.size() == 2 || arguments.size() == 3))
        return latency(arguments[1].toInt(), arguments.value(2).toInt());
    std::fprintf(stderr,
                 "usage: orvane-e2e-helper offer MIME=VALUE... | screenshot PATH | shooter | capture PATH BACKGROUND X "
                 "Y W H MS | wallpaper | fullscreen | window X Y W H | screens | manager [forgetful] | fighter TEXT | "
                 "latency COUNT [SPACING_MS] | slow-owner never|delay MS|incr|incr-dies|drip|targets N TEXT\n");
    return 2;
}
