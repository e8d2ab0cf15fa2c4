#include "WaylandClipboard.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace orvane {

namespace {

// What the application's own writes offer: UTF-8 text under the names
// Wayland programs and the XWayland bridge ask for.
constexpr const char* ownMimeTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"};

// Plain text as offered, in the order it is preferred; STRING is Latin-1.
constexpr const char* textMimeTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};

constexpr const char* secretHintMimeTypes[] = {"x-kde-passwordManagerHint", "application/x-kde-passwordManagerHint"};

}  // namespace

// Serves the application's text to one reader, as fast as the reader takes
// it, without ever blocking the event loop.
class WaylandClipboard::Writer : public QObject {
public:
    Writer(int fd, SharedText data, QObject* parent)
        : QObject(parent), fd_(fd), data_(std::move(data)), notifier_(fd, QSocketNotifier::Write, this) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { writeSome(); });
        writeSome();
    }
    ~Writer() override { ::close(fd_); }

private:
    void writeSome() {
        while (written_ < data_->size()) {
            const ssize_t got = ::write(fd_, data_->data() + written_, data_->size() - written_);
            if (got > 0) {
                written_ += got;
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;  // the notifier calls again once the reader has taken some
            } else {
                break;  // the reader went away
            }
        }
        notifier_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    SharedText data_;
    std::size_t written_ = 0;
    QSocketNotifier notifier_;
};

bool WaylandClipboard::selectionOffersOwnTypes() const {
    const Offer* offer = selectionOffer();
    return offer && std::equal(offer->mimeTypes.begin(), offer->mimeTypes.end(), std::begin(ownMimeTypes),
                               std::end(ownMimeTypes));
}

const WaylandClipboard::Offer* WaylandClipboard::selectionOffer() const {
    auto found = std::find_if(offers_.begin(), offers_.end(), [this](const Offer& o) { return o.proxy == selection_; });
    return found == offers_.end() ? nullptr : &*found;
}

std::unique_ptr<WaylandClipboard> WaylandClipboard::connect() {
    // Without these libwayland would try "wayland-0", which in an X11
    // session may be somebody else's leftover.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return {};
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return {};
    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(display));
    if (!clipboard->bindGlobals()) return {};
    return clipboard;
}

WaylandClipboard::WaylandClipboard(wl_display* display) : display_(display) {
    // A reader that closes its end early must not end the application.
    std::signal(SIGPIPE, SIG_IGN);
}

WaylandClipboard::~WaylandClipboard() {
    for (Offer& offer : offers_) zwlr_data_control_offer_v1_destroy(offer.proxy);
    if (ownSource_) zwlr_data_control_source_v1_destroy(ownSource_);
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WaylandClipboard::bindGlobals() {
    struct Globals {
        std::uint32_t seat = 0, wlrManager = 0, extManager = 0;
    } globals;
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& found = *static_cast<Globals*>(data);
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !found.seat) found.seat = name;
            if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) found.wlrManager = name;
            if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0) found.extManager = name;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, &globals);
    if (wl_display_roundtrip(display_) < 0 || !globals.seat || !(globals.wlrManager || globals.extManager))
        return false;

    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, globals.seat, &wl_seat_interface, 1));
    if (globals.wlrManager) {
        // Version 1: the clipboard alone, without the primary selection's
        // news at every stretch of text the user selects.
        manager_ = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry_, globals.wlrManager, &zwlr_data_control_manager_v1_interface, 1));
        protocolName_ = zwlr_data_control_manager_v1_interface.name;
    } else {
        // The successor has the same requests and events, in the same order
        // and with the same arguments, so the objects made through it are
        // driven by the same calls; only the manager is bound by its own name.
        manager_ = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry_, globals.extManager, &ext_data_control_manager_v1_interface, 1));
        protocolName_ = ext_data_control_manager_v1_interface.name;
    }

    static const zwlr_data_control_device_v1_listener deviceListener = {
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            static_cast<WaylandClipboard*>(data)->onDataOffer(offer);
        },
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            static_cast<WaylandClipboard*>(data)->onSelection(offer);
        },
        [](void* data, zwlr_data_control_device_v1*) { static_cast<WaylandClipboard*>(data)->onFinished(); },
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            static_cast<WaylandClipboard*>(data)->onPrimarySelection(offer);
        },
    };
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
    // The selection of the moment arrives with the device; it counts as
    // already there, not as a change.
    if (wl_display_roundtrip(display_) < 0) return false;
    changeCount_ = 0;

    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { dispatch(); });
    return true;
}

bool WaylandClipboard::roundTrip() {
    if (broken_) return false;
    if (wl_display_roundtrip(display_) < 0) {
        failed("lost");
        return false;
    }
    return true;
}

void WaylandClipboard::dispatch() {
    if (broken_) return;
    // Events already queued (by a round trip) go first; then what arrived.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return failed("lost");
    }
    if (wl_display_read_events(display_) < 0) return failed("lost");
    if (wl_display_dispatch_pending(display_) < 0) return failed("lost");
    flush();
}

void WaylandClipboard::flush() {
    if (broken_) return;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) failed("lost");
}

void WaylandClipboard::failed(const char* what) {
    if (broken_) return;
    broken_ = true;
    if (notifier_) notifier_->setEnabled(false);
    qWarning("orvane: the Wayland clipboard connection was %s (%s); copies are no longer seen", what,
             std::strerror(wl_display_get_error(display_)));
    if (ownSource_) {
        ownSource_ = nullptr;
        ownText_.reset();
        emit ownSelectionLost();
    }
}

// Reading

// Reads one pipe as the owner fills it, never blocking: the event loop says
// when there is something to take. Ends at the end of the data, on an error,
// or when the read's allowance is used up.
class WaylandClipboard::PipeReader : public QObject {
public:
    PipeReader(int fd, std::chrono::steady_clock::time_point start, std::int64_t receivedBefore,
               std::function<void(std::optional<QByteArray>)> done, QObject* parent)
        : QObject(parent),
          fd_(fd),
          start_(start),
          receivedBefore_(receivedBefore),
          done_(std::move(done)),
          notifier_(fd, QSocketNotifier::Read, this) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        deadline_.setSingleShot(true);
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        armDeadline();
    }
    ~PipeReader() override { abandon(); }
    // Stops at once; `done` is never called.
    void abandon() {
        done_ = nullptr;
        notifier_.setEnabled(false);
        deadline_.stop();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    qsizetype size() const { return data_.size(); }

private:
    void armDeadline() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start_ + clipboardReadAllowance(receivedBefore_ + data_.size()) - std::chrono::steady_clock::now());
        deadline_.start(std::max<std::int64_t>(left.count(), 0));
    }
    void readSome() {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                data_.append(buffer, got);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return finish(got == 0 ? std::optional(data_) : std::nullopt);
        }
        armDeadline();
    }
    void finish(std::optional<QByteArray> data) {
        auto done = std::exchange(done_, nullptr);
        abandon();
        if (done) done(std::move(data));
    }

    int fd_;
    std::chrono::steady_clock::time_point start_;
    std::int64_t receivedBefore_;
    std::function<void(std::optional<QByteArray>)> done_;
    QByteArray data_;
    QSocketNotifier notifier_;
    QTimer deadline_;
};

namespace {
// The name under which `offered` lists `mimeType`, whatever its spelling
// ("text/plain;charset=UTF-8"): asked for by exactly that name.
const std::string* offeredName(const std::vector<std::string>& offered, const char* mimeType) {
    auto name = std::find_if(offered.begin(), offered.end(),
                             [mimeType](const std::string& m) { return ::strcasecmp(m.c_str(), mimeType) == 0; });
    return name == offered.end() ? nullptr : &*name;
}
}  // namespace

void WaylandClipboard::readText(std::function<void(ClipboardRead)> done) {
    abandonRead();
    readDone_ = std::move(done);
    if (ownSource_) return finishRead(ClipboardRead::of(*ownText_, false));
    const Offer* offer = selectionOffer();
    if (broken_ || !offer) return finishRead(ClipboardRead::of(std::nullopt, false));
    readOffer_ = offer->proxy;
    readTypes_ = offer->mimeTypes;
    readStart_ = std::chrono::steady_clock::now();
    readReceived_ = 0;
    readFrom(0);
}

void WaylandClipboard::readFrom(std::size_t hint) {
    // Secrets are not even read: the marks are asked for first.
    for (; hint < std::size(secretHintMimeTypes); ++hint) {
        const std::string* name = offeredName(readTypes_, secretHintMimeTypes[hint]);
        if (!name) continue;
        return receive(*name, [this, hint](std::optional<QByteArray> value) {
            // A mark that cannot be read is taken as meant.
            if (!value || value->trimmed() == "secret") return finishRead(ClipboardRead::of(std::nullopt, true));
            readFrom(hint + 1);
        });
    }
    for (const char* mimeType : textMimeTypes) {
        const std::string* name = offeredName(readTypes_, mimeType);
        if (!name) continue;
        // STRING is Latin-1.
        const bool latin1 = std::strcmp(mimeType, "STRING") == 0;
        return receive(*name, [this, latin1](std::optional<QByteArray> bytes) {
            if (!bytes) {
                qWarning("orvane: the program that copied did not hand over its text in time; the copy is left alone");
                return finishRead({ClipboardRead::Outcome::failed, {}});
            }
            if (latin1) return finishRead(ClipboardRead::ofLatin1(*bytes));
            std::string text = bytes->toStdString();
            bytes.reset();
            finishRead(ClipboardRead::of(std::move(text), false));
        });
    }
    finishRead(ClipboardRead::of(std::nullopt, false));
}

void WaylandClipboard::receive(const std::string& mimeType, std::function<void(std::optional<QByteArray>)> done) {
    // The offer was replaced meanwhile: what it held is not on the clipboard any more.
    int fds[2];
    if (broken_ || selection_ != readOffer_ || ::pipe2(fds, O_CLOEXEC) != 0) return done(std::nullopt);
    zwlr_data_control_offer_v1_receive(readOffer_, mimeType.c_str(), fds[1]);
    ::close(fds[1]);
    flush();
    // The owner writes straight into the pipe: the compositor only passes
    // the descriptor on, so the connection needs no attention meanwhile.
    if (pipe_) {
        readReceived_ += pipe_->size();
        pipe_->abandon();
        pipe_->deleteLater();
    }
    pipe_ = new PipeReader(fds[0], readStart_, readReceived_, std::move(done), this);
}

void WaylandClipboard::finishRead(ClipboardRead read) {
    if (pipe_) {
        pipe_->deleteLater();
        pipe_ = nullptr;
    }
    readOffer_ = nullptr;
    if (auto done = std::exchange(readDone_, nullptr)) done(std::move(read));
}

void WaylandClipboard::abandonRead() {
    if (pipe_) {
        pipe_->abandon();
        pipe_->deleteLater();
        pipe_ = nullptr;
    }
    readOffer_ = nullptr;
    readDone_ = nullptr;
}

// Writing

void WaylandClipboard::replaceContents(const SharedText& text) {
    if (broken_) return;
    static const zwlr_data_control_source_v1_listener sourceListener = {
        [](void* data, zwlr_data_control_source_v1* source, const char* mimeType, std::int32_t fd) {
            static_cast<WaylandClipboard*>(data)->onSend(source, mimeType, fd);
        },
        [](void* data, zwlr_data_control_source_v1* source) {
            static_cast<WaylandClipboard*>(data)->onCancelled(source);
        },
    };
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
    for (const char* mimeType : ownMimeTypes) zwlr_data_control_source_v1_offer(source, mimeType);
    zwlr_data_control_device_v1_set_selection(device_, source);
    // The previous own write is replaced here; its readers keep their copy.
    if (ownSource_) zwlr_data_control_source_v1_destroy(ownSource_);
    ownSource_ = source;
    ownText_ = text;
    flush();
    // Counted at once, as on X11; the compositor's news of it is not a change.
    ++changeCount_;
    announceChange();
}

void WaylandClipboard::clearContents() {
    if (broken_) return;
    zwlr_data_control_device_v1_set_selection(device_, nullptr);
    if (ownSource_) zwlr_data_control_source_v1_destroy(ownSource_);
    ownSource_ = nullptr;
    ownText_.reset();
    flush();
    ++changeCount_;
    announceChange();
}

bool WaylandClipboard::holdsOwnText(const SharedText& text) const { return ownSource_ && !broken_ && ownText_ == text; }

// Events

WaylandClipboard::Offer* WaylandClipboard::findOffer(zwlr_data_control_offer_v1* offer) {
    auto found = std::find_if(offers_.begin(), offers_.end(), [offer](const Offer& o) { return o.proxy == offer; });
    return found == offers_.end() ? nullptr : &*found;
}

void WaylandClipboard::onDataOffer(zwlr_data_control_offer_v1* offer) {
    static const zwlr_data_control_offer_v1_listener offerListener = {
        [](void* data, zwlr_data_control_offer_v1* offer, const char* mimeType) {
            static_cast<WaylandClipboard*>(data)->onOfferMimeType(offer, mimeType);
        },
    };
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, this);
    offers_.push_back(Offer{offer, {}});
}

void WaylandClipboard::onOfferMimeType(zwlr_data_control_offer_v1* offer, const char* mimeType) {
    if (Offer* found = findOffer(offer)) found->mimeTypes.emplace_back(mimeType);
}

void WaylandClipboard::destroyOffer(zwlr_data_control_offer_v1* offer) {
    const Offer* found = findOffer(offer);
    if (!found) return;
    zwlr_data_control_offer_v1_destroy(offer);
    offers_.erase(offers_.begin() + (found - offers_.data()));
}

void WaylandClipboard::onSelection(zwlr_data_control_offer_v1* offer) {
    if (selection_ && selection_ != offer) destroyOffer(selection_);
    selection_ = offer;
    // While the own write is the selection, this is the compositor's news of it.
    if (ownSource_) return;
    ++changeCount_;
    announceChange();
}

void WaylandClipboard::onPrimarySelection(zwlr_data_control_offer_v1* offer) {
    // Only the successor protocol tells of it; it is not this clipboard's business.
    if (primarySelection_ && primarySelection_ != offer) destroyOffer(primarySelection_);
    primarySelection_ = offer;
}

void WaylandClipboard::onSend(zwlr_data_control_source_v1* source, const char*, int fd) {
    if (source != ownSource_) {
        ::close(fd);
        return;
    }
    new Writer(fd, ownText_, this);
}

void WaylandClipboard::onCancelled(zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
    if (source != ownSource_) return;
    ownSource_ = nullptr;
    ownText_.reset();
    emit ownSelectionLost();
}

void WaylandClipboard::onFinished() {
    // The seat went away; nothing more will come through this device.
    zwlr_data_control_device_v1_destroy(device_);
    device_ = nullptr;
    failed("ended by the compositor");
}

}  // namespace orvane
