#include "MemoryClipboard.h"

namespace orvane {

bool MemoryClipboard::holdsOwnText(const SharedText& text) const {
    return text_ == QString::fromUtf8(text->data(), qsizetype(text->size()));
}

void MemoryClipboard::readText(std::function<void(ClipboardRead)> done) {
    // What is on the clipboard when asked, as an owner would answer.
    const ClipboardRead read = readsFail_      ? ClipboardRead{ClipboardRead::Outcome::failed, {}}
                               : isConcealed() ? ClipboardRead::of(std::nullopt, true)
                                               : ClipboardRead::of(plainText(), false);
    pendingRead_ = {};  // a newer read replaces the one under way
    if (!readScheduler_) return done(read);
    pendingRead_ = readScheduler_->scheduleOnce(readDelay_, [this, done = std::move(done), read] {
        pendingRead_ = {};
        done(read);
    });
}

}  // namespace orvane
