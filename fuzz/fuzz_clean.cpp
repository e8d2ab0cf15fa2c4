// The text cleaner on arbitrary bytes. Besides surviving the sanitizers, the
// result must be fully explained by the detector's matches: every byte outside
// a replaced link (and the text glued to it) is kept, and each link is either
// left as it was or replaced by what cleaning it gives. Cleaning the result
// again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkCleaner.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;

namespace {

const orvane::LinkCleaner& cleaner() {
    static const orvane::LinkCleaner instance(orvane::LinkCleanerConfiguration::withDefaults({"example.org"}));
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = cleaner().clean(text);

    checkEqual(text, result.originalText, "originalText is the text given");
    check(result.didChange() == !result.removedItems.empty(), "didChange() exactly when items were removed");
    if (result.removedItems.empty()) checkEqual(text, result.cleanedText, "nothing removed leaves the text as it was");

    // Rebuild the expected text from the detector's matches: the gaps byte for
    // byte, and each link as found or as its cleaned form. Where the cleaned
    // link ends in trailing punctuation or holds a bracket, the detector may end
    // it elsewhere next time, so it and the text glued to it (up to a character
    // that ends every link) are cleaned until stable.
    std::string expected;
    std::vector<orvane::RemovedQueryItem> expectedItems;
    std::size_t copied = 0;
    for (const auto& match : orvane::LinkDetector().matches(text)) {
        check(match.offset <= text.size() && match.length <= text.size() - match.offset, "matches lie inside the text");
        if (match.offset < copied) continue;  // cleaned with the text glued to an earlier link
        expected.append(text.substr(copied, match.offset - copied));
        copied = match.offset + match.length;
        auto [link, items] = cleaner().clean(orvane::Url{match.url});
        if (link == match.url) {
            expected.append(text.substr(match.offset, match.length));
            continue;
        }
        check(!items.empty(), "a link that changed lost at least one parameter");
        expectedItems.insert(expectedItems.end(), items.begin(), items.end());
        if (orvane::isTrailingPunctuation(link.back()) || link.find_first_of("()[]{}") != std::string::npos) {
            const std::size_t end = orvane::nextLinkBreak(text, copied);
            std::string local = link + std::string(text.substr(copied, end - copied));
            for (auto step = cleaner().clean(local); step.didChange(); step = cleaner().clean(local)) {
                expectedItems.insert(expectedItems.end(), step.removedItems.begin(), step.removedItems.end());
                local = step.cleanedText;
            }
            link = local;
            copied = end;
        }
        expected.append(link);
    }
    expected.append(text.substr(copied));
    checkEqual(expected, result.cleanedText, "only the changed links are replaced, every other byte is kept");
    check(expectedItems == result.removedItems, "the removed items are those of the changed links, in text order");

    if (result.didChange()) {
        const auto again = cleaner().clean(result.cleanedText);
        checkEqual(result.cleanedText, again.cleanedText, "cleaning the cleaned text again changes nothing");
        check(again.removedItems.empty(), "cleaning the cleaned text again removes nothing");
    }
    return 0;
}
