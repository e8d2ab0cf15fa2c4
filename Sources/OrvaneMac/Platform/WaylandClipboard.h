// The clipboard of a Wayland session through the data-control protocol
// (zwlr_data_control_manager_v1 of wlroots compositors and KWin, or its
// successor ext_data_control_v1), on a Wayland connection of its own, so it
// sees and sets the selection whichever window has focus, while the
// application's windows may stay on XWayland. Every new selection is
// announced like an X11 one; the primary selection is never touched.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clipboard.h"

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;

namespace orvane {

class WaylandClipboard : public QObject, public Clipboard {
    Q_OBJECT
public:
    // Connects to the compositor that WAYLAND_DISPLAY names; nothing when
    // there is none, or it offers neither data-control protocol.
    static std::unique_ptr<WaylandClipboard> connect();
    ~WaylandClipboard() override;

    // Which protocol the compositor offered, for the log.
    const char* protocolName() const { return protocolName_; }

    std::int64_t changeCount() const override { return changeCount_; }
    // Through a pipe that the event loop watches: another program's text
    // arrives as it writes it, and the read ends unfinished once it takes
    // longer than clipboardReadAllowance().
    void readText(std::function<void(ClipboardRead)> done) override;
    // The text of this client's own latest write while it is the selection, else none.
    SharedText ownText() const { return ownSource_ ? ownText_ : nullptr; }
    void clearContents() override;
    void setPlainText(const QString& text) override { replaceContents(sharedText(text)); }
    // Every new selection comes as an event of the compositor's.
    bool announcesChanges() const override { return true; }

    // Whether the selection is still this client's own latest write.
    bool ownsSelection() const { return ownSource_ != nullptr; }
    // Whether the selection offers exactly the MIME types of this program's
    // writes, in their order: another program's copy practically never does.
    bool selectionOffersOwnTypes() const;
    // Runs until the compositor has handled every request sent so far.
    bool roundTrip();

signals:
    // The selection this client set was replaced by another program's.
    void ownSelectionLost();

protected:
    void replaceContents(const SharedText& text) override;
    bool holdsOwnText(const SharedText& text) const override;

private:
    struct Offer {
        zwlr_data_control_offer_v1* proxy = nullptr;
        std::vector<std::string> mimeTypes;
    };
    class Writer;
    class PipeReader;

    explicit WaylandClipboard(wl_display* display);
    bool bindGlobals();
    void dispatch();
    void flush();
    void failed(const char* what);
    // The steps of a read: the secret marks from `hint` on, then the text.
    void readFrom(std::size_t hint);
    // Asks the read's offer for `mimeType`; `done` gets the bytes, or
    // nothing when the owner fails or runs out of time.
    void receive(const std::string& mimeType, std::function<void(std::optional<QByteArray>)> done);
    void finishRead(ClipboardRead read);
    void abandonRead();

    // Protocol events.
    void onDataOffer(zwlr_data_control_offer_v1* offer);
    void onOfferMimeType(zwlr_data_control_offer_v1* offer, const char* mimeType);
    void onSelection(zwlr_data_control_offer_v1* offer);
    void onPrimarySelection(zwlr_data_control_offer_v1* offer);
    void onSend(zwlr_data_control_source_v1* source, const char* mimeType, int fd);
    void onCancelled(zwlr_data_control_source_v1* source);
    void onFinished();
    void destroyOffer(zwlr_data_control_offer_v1* offer);
    const Offer* selectionOffer() const;
    Offer* findOffer(zwlr_data_control_offer_v1* offer);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    const char* protocolName_ = "";
    QSocketNotifier* notifier_ = nullptr;
    bool broken_ = false;

    // Offers announced and not yet replaced; the selection's is `selection_`.
    std::vector<Offer> offers_;
    zwlr_data_control_offer_v1* selection_ = nullptr;
    zwlr_data_control_offer_v1* primarySelection_ = nullptr;
    std::int64_t changeCount_ = 0;

    // The read under way: its offer and that offer's types, when it began,
    // how much has arrived, the pipe being read, and who waits for it.
    zwlr_data_control_offer_v1* readOffer_ = nullptr;
    std::vector<std::string> readTypes_;
    std::chrono::steady_clock::time_point readStart_;
    std::int64_t readReceived_ = 0;
    PipeReader* pipe_ = nullptr;
    std::function<void(ClipboardRead)> readDone_;

    // This client's latest write, while it is the selection, and its text.
    zwlr_data_control_source_v1* ownSource_ = nullptr;
    SharedText ownText_;  // shared with its writers, which may outlive the write
};

}  // namespace orvane
