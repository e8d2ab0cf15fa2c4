// macOS: the general pasteboard. Its change counter moves on every change by
// any program, so the application polls it instead of waiting for Qt's signal,
// which macOS gives only for the application's own writes. Built on Apple only.
#pragma once

#include "Clipboard.h"

namespace orvane {

class MacClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override;
    // The pasteboard answers at once: read, then handed over.
    void readText(std::function<void(ClipboardRead)> done) override;
    std::optional<QString> plainText() const;
    bool isConcealed() const;
    void clearContents() override;
    void setPlainText(const QString& text) override;
    // Polled: the pasteboard tells nobody of other programs' changes.
    bool announcesChanges() const override { return false; }

protected:
    bool holdsOwnText(const SharedText& text) const override {
        return plainText() == QString::fromUtf8(text->data(), qsizetype(text->size()));
    }
};

}  // namespace orvane
