#include "ClipboardMac.h"

#import <AppKit/AppKit.h>

namespace orvane {

std::int64_t MacClipboard::changeCount() const {
    @autoreleasepool {
        return static_cast<std::int64_t>([[NSPasteboard generalPasteboard] changeCount]);
    }
}

void MacClipboard::readText(std::function<void(ClipboardRead)> done) {
    if (isConcealed()) return done(ClipboardRead::of(std::nullopt, true));
    done(ClipboardRead::of(plainText(), false));
}

// The list of types is checked first: reading the contents themselves is what
// newer macOS versions may announce to the user.
std::optional<QString> MacClipboard::plainText() const {
    @autoreleasepool {
        NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
        if (![[pasteboard types] containsObject:NSPasteboardTypeString]) return std::nullopt;
        NSString* text = [pasteboard stringForType:NSPasteboardTypeString];
        if (text == nil) return std::nullopt;
        return QString::fromNSString(text);
    }
}

bool MacClipboard::isConcealed() const {
    @autoreleasepool {
        NSArray<NSPasteboardType>* types = [[NSPasteboard generalPasteboard] types];
        // The second name is how Qt-based password managers write the same hint.
        return [types containsObject:@"org.nspasteboard.ConcealedType"] ||
               [types containsObject:@"com.trolltech.anymime.application--x-nspasteboard-concealed-type"];
    }
}

void MacClipboard::clearContents() {
    @autoreleasepool {
        [[NSPasteboard generalPasteboard] clearContents];
    }
}

void MacClipboard::setPlainText(const QString& text) {
    @autoreleasepool {
        [[NSPasteboard generalPasteboard] setString:text.toNSString() forType:NSPasteboardTypeString];
    }
}

}  // namespace orvane
