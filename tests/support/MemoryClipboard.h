// The clipboard in memory, for tests and benchmarks.

#pragma once

#include <QString>
#include <optional>

#include "Platform/Clipboard.h"
#include "Platform/Scheduler.h"

namespace orvane {

// In memory, for tests; `copyFromOtherProgram` plays the other program. Like
// the X11 clipboard it announces every change, its own writes included, at
// once; switched off it behaves like the macOS pasteboard and is only polled.
// Reads are answered at once, or through a scheduler after a delay, as a
// slow program would answer, with the contents at the time of asking.
class MemoryClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override { return changeCount_; }
    // The contents, read at once.
    virtual std::optional<QString> plainText() const { return text_; }
    virtual bool isConcealed() const { return concealed_; }
    void readText(std::function<void(ClipboardRead)> done) override;
    // Reads answered `delay` later through `scheduler`; a delay of 0 answers
    // on the scheduler's next turn.
    void answerReadsAfter(Scheduler& scheduler, Seconds delay) {
        readScheduler_ = &scheduler;
        readDelay_ = delay;
    }
    // Reads that end as a copying program that never answers makes them end.
    void setReadsFail(bool fail) { readsFail_ = fail; }
    // Reads asked for and not yet answered (0 or 1: a newer read replaces an older one).
    bool readPending() const { return pendingRead_.isValid(); }
    // A write that loses to a landed copy still moves the counter, as Qt
    // reports a refused X11 write like any other.
    void clearContents() override {
        if (!landed_) {
            text_.reset();
            concealed_ = false;
        }
        changed();
    }
    void setPlainText(const QString& text) override {
        if (!landed_) text_ = text;
        changed();
    }

    // No text stands for an image, a file or an empty clipboard.
    void copyFromOtherProgram(std::optional<QString> text, bool concealed = false) {
        landed_ = false;
        text_ = std::move(text);
        concealed_ = concealed;
        changed();
    }
    // Another program's copy that is on the clipboard already while the news
    // of it is still on the way, as on X11 between a copy and its event:
    // reads see it, the counter has not moved, and the application's own
    // writes lose to it until `deliverLandedCopy()` tells of it.
    void landCopyFromOtherProgram(const QString& text) {
        landed_ = true;
        text_ = text;
        concealed_ = false;
    }
    void deliverLandedCopy() {
        landed_ = false;
        changed();
    }
    bool announcesChanges() const override { return announcesChanges_; }
    void setAnnouncesChanges(bool announces) { announcesChanges_ = announces; }

protected:
    // Compared without a read, so tests that count reads see only the monitor's.
    bool holdsOwnText(const SharedText& text) const override;

private:
    void changed() {
        ++changeCount_;
        if (announcesChanges_) announceChange();
    }

    std::int64_t changeCount_ = 0;
    std::optional<QString> text_;
    bool concealed_ = false;
    bool landed_ = false;
    bool announcesChanges_ = true;
    Scheduler* readScheduler_ = nullptr;
    Seconds readDelay_{0};
    bool readsFail_ = false;
    TimerHandle pendingRead_;
};

}  // namespace orvane
