// The link detector on arbitrary bytes: matches come in text order, do not
// overlap, lie inside the text, are never empty, and carry the absolute link
// the text stands for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkDetector.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Whether the matched text already carries its scheme ("https://..." or "mailto:..."),
// so the detector must hand the link on as written.
bool startsWithScheme(std::string_view text) {
    if (text.empty() || !isLetter(text[0])) return false;
    std::size_t at = 1;
    while (at < text.size() && isSchemeChar(text[at])) ++at;
    if (text.substr(at).starts_with("://")) return true;
    if (at != 6 || at >= text.size() || text[at] != ':') return false;
    std::string scheme(text.substr(0, 6));
    for (char& c : scheme) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return scheme == "mailto";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto matches = orvane::LinkDetector().matches(text);

    std::size_t previousEnd = 0;
    for (const auto& match : matches) {
        check(match.length > 0, "a match is never empty");
        check(match.offset <= text.size() && match.length <= text.size() - match.offset,
              "a match lies inside the text");
        check(match.offset >= previousEnd, "matches are in text order and do not overlap");
        previousEnd = match.offset + match.length;
        check(!match.url.empty(), "a match carries a link");

        const std::string_view range = text.substr(match.offset, match.length);
        if (startsWithScheme(range)) {
            checkEqual(range, match.url, "a link with a scheme is handed on as written");
        } else if (match.url.starts_with("mailto:")) {
            check(range.find('@') != std::string_view::npos, "an e-mail address holds an \"@\"");
            checkEqual("mailto:" + std::string(range), match.url, "an e-mail address becomes a mailto: link");
        } else {
            checkEqual("http://" + std::string(range), match.url, "a web address without a scheme gets http://");
        }
    }
    return 0;
}
