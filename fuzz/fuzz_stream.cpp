// orvane-clean's streaming: the text arrives in reads of random sizes, is cut
// into pieces by PieceCutter and each piece is cleaned on its own. Whatever the
// reads, the pieces make up the text and the cleaned pieces make up exactly the
// cleaned whole text, with the same removed items. With a small limit on the
// pending piece, a stretch past it is handed on unchanged; when no such stretch
// holds a "?" the result is still exactly that of the whole text.
//
// Input: two bytes that seed the read sizes and choose the small limit, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkCleaner.h"
#include "orvane-clean/PieceCutter.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;
using fuzzcheck::cleaner;

namespace {

std::vector<std::string> sortedItems(const std::vector<orvane::RemovedQueryItem>& items) {
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(item.name + (item.value ? "=" + *item.value : std::string("\x01")));
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t seed = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const auto whole = cleaner().clean(text);

    for (const std::size_t limit : {orvane_clean::PieceCutter::kDefaultLimit, std::size_t{1} + data[1] % 48}) {
        orvane_clean::PieceCutter cutter(limit);
        std::string joined, streamed;
        std::vector<orvane::RemovedQueryItem> items;
        bool passedQuery = false;
        const auto handle = [&](const orvane_clean::PieceCutter::Piece& piece) {
            joined.append(piece.text);
            if (piece.cleanable) {
                const auto result = cleaner().clean(piece.text);
                streamed.append(result.cleanedText);
                items.insert(items.end(), result.removedItems.begin(), result.removedItems.end());
            } else {
                streamed.append(piece.text);
                passedQuery |= piece.text.find('?') != std::string_view::npos;
            }
        };

        // Read sizes: mostly short (a pipe fed line by line), now and then long.
        std::uint32_t state = seed * 2654435761u + 1;
        for (std::size_t at = 0; at < text.size();) {
            state = state * 1103515245u + 12345u;
            const std::uint32_t r = state >> 16;
            const std::size_t length =
                std::min(text.size() - at, (r & 7) == 0 ? std::size_t{1} + r % 1024 : std::size_t{1} + r % 9);
            cutter.add(text.substr(at, length), handle);
            at += length;
            check(cutter.pendingSize() <= limit, "the pending piece stays within the limit");
        }
        cutter.finish(handle);

        checkEqual(text, joined, "the pieces make up the text");
        if (passedQuery) continue;
        checkEqual(whole.cleanedText, streamed, "the cleaned pieces make up the cleaned text");
        check(sortedItems(whole.removedItems) == sortedItems(items), "the pieces remove the items the whole text does");
    }
    return 0;
}
