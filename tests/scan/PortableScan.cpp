// Compiled with ORVANE_PORTABLE_SCAN and the engine's namespace renamed, with
// the engine's sources (see tests/CMakeLists.txt), so orvane:: here is that copy.
#include "PortableScan.h"

#include "OrvaneCore/LinkDetector.h"

namespace portable_scan {

std::vector<Match> matches(std::string_view text) {
    std::vector<Match> found;
    for (auto& match : orvane::LinkDetector().matches(text)) found.emplace_back(match.offset, match.length, std::move(match.url));
    return found;
}

}  // namespace portable_scan
