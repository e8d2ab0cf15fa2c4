// The detector's fast scan (SSE2, with its shortcut for dotted words) and its
// portable scan find the same links, with the same absolute forms, in any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkDetector.h"

namespace {

std::string listed(std::string_view text, std::size_t offset, std::size_t length, std::string_view url) {
    return std::to_string(offset) + "+" + std::to_string(length) + " " + std::string(text.substr(offset, length)) +
           " -> " + std::string(url) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string fast, portable;
    for (const auto& match : orvane::LinkDetector().matches(text))
        fast += listed(text, match.offset, match.length, match.url);
    for (const auto& match : orvane::detail::matchesByPortableScan(text))
        portable += listed(text, match.offset, match.length, match.url);
    fuzzcheck::checkEqual(portable, fast, "the fast scan finds what the portable scan finds");
    return 0;
}
