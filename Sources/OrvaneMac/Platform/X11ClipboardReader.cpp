#include "X11ClipboardReader.h"

#include "X11.h"

#include <QMetaObject>
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>
#endif

namespace orvane {

#if QT_CONFIG(xcb)

namespace {

using SteadyClock = std::chrono::steady_clock;

// Text targets in the order they are preferred, and how each is decoded.
struct TextTarget {
    const char* name;
    bool latin1;
};
constexpr TextTarget textTargets[] = {
    {"UTF8_STRING", false},
    {"text/plain;charset=utf-8", false},
    {"text/plain;charset=UTF-8", false},
    {"text/plain", false},
    {"STRING", true},
    {"TEXT", false},
};
constexpr const char* secretHints[] = {"x-kde-passwordManagerHint", "application/x-kde-passwordManagerHint"};

}  // namespace

// Everything on the reader's thread: its connection, its atoms, and the
// newest read asked for (the only state it shares with the main thread).
struct X11ClipboardReader::Worker {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int wakeFd = -1;
    xcb_atom_t clipboard = 0, targets = 0, incr = 0, property = 0, utf8 = 0;
    std::vector<xcb_atom_t> textAtoms;  // parallel to textTargets
    std::vector<xcb_atom_t> hintAtoms;

    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t wanted = 0;  // the newest read asked for
    bool stopping = false;

    // One read, on the thread.
    struct Read {
        std::uint64_t generation = 0;
        xcb_window_t window = 0;
        SteadyClock::time_point start;
        std::int64_t received = 0;
        SteadyClock::time_point deadline() const { return start + clipboardReadAllowance(received); }
    };
    enum class Wait { ready, timedOut, superseded, broken };

    ~Worker() {
        if (connection) xcb_disconnect(connection);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    bool superseded(const Read& read) {
        std::lock_guard lock(mutex);
        return stopping || wanted != read.generation;
    }

    // Waits for an event of the read's window that `matches`; events of
    // earlier reads' windows are dropped on the way.
    template <typename Matches>
    Wait waitForEvent(const Read& read, Matches matches, xcb_generic_event_t** found) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if (matches(event)) {
                    *found = event;
                    return Wait::ready;
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection)) return Wait::broken;
            if (superseded(read)) return Wait::superseded;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(read.deadline() - SteadyClock::now());
            if (left.count() <= 0) return Wait::timedOut;
            pollfd ready[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(ready, 2, int(std::min<std::int64_t>(left.count() + 1, 60'000))) < 0 && errno != EINTR)
                return Wait::broken;
            if (ready[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
            }
        }
    }

    // The property on the read's window, deleted as it is taken (which tells
    // an INCR owner to send the next piece).
    xcb_get_property_reply_t* takeProperty(const Read& read, std::uint32_t maxLongs) {
        return xcb_get_property_reply(
            connection, xcb_get_property(connection, 1, read.window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLongs),
            nullptr);
    }

    struct Converted {
        Wait wait = Wait::ready;
        bool refused = false;
        xcb_atom_t type = 0;
        std::string bytes;
        bool truncated = false;  // more items than asked for
    };

    // Asks the owner for `target` and takes its answer, INCR chunks included.
    Converted convert(Read& read, xcb_atom_t target, std::uint32_t maxLongs = 0x1fffffff) {
        Converted result;
        xcb_convert_selection(connection, read.window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        xcb_generic_event_t* event = nullptr;
        result.wait = waitForEvent(
            read,
            [&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                return notify->requestor == read.window && notify->target == target;
            },
            &event);
        if (result.wait != Wait::ready) return result;
        const bool answered = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_ATOM_NONE;
        std::free(event);
        if (!answered) {
            result.refused = true;
            return result;
        }
        xcb_get_property_reply_t* reply = takeProperty(read, maxLongs);
        if (!reply) {
            result.refused = true;
            return result;
        }
        result.type = reply->type;
        if (reply->type != incr) {
            result.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                                std::size_t(xcb_get_property_value_length(reply)));
            result.truncated = reply->bytes_after > 0;
            read.received += result.bytes.size();
            std::free(reply);
            return result;
        }
        // The INCR value is the owner's lower bound for the size: room for
        // that much at once spares a huge copy its doublings, each of which
        // would hold the old and the new buffer at once. Not yet touched,
        // the room costs no memory; a bound past 1 GiB is not believed.
        if (xcb_get_property_value_length(reply) >= 4) {
            std::uint32_t bound = 0;
            std::memcpy(&bound, xcb_get_property_value(reply), sizeof bound);
            result.bytes.reserve(std::min<std::uint32_t>(bound, 1u << 30));
        }
        std::free(reply);
        // INCR: each new value of the property is the next piece; an empty one ends it.
        result.type = 0;
        for (;;) {
            result.wait = waitForEvent(
                read,
                [&](xcb_generic_event_t* e) {
                    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                    const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    return change->window == read.window && change->atom == property &&
                           change->state == XCB_PROPERTY_NEW_VALUE;
                },
                &event);
            if (result.wait != Wait::ready) return result;
            std::free(event);
            xcb_get_property_reply_t* piece = takeProperty(read, 0x1fffffff);
            if (!piece) {
                result.refused = true;
                return result;
            }
            const int length = xcb_get_property_value_length(piece);
            if (result.type == 0) result.type = piece->type;
            result.bytes.append(static_cast<const char*>(xcb_get_property_value(piece)), std::size_t(length));
            read.received += length;
            std::free(piece);
            if (length == 0) return result;
        }
    }

    static std::optional<ClipboardRead> unfinished(Wait wait, const char* step) {
        if (wait == Wait::superseded) return std::nullopt;
        // A lost connection is told of once, by the thread's loop.
        if (wait == Wait::broken) return ClipboardRead{ClipboardRead::Outcome::failed, {}};
        qWarning("orvane: the program that copied did not hand over its %s in time; the copy is left alone", step);
        return ClipboardRead{ClipboardRead::Outcome::failed, {}};
    }

    // One whole read: nothing when a newer one replaced it.
    std::optional<ClipboardRead> perform(Read& read) {
        const Converted offered = convert(read, targets, maxTargets);
        if (offered.wait != Wait::ready) return unfinished(offered.wait, "list of formats");
        if (offered.refused || offered.type != XCB_ATOM_ATOM) return ClipboardRead::of(std::nullopt, false);
        std::vector<xcb_atom_t> atoms(std::size_t(offered.bytes.size()) / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), offered.bytes.data(), atoms.size() * sizeof(xcb_atom_t));
        const auto offers = [&](xcb_atom_t wanted) {
            return wanted != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
        };

        // Secrets are not even read: the mark is asked for first.
        for (xcb_atom_t hint : hintAtoms) {
            if (!offers(hint)) continue;
            const Converted mark = convert(read, hint, 1024);
            if (mark.wait == Wait::superseded) return std::nullopt;
            // A mark that cannot be read is taken as meant.
            if (mark.wait != Wait::ready || mark.refused || QByteArray::fromStdString(mark.bytes).trimmed() == "secret")
                return ClipboardRead::of(std::nullopt, true);
        }
        for (std::size_t i = 0; i < textAtoms.size(); ++i) {
            if (!offers(textAtoms[i])) continue;
            Converted text = convert(read, textAtoms[i]);
            if (text.wait != Wait::ready) return unfinished(text.wait, "text");
            if (text.refused) return ClipboardRead::of(std::nullopt, false);
            const bool latin1 = textTargets[i].latin1 || text.type == XCB_ATOM_STRING;
            if (latin1) return ClipboardRead::ofLatin1(QByteArray::fromStdString(text.bytes));
            return ClipboardRead::of(std::move(text.bytes), false);
        }
        if (offered.truncated) {
            qWarning(
                "orvane: the program that copied offers more than %u formats, none of the first of them "
                "text; the copy is left alone",
                unsigned(maxTargets));
            return ClipboardRead{ClipboardRead::Outcome::failed, {}};
        }
        return ClipboardRead::of(std::nullopt, false);
    }

    // The thread: one read at a time, the newest asked for.
    template <typename Deliver>
    void run(Deliver deliver) {
        std::uint64_t done = 0;
        for (;;) {
            Read read;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || wanted != done; });
                if (stopping) return;
                read.generation = wanted;
            }
            done = read.generation;
            read.start = SteadyClock::now();
            read.window = xcb_generate_id(connection);
            // A window for each read: answers meant for an earlier one go
            // to a window that is gone.
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, read.window, root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
            std::optional<ClipboardRead> outcome = perform(read);
            xcb_destroy_window(connection, read.window);
            xcb_flush(connection);
            if (outcome) deliver(read.generation, std::move(*outcome));
            if (xcb_connection_has_error(connection)) {
                qWarning("orvane: the X11 connection for reading the clipboard was lost; copies are no longer read");
                deliver(read.generation, ClipboardRead{ClipboardRead::Outcome::failed, {}});
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping; });
                return;
            }
        }
    }
};

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::connect() {
    auto worker = std::make_unique<Worker>();
    int screen = 0;
    worker->connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(worker->connection)) return {};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(worker->connection));
    for (int i = 0; i < screen && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return {};
    worker->root = screens.data->root;
    worker->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (worker->wakeFd < 0) return {};
    // Atoms are the server's, the same on every connection: those of Qt's serve.
    worker->clipboard = x11::atom("CLIPBOARD");
    worker->targets = x11::atom("TARGETS");
    worker->incr = x11::atom("INCR");
    worker->property = x11::atom("ORVANE_CLIPBOARD");
    for (const TextTarget& target : textTargets) worker->textAtoms.push_back(x11::atom(target.name));
    for (const char* hint : secretHints) worker->hintAtoms.push_back(x11::atom(hint));
    if (!worker->clipboard || !worker->targets || !worker->property) return {};
    return std::unique_ptr<X11ClipboardReader>(new X11ClipboardReader(std::move(worker)));
}

X11ClipboardReader::X11ClipboardReader(std::unique_ptr<Worker> worker)
    : worker_(std::move(worker)), context_(std::make_unique<QObject>()) {
    thread_ = std::thread([this] {
        worker_->run([this](std::uint64_t generation, ClipboardRead outcome) {
            // Handed to the main thread (moved, never copied: it may be huge);
            // dropped there if a newer read was asked for meanwhile.
            QMetaObject::invokeMethod(
                context_.get(),
                [this, generation, outcome = std::move(outcome)]() mutable {
                    if (generation != generation_ || !done_) return;
                    std::exchange(done_, nullptr)(std::move(outcome));
                },
                Qt::QueuedConnection);
        });
    });
}

X11ClipboardReader::~X11ClipboardReader() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->changed.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(worker_->wakeFd, &one, sizeof one);
    thread_.join();
    // Answers still queued go with their context.
    context_.reset();
}

void X11ClipboardReader::read(std::function<void(ClipboardRead)> done) {
    done_ = std::move(done);
    {
        std::lock_guard lock(worker_->mutex);
        worker_->wanted = ++generation_;
    }
    worker_->changed.notify_all();
    // Wakes a read under way, which then gives way to this one.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(worker_->wakeFd, &one, sizeof one);
}

#else

struct X11ClipboardReader::Worker {};

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::connect() { return {}; }
X11ClipboardReader::X11ClipboardReader(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}
X11ClipboardReader::~X11ClipboardReader() = default;
void X11ClipboardReader::read(std::function<void(ClipboardRead)>) {}

#endif

}  // namespace orvane
