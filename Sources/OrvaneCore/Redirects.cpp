/*
 * Recognises links that wrap another link in a query parameter and decodes the wrapped one,
 * working on the text alone. A table pairs hosts and paths with the parameters that hold the
 * target; redirectTarget looks a link up there and peels off one layer. unwrappedRedirect repeats
 * that until the result is no longer a redirect link, and unwrappedAndRecorded adds the check
 * against ignored hosts and stores the outcome. The table is constant, so the only state changed
 * is the caller's vector.
 */
#include "Redirects.h"

#include <algorithm>
#include <array>

#include "LinkCleaner.h"
#include "Unicode.h"

namespace orvane {

namespace {

// Lower case only: redirectTarget lowers the host before the table is searched.
bool isAsciiLetter(char c) { return c >= 'a' && c <= 'z'; }

// Judges by shape, not against a list, so any two letters pass.
bool isCountryCode(std::string_view label) {
    return label.size() == 2 && isAsciiLetter(label[0]) && isAsciiLetter(label[1]);
}

// google.com, google.de, google.co.uk, google.com.au, with or without "www.".
bool isGoogleSearchHost(std::string_view host) {
    if (host.starts_with("www.")) host.remove_prefix(4);
    if (!host.starts_with("google.")) return false;
    host.remove_prefix(7);
    if (host == "com" || isCountryCode(host)) return true;
    // "google.co.uk" arrives here as "co.uk": "co." matches and "uk" is left.
    // "google.com.example.org" leaves "example.org", which is no country code, and is refused.
    for (const std::string_view second : {"co.", "com."})
        if (host.starts_with(second) && isCountryCode(host.substr(second.size()))) return true;
    return false;
}

// A host equals the suffix or ends with "." followed by it.
bool isSameOrSubdomain(std::string_view host, std::string_view suffix) {
    // The dot keeps "notreddit.com" from passing as a subdomain of "reddit.com". The strict size
    // comparison comes first so that the index before the suffix can't wrap below zero.
    return host == suffix ||
           (host.size() > suffix.size() && host.ends_with(suffix) && host[host.size() - suffix.size() - 1] == '.');
}

// Slots a row doesn't fill are empty views, so each search over these arrays has to keep an empty
// entry from matching.
struct Redirector {
    // Either exact hosts, or (with `withSubdomains`) those hosts and their subdomains.
    std::array<std::string_view, 3> hosts;
    bool withSubdomains;
    bool (*hostTest)(std::string_view);       // instead of `hosts` when set
    std::array<std::string_view, 2> paths;    // "*": any path
    std::array<std::string_view, 2> targets;  // the parameters that hold the target
};

// No host fits two rows, so their order doesn't matter. Hosts and parameter names must be in lower
// case, as they are compared with lowered text. Paths are compared exactly, which is why "/l" and
// "/l/" are both listed.
constexpr Redirector kRedirectors[] = {
    {{}, false, isGoogleSearchHost, {"/url"}, {"q", "url"}},
    {{"safelinks.protection.outlook.com"}, true, nullptr, {"*"}, {"url"}},
    {{"l.facebook.com", "lm.facebook.com"}, false, nullptr, {"/l.php"}, {"u"}},
    {{"l.instagram.com"}, false, nullptr, {"/"}, {"u"}},
    {{"www.youtube.com", "youtube.com", "m.youtube.com"}, false, nullptr, {"/redirect"}, {"q"}},
    {{"out.reddit.com"}, false, nullptr, {"*"}, {"url"}},
    {{"duckduckgo.com"}, true, nullptr, {"/l/", "/l"}, {"uddg"}},
    {{"steamcommunity.com"}, false, nullptr, {"/linkfilter/", "/linkfilter"}, {"url", "u"}},
    {{"slack-redir.net"}, false, nullptr, {"/link"}, {"url"}},
};

bool hostMatches(const Redirector& redirector, std::string_view host) {
    if (redirector.hostTest) return redirector.hostTest(host);
    return std::any_of(redirector.hosts.begin(), redirector.hosts.end(), [&](std::string_view known) {
        if (known.empty()) return false;
        return redirector.withSubdomains ? isSameOrSubdomain(host, known) : host == known;
    });
}

bool pathMatches(const Redirector& redirector, std::string_view path) {
    // The wildcard counts only in the first slot.
    if (redirector.paths[0] == "*") return true;
    // A link without a path ("https://host?x") asks for "/".
    if (path.empty()) path = "/";
    return std::any_of(redirector.paths.begin(), redirector.paths.end(),
                       [&](std::string_view known) { return !known.empty() && path == known; });
}

// Bytes a link in a text never holds: the detector would end it there, and the
// command-line tool cuts its input at most of them.
bool standsAsLink(std::string_view link) {
    // The cast matters where char is signed: bytes of non-ASCII characters would be negative there
    // and fall under the 0x20 limit.
    const bool plain = std::none_of(link.begin(), link.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '\\' || c == '^' ||
               c == '{' || c == '|' || c == '}';
    });
    // Percent-decoding can produce any byte, such as a lone 0xFF from "%FF", so the encoding is
    // checked after it.
    return plain && unicode::isValidUtf8(link);
}

bool isAbsoluteWebLink(std::string_view link) {
    const auto parts = splitLink(link);
    if (!parts || parts->host.empty()) return false;
    if (!unicode::equalsIgnoringAsciiCase(parts->scheme, "http") &&
        !unicode::equalsIgnoringAsciiCase(parts->scheme, "https"))
        return false;
    // "https:host" and "https:/host" split, but are not absolute links.
    return link.substr(parts->scheme.size(), 3) == "://" && standsAsLink(link);
}

}  // namespace

std::optional<std::string> redirectTarget(std::string_view link) {
    const auto parts = splitLink(link);
    if (!parts || !parts->hasQuery || parts->host.empty()) return std::nullopt;
    if (!unicode::equalsIgnoringAsciiCase(parts->scheme, "http") &&
        !unicode::equalsIgnoringAsciiCase(parts->scheme, "https"))
        return std::nullopt;
    unicode::LowerKey lowerHost;
    std::string_view host = lowerHost.of(parts->host);
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);

    // The path runs from the end of the authority to the "?".
    std::size_t pathBegin = parts->scheme.size() + 3;
    while (pathBegin < parts->queryBegin - 1 && link[pathBegin] != '/') ++pathBegin;
    const std::string_view path = link.substr(pathBegin, parts->queryBegin - 1 - pathBegin);
    // The path first: it turns most links away more cheaply than the host.
    const auto redirector = std::find_if(std::begin(kRedirectors), std::end(kRedirectors), [&](const Redirector& r) {
        return pathMatches(r, path) && hostMatches(r, host);
    });
    if (redirector == std::end(kRedirectors)) return std::nullopt;

    const std::string_view query = link.substr(parts->queryBegin, parts->queryEnd - parts->queryBegin);
    // The last piece ends at query.size(), which puts start one past it and ends the loop. A
    // trailing "&" gives one more, empty piece, skipped for having no "=".
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        // The name is decoded and lowered too, so "U=" and "%75=" both count as "u".
        const std::string name = lowercased(percentDecode(piece.substr(0, equals)));
        // Without the empty test, "=value" would match the unused second slot of a row with one
        // target.
        if (name.empty() ||
            std::find(redirector->targets.begin(), redirector->targets.end(), name) == redirector->targets.end())
            continue;
        std::string target = percentDecode(piece.substr(equals + 1));
        if (isAbsoluteWebLink(target)) return target;
    }
    return std::nullopt;
}

std::optional<std::string> unwrappedRedirect(std::string_view link) {
    std::optional<std::string> target = redirectTarget(link);
    if (!target) return std::nullopt;
    // One layer is already off, so this loop removes at most three more, four in all.
    for (std::size_t depth = 1; depth < kMaxNestedRedirects; ++depth) {
        auto further = redirectTarget(*target);
        if (!further) return target;
        target = std::move(further);
    }
    // Reached only after four layers; a fifth means the whole link is given up, not returned half
    // unwrapped.
    if (redirectTarget(*target)) return std::nullopt;
    return target;
}

// The returned pointer leads into `unwrapped` and is good only until the vector next reallocates,
// so use it before adding another entry.
const UnwrappedLink* unwrappedAndRecorded(std::string_view link, const std::vector<std::string_view>& ignoredHosts,
                                          std::vector<UnwrappedLink>& unwrapped) {
    auto target = unwrappedRedirect(link);
    if (!target) return nullptr;
    // The split can be dereferenced unchecked because unwrappedRedirect gives a target only for a
    // link that splits.
    std::string host = lowercased(trimmedWhitespace(splitLink(link)->host));
    while (!host.empty() && host.front() == '.') host.erase(0, 1);
    while (!host.empty() && host.back() == '.') host.pop_back();
    // Tests the wrapping link's host, not the target's. Entries are compared as given, so they
    // must be in lower case and without outer dots.
    for (const std::string_view ignored : ignoredHosts)
        if (isSameOrSubdomain(host, ignored)) return nullptr;
    return &unwrapped.emplace_back(UnwrappedLink{std::string(link), std::move(*target)});
}

}  // namespace orvane
