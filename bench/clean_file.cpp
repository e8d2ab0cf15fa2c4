// Cleans one file with the default configuration and reports the throughput
// as one JSON line, in the same form as the JavaScript peer.
// Usage: clean-file [--once | --read-only] [--write OUT] [--rules RULES] [--unwrap] FILE
//   default: two warm-up passes, then at least three passes and one second;
//            the median pass is reported, which a busy machine disturbs least;
//   --once:  a single pass and nothing else (for peak-memory measurements);
//   --read-only: everything --once does but the clean itself (reading the
//            file, building the cleaner), whose instructions a count of one
//            clean subtracts;
//   --write: also store the cleaned text of the last pass in OUT;
//   --rules, --unwrap: the user's rules of the file RULES, redirect links unwrapped.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "OrvaneCore/LinkCleaner.h"
#include "timing.h"

namespace {

using orvane::bench::keepFreedMemory;
using orvane::bench::readFile;

// User and system processor seconds used by this process so far.
std::pair<double, double> processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

bool writeFile(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool once = false, readOnly = false;
    const char* output = nullptr;
    const char* input = nullptr;
    const char* rules = nullptr;
    bool unwrap = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0)
            once = true;
        else if (std::strcmp(argv[i], "--read-only") == 0)
            once = readOnly = true;
        else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--rules") == 0 && i + 1 < argc)
            rules = argv[++i];
        else if (std::strcmp(argv[i], "--unwrap") == 0)
            unwrap = true;
        else if (!input)
            input = argv[i];
        else
            input = nullptr, i = argc;
    }
    if (!input) {
        std::fprintf(stderr,
                     "usage: clean-file [--once | --read-only] [--write OUT] [--rules RULES] [--unwrap] FILE\n");
        return 2;
    }
    std::string text;
    if (!readFile(input, text)) {
        std::fprintf(stderr, "clean-file: cannot read %s\n", input);
        return 1;
    }

    orvane::LinkCleanerConfiguration configuration;
    if (!orvane::bench::configurationWith(rules, unwrap, configuration)) {
        std::fprintf(stderr, "clean-file: cannot read the rules in %s\n", rules);
        return 1;
    }
    orvane::LinkCleaner cleaner(std::move(configuration));
    if (readOnly) return 0;
    using Clock = std::chrono::steady_clock;
    const std::size_t bytes = text.size();
    // Once: the text is handed over, as the application hands over the text it
    // read from the clipboard. Timing: two warm-up passes, after which the heap
    // holds what a pass needs while the last result is still alive.
    if (!once) keepFreedMemory();
    auto result = once ? cleaner.clean(std::move(text)) : cleaner.clean(text);
    if (!once) result = cleaner.clean(text);
    std::vector<double> passTimes;
    const auto [userBefore, systemBefore] = processorSeconds();
    if (!once) {
        const auto start = Clock::now();
        for (auto passStart = start;;) {
            result = cleaner.clean(text);
            const auto passEnd = Clock::now();
            passTimes.push_back(std::chrono::duration<double>(passEnd - passStart).count());
            passStart = passEnd;
            if (passTimes.size() >= 3 && std::chrono::duration<double>(passEnd - start).count() >= 1.0) break;
        }
    }
    if (output && !writeFile(output, result.cleanedText)) {
        std::fprintf(stderr, "clean-file: cannot write %s\n", output);
        return 1;
    }
    const auto [userAfter, systemAfter] = processorSeconds();
    const std::size_t passes = passTimes.size();
    double perPass = 0;
    if (passes) {
        std::nth_element(passTimes.begin(), passTimes.begin() + passes / 2, passTimes.end());
        perPass = passTimes[passes / 2];
    }
    // Processor time split into user and system (page faults of fresh buffers), averaged over the passes.
    const double divisor = passes ? static_cast<double>(passes) : HUGE_VAL;  // no passes: zeros
    std::printf(
        "{\"bytes\": %zu, \"passes\": %zu, \"seconds_per_pass\": %.9g, \"mb_per_s\": %.6g, \"removed\": %zu, "
        "\"user_seconds_per_pass\": %.9g, \"system_seconds_per_pass\": %.9g}\n",
        bytes, passes, perPass, perPass > 0 ? static_cast<double>(bytes) / 1e6 / perPass : 0.0,
        result.removedItems.size(), (userAfter - userBefore) / divisor, (systemAfter - systemBefore) / divisor);
    return 0;
}
