// The link detector built with its portable scan (no SSE2) under a namespace
// of its own, beside the fast scan of the same sources, so that tests and the
// fuzzer can check that the two find the same links.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace portable_scan {

struct Match {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string url;

    friend bool operator==(const Match&, const Match&) = default;
};

std::vector<Match> matches(std::string_view text);

}  // namespace portable_scan
