// The text cleaner on arbitrary bytes. Besides surviving the sanitizers, the
// result must be fully explained by the detector's matches: in each pass every
// byte outside a replaced link is kept, and each link is either left as it was
// or replaced by what cleaning it gives. Cleaning the result again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkCleaner.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;
using fuzzcheck::cleaner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = cleaner().clean(text);

    checkEqual(text, result.originalText, "originalText is the text given");
    check(result.didChange() == !result.removedItems.empty(), "didChange() exactly when items were removed");
    if (result.removedItems.empty()) checkEqual(text, result.cleanedText, "nothing removed leaves the text as it was");

    // Rebuild the text of one pass from the detector's matches: the gaps byte
    // for byte, and each link as found or as its cleaned form.
    std::string expected;
    std::vector<orvane::RemovedQueryItem> expectedItems;
    std::size_t copied = 0;
    for (const auto& match : orvane::LinkDetector().matches(text)) {
        check(match.offset >= copied && match.offset <= text.size() && match.length <= text.size() - match.offset,
              "matches are ordered and inside the text");
        expected.append(text.substr(copied, match.offset - copied));
        auto [link, items] = cleaner().clean(orvane::Url{match.url});
        if (link != match.url) {
            check(!items.empty(), "a link that changed lost at least one parameter");
            expected.append(link);
            expectedItems.insert(expectedItems.end(), items.begin(), items.end());
        } else {
            expected.append(text.substr(match.offset, match.length));
        }
        copied = match.offset + match.length;
    }
    expected.append(text.substr(copied));
    if (expected != result.cleanedText) {
        // A removal moved where the detector ends a link; the cleaner then
        // goes on cleaning that one pass's text.
        check(!expectedItems.empty(), "only a changed text is cleaned again");
        const auto continued = cleaner().clean(expected);
        checkEqual(continued.cleanedText, result.cleanedText, "a further pass continues from the first pass's text");
        expectedItems.insert(expectedItems.end(), continued.removedItems.begin(), continued.removedItems.end());
    }
    check(expectedItems == result.removedItems, "the removed items are those of the changed links, in pass order");

    if (result.didChange()) {
        const auto again = cleaner().clean(result.cleanedText);
        checkEqual(result.cleanedText, again.cleanedText, "cleaning the cleaned text again changes nothing");
        check(again.removedItems.empty(), "cleaning the cleaned text again removes nothing");
    }
    return 0;
}
