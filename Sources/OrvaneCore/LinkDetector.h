// Finds links in free text: links with a scheme and "://", "mailto:" links,
// e-mail addresses, and web addresses written without a scheme ("www." or a
// host under a real top-level domain). Matches come in text order and never
// overlap; offsets and lengths are in UTF-8 bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct LinkMatch {
    std::size_t offset = 0;
    std::size_t length = 0;
    // The absolute link: as written when it has a scheme, "http://" + the text
    // for a web address without one, "mailto:" + the text for an e-mail address.
    std::string url;

    friend bool operator==(const LinkMatch&, const LinkMatch&) = default;
};

class LinkDetector {
public:
    // Called for each match in text order: offset, length, absolute link (valid
    // only during the call).
    using MatchHandler = std::function<void(std::size_t, std::size_t, std::string_view)>;

    std::vector<LinkMatch> matches(std::string_view text) const;
    void forEachMatch(std::string_view text, const MatchHandler& handler) const;

    // Where a link with a scheme found in `text` ends, given where its
    // authority starts (just after "://"). The cleaner uses it to confirm that
    // a link it shortened still ends where the shortened link does.
    std::size_t endOfLink(std::string_view text, std::size_t authority) const;
};

// Whether a label (any case, UTF-8 or "xn--" form) is a top-level domain.
bool isTopLevelDomain(std::string_view label);

namespace detail {
// The detector with the portable forms of its sixteen-byte steps and without
// its shortcut for common dotted words: every dot judged by the general path.
// It must find exactly what LinkDetector finds; the tests and a fuzz target
// hold the fast scan to it.
std::vector<LinkMatch> matchesByPortableScan(std::string_view text);
}  // namespace detail

}  // namespace orvane
