// The link detector built with its portable scan (no SSE2) under a namespace
// of its own, beside the fast scan of the same sources, so that tests and the
// fuzzer can check that the two find the same links.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace portable_scan {

// Offset, length and absolute link of each match, in text order.
using Match = std::tuple<std::size_t, std::size_t, std::string>;

std::vector<Match> matches(std::string_view text);

}  // namespace portable_scan
