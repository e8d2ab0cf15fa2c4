// Cleaning one link and splitting it, on arbitrary bytes: no crash, an
// unchanged link when nothing is removed, never a longer link, and the parts
// of a split link are ranges inside it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkCleaner.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;
using fuzzcheck::cleaner;

namespace {

// Compares addresses, not characters, so a part holding equal text in another buffer fails. An
// empty part passes wherever it points, since it covers no bytes.
bool isInside(std::string_view part, std::string_view whole) {
    if (part.empty()) return true;
    // Built-in <= on pointers into different buffers has an unspecified result; std::less_equal
    // orders them consistently, so a stray part is reliably caught.
    const std::less_equal<const char*> notAfter;
    return notAfter(whole.data(), part.data()) && notAfter(part.data() + part.size(), whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view link(reinterpret_cast<const char*>(data), size);

    const auto parts = orvane::splitLink(link);
    if (parts) {
        check(isInside(parts->scheme, link) && isInside(parts->host, link), "scheme and host lie inside the link");
        check(parts->queryBegin <= parts->queryEnd && parts->queryEnd <= link.size(), "the query lies inside the link");
        check(parts->queryEnd == link.size() || link[parts->queryEnd] == '#', "the query ends at \"#\" or the end");
        if (parts->hasQuery)
            check(parts->queryBegin > 0 && link[parts->queryBegin - 1] == '?', "the query starts after \"?\"");
        else
            check(parts->queryBegin == parts->queryEnd, "a link without query has an empty query range");
    }

    // The Url wrapper picks the overload that treats the bytes as one link instead of searching
    // them for links.
    const auto [cleaned, items] = cleaner().clean(orvane::Url{link});
    if (items.empty()) checkEqual(link, cleaned, "nothing removed returns the link as it was");
    if (!parts) check(items.empty(), "a link that cannot be split loses nothing");
    check(cleaned.size() <= link.size(), "a cleaned link is never longer");

    // Also runs when the first pass removed nothing.
    const auto [again, itemsAgain] = cleaner().clean(orvane::Url{cleaned});
    checkEqual(cleaned, again, "cleaning the cleaned link again changes nothing");
    check(itemsAgain.empty(), "cleaning the cleaned link again removes nothing");
    return 0;
}
