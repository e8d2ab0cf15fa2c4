// Whether cleaning time grows in step with the text. A small and a large file
// are cleaned in turns within one process, so that both see the same phases of
// a shared machine; the median time per byte of each is reported as one JSON line.
// Usage: linearity SMALL LARGE [ROUNDS]
//   each round cleans LARGE once, then SMALL as often as makes the same bytes
//   (default 20 rounds, after two warm-up passes of each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrvaneCore/LinkCleaner.h"
#include "timing.h"

namespace {

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: linearity SMALL LARGE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 20;
    std::string small, large;
    if (!orvane::bench::readFile(argv[1], small) || !orvane::bench::readFile(argv[2], large) || small.empty() ||
        rounds < 1) {
        std::fprintf(stderr, "linearity: cannot read %s and %s, or no rounds\n", argv[1], argv[2]);
        return 1;
    }
    orvane::bench::keepFreedMemory();
    orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults());
    // The result of each pass stays alive until the next pass of the same
    // file, as it would in a caller that keeps the last result.
    orvane::LinkCleaningResult smallResult, largeResult;
    const auto nanosecondsPerByte = [&](const std::string& text, orvane::LinkCleaningResult& result) {
        const auto start = std::chrono::steady_clock::now();
        result = cleaner.clean(text);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / static_cast<double>(text.size());
    };
    for (int i = 0; i < 2; ++i) nanosecondsPerByte(small, smallResult), nanosecondsPerByte(large, largeResult);

    const std::size_t smallPerRound = std::max<std::size_t>(1, large.size() / small.size());
    std::vector<double> smallTimes, largeTimes;
    for (int round = 0; round < rounds; ++round) {
        largeTimes.push_back(nanosecondsPerByte(large, largeResult));
        for (std::size_t i = 0; i < smallPerRound; ++i) smallTimes.push_back(nanosecondsPerByte(small, smallResult));
    }
    const double smallNs = median(smallTimes), largeNs = median(largeTimes);
    std::printf(
        "{\"small_bytes\": %zu, \"large_bytes\": %zu, \"rounds\": %d, \"small_ns_per_byte\": %.6g, "
        "\"large_ns_per_byte\": %.6g, \"ratio\": %.4g}\n",
        small.size(), large.size(), rounds, smallNs, largeNs, largeNs / smallNs);
    return 0;
}
