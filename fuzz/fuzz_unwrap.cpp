// Redirect links unwrapped, on arbitrary bytes. As a link: a target is an
// absolute http or https link that stands in a text as one, shorter than the
// redirect link, and no redirect link itself once unwrapped to the end. As a
// text, with unwrapping on and a few user rules: each link the detector finds
// is left as it was or replaced by what cleaning it alone gives (a further
// pass continuing from there), a changed link lost a parameter or was
// unwrapped, and cleaning the result again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/Redirects.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;

namespace {

orvane::LinkCleaner& unwrappingCleaner() {
    static orvane::LinkCleaner instance([] {
        auto configuration = orvane::LinkCleanerConfiguration::withDefaults({"example.org"});
        configuration.userRules = orvane::parseUserRules("sp_csd\nclever*\nexample.com: sh\nurl").rules;
        configuration.unwrapsRedirects = true;
        return configuration;
    }());
    return instance;
}

void checkTarget(std::string_view link, const std::string& target) {
    const auto parts = orvane::splitLink(target);
    check(parts && !parts->host.empty(), "a target has a host");
    check(target.size() < link.size(), "a target is shorter than its redirect link");
    for (const char c : target)
        check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F && c != '"' && c != '<' && c != '>',
              "a target holds no byte that ends a link in a text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto target = orvane::redirectTarget(text)) checkTarget(text, *target);
    if (const auto target = orvane::unwrappedRedirect(text)) {
        checkTarget(text, *target);
        check(!orvane::redirectTarget(*target), "a link unwrapped to the end is no redirect link");
    }

    auto& cleaner = unwrappingCleaner();
    const auto result = cleaner.clean(text);
    checkEqual(text, result.originalText, "originalText is the text given");
    if (result.removedItems.empty() && result.unwrappedLinks.empty())
        checkEqual(text, result.cleanedText, "nothing removed or unwrapped leaves the text as it was");
    for (const auto& unwrapped : result.unwrappedLinks) {
        const auto target = orvane::unwrappedRedirect(unwrapped.link);
        check(target && *target == unwrapped.target, "an unwrapped link's target is where it leads");
    }

    std::string expected;
    std::size_t copied = 0;
    bool changedAny = false;
    for (const auto& match : orvane::LinkDetector().matches(text)) {
        expected.append(text.substr(copied, match.offset - copied));
        auto [link, items] = cleaner.clean(orvane::Url{match.url});
        if (link != match.url) {
            check(!items.empty() || orvane::unwrappedRedirect(match.url),
                  "a changed link lost a parameter or was unwrapped");
            expected.append(link);
            changedAny = true;
        } else {
            expected.append(text.substr(match.offset, match.length));
        }
        copied = match.offset + match.length;
    }
    expected.append(text.substr(copied));
    if (expected != result.cleanedText) {
        check(changedAny, "only a changed text is cleaned again");
        checkEqual(cleaner.clean(expected).cleanedText, result.cleanedText,
                   "a further pass continues from the first pass's text");
    }

    if (result.didChange()) {
        const auto again = cleaner.clean(result.cleanedText);
        checkEqual(result.cleanedText, again.cleanedText, "cleaning the cleaned text again changes nothing");
    }
    return 0;
}
