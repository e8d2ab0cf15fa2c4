// Redirect links: the links mail and social sites wrap around every link,
// which lead to their target through the site's own server. Unwrapping is
// decoding only; nothing is ever fetched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct UnwrappedLink;

// The target of a known redirect link: its target parameter, percent-decoded
// as a query value is, when that is an absolute http or https link that
// stands in a text as one (no white space, control characters, quotes or
// angle brackets, and valid UTF-8). The first target parameter that holds
// such a link counts. Nothing otherwise.
std::optional<std::string> redirectTarget(std::string_view link);

// Redirect links nested in one another are unwrapped this many deep at most.
inline constexpr std::size_t kMaxNestedRedirects = 4;

// The link a redirect link finally leads to, through at most
// kMaxNestedRedirects of them. Nothing when the link is not a redirect link,
// or when it is nested deeper: then it is left as it is, so that unwrapping
// an unwrapped link never changes it again.
std::optional<std::string> unwrappedRedirect(std::string_view link);

// For the cleaner: unwraps the link unless its host is one of the ignored
// hosts or a subdomain of one (the links of an ignored host are never
// changed), adds it to `unwrapped` and returns the entry. Null for any other link.
const UnwrappedLink* unwrappedAndRecorded(std::string_view link, const std::vector<std::string_view>& ignoredHosts,
                                          std::vector<UnwrappedLink>& unwrapped);

}  // namespace orvane
