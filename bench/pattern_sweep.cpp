// Looks for inputs on which cleaning time grows faster than the text. Every
// pair of tokens from a dictionary of the pieces the link detector reacts to
// (and every triple of a smaller core of them) is repeated to a small and a
// large size; the cleaning of each is timed, and a pattern whose time per byte
// at the large size is more than LIMIT times that at the small one is reported.
//
// Usage: pattern-sweep [--small BYTES] [--large BYTES] [--limit X] [--floor NS]
//                      [--jobs N] [--pairs-only] [--filter SUBSTRING] [--verbose]
//   defaults: 64 KiB, 1 MiB, limit 2, floor 1 ns/byte, 1 thread. Output: one
//   line per pattern over the limit, then a JSON summary line; exit status 1
//   when any pattern is over it. A pattern cleaned in less than the floor per
//   byte at the large size is never reported: below that the difference
//   between the sizes is the caches (64 KiB stays in them, 1 MiB does not),
//   not the algorithm.
//
// A quadratic pattern would take minutes at 1 MiB, so each pattern is first
// timed at the small size and at 4 times that: a pattern already over the
// limit there is reported without the large run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <mutex>
#include <vector>

#include "OrvaneCore/LinkCleaner.h"
#include "timing.h"

namespace {

// Pieces of links and of the text around them: scheme parts, the triggers of
// the scan (":", ".", "@"), host starts, brackets, query and entity pieces,
// digits, and letters above U+007F (a host letter, an ideograph, a quote that ends links).
const std::vector<std::string_view> kTokens = {
    "http",   "https", "://",  ":",      "/",    "//", "mailto:", "mailto", "@",       ".",          "..",
    "a",      "a.",    "www.", "com",    ".com", "(",  ")",       "[",      "]",       "{",          "}",
    "%",      "%2",    "?",    "&",      "=",    "#",  "&amp;",   ";",      ",",       "'",          "\"",
    "<",      "1",     "1.",   "-",      "_",    "+",  "~",       "!",      "*",       "\\",         " ",
    "\n",     "é",     "访",   "\u201d", "xn--", "a@", "b.c",     "::",     "utm_a=1", "?fbclid=1&", "https://a.com/?",
    "a.com/", "&#",    "&amp",
};
// The core for triples: the triggers and what changes a run or a body.
const std::vector<std::string_view> kCore = {
    "http", "://", ":", "/", "mailto:", "@", ".", "a", "www.", "com", "(", ")",
    "[",    "%",   "?", "&", "=",       "1", "-", "_", "é",    "'",   " ", "utm_a=1",
};

std::string repeated(std::string_view unit, std::size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text.append(unit);
    text.resize(size);
    return text;
}

// Nanoseconds per byte of cleaning `text`: the fastest of several passes
// (others' work on a shared machine only ever slows a pass down).
double nanosecondsPerByte(orvane::LinkCleaner& cleaner, const std::string& text, double budgetSeconds) {
    double best = 1e300, spent = 0;
    for (int pass = 0; pass < 50 && (pass < 3 || spent < budgetSeconds); ++pass) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = cleaner.clean(text);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        spent += elapsed.count();
        if (elapsed.count() > 1.0) break;  // already far too slow: no need for more passes
    }
    return best * 1e9 / static_cast<double>(text.size());
}

std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += '\\', out += c;
        else
            out += c;
    }
    return out;
}

struct Finding {
    std::string unit;
    double small = 0, large = 0;
    std::size_t largeBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t small = 64 * 1024, large = 1024 * 1024;
    double limit = 2.0;
    double floor = 1.0;
    unsigned jobs = 1;
    bool pairsOnly = false, verbose = false;
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--small" && hasValue)
            small = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--large" && hasValue)
            large = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--limit" && hasValue)
            limit = std::atof(argv[++i]);
        else if (arg == "--filter" && hasValue)
            filter = argv[++i];
        else if (arg == "--floor" && hasValue)
            floor = std::atof(argv[++i]);
        else if (arg == "--jobs" && hasValue)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--pairs-only")
            pairsOnly = true;
        else if (arg == "--verbose")
            verbose = true;
        else {
            std::fprintf(stderr,
                         "usage: pattern-sweep [--small BYTES] [--large BYTES] [--limit X] [--floor NS] "
                         "[--jobs N] [--pairs-only] [--filter SUBSTRING] [--verbose]\n");
            return 2;
        }
    }
    if (small == 0 || large <= small || limit <= 1) {
        std::fprintf(stderr, "pattern-sweep: need 0 < small < large and a limit above 1\n");
        return 2;
    }
    orvane::bench::keepFreedMemory();
    // A cleaner keeps scratch space between calls: one for each thread.
    const auto configuration = orvane::LinkCleanerConfiguration::withDefaults();
    orvane::LinkCleaner cleaner(configuration);

    std::vector<std::string> units;
    for (auto a : kTokens)
        for (auto b : kTokens) units.push_back(std::string(a) + std::string(b));
    if (!pairsOnly)
        for (auto a : kCore)
            for (auto b : kCore)
                for (auto c : kCore) units.push_back(std::string(a) + std::string(b) + std::string(c));
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    if (!filter.empty())
        std::erase_if(units, [&](const std::string& unit) { return unit.find(filter) == std::string::npos; });

    const std::size_t middle = std::min(large, small * 4);
    const auto measure = [&](orvane::LinkCleaner& cleaner, const std::string& unit) {
        Finding result{unit, nanosecondsPerByte(cleaner, repeated(unit, small), 0.005), 0, middle};
        result.large = nanosecondsPerByte(cleaner, repeated(unit, middle), 0.01);
        if (result.large <= limit * result.small && middle < large) {
            result.largeBytes = large;
            result.large = nanosecondsPerByte(cleaner, repeated(unit, large), 0.02);
        }
        return result;
    };
    const auto isOver = [&](const Finding& result) {
        return result.large > limit * result.small && result.large > floor;
    };
    const auto print = [&](const Finding& result, std::FILE* to) {
        std::fprintf(to, "\"%s\": %.3f ns/byte at %zu bytes, %.3f at %zu: %.1fx\n", printable(result.unit).c_str(),
                     result.small, small, result.large, result.largeBytes, result.large / result.small);
    };

    // Patterns are shared out among the threads. Threads that clean at the
    // same time share caches and memory bandwidth, which makes the larger
    // size look slower than it is: each pattern over the limit is measured
    // again afterwards, alone and with more passes, and only that counts.
    std::vector<Finding> results(units.size());
    std::atomic<std::size_t> nextUnit{0};
    std::mutex printing;
    const auto work = [&] {
        orvane::LinkCleaner own(configuration);
        for (std::size_t i; (i = nextUnit++) < units.size();) {
            results[i] = measure(own, units[i]);
            if (verbose) {
                const std::lock_guard lock(printing);
                print(results[i], stderr);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (auto& thread : threads) thread.join();
    for (Finding& result : results) {
        if (!isOver(result)) continue;
        Finding again = measure(cleaner, result.unit);
        if (isOver(again)) {
            again.small = std::min(again.small, nanosecondsPerByte(cleaner, repeated(result.unit, small), 0.05));
            if (again.largeBytes == large)
                again.large = std::min(again.large, nanosecondsPerByte(cleaner, repeated(result.unit, large), 0.2));
        }
        result = again;
        if (isOver(result)) {
            print(result, stdout);
            std::fflush(stdout);
        }
    }

    std::size_t over = 0;
    double worst = 0;
    std::string worstUnit;
    for (const Finding& result : results) {
        const double ratio = result.large / result.small;
        if (result.large > floor && ratio > limit) ++over;
        if (result.large > floor && ratio > worst) worst = ratio, worstUnit = result.unit;
    }
    std::printf(
        "{\"patterns\": %zu, \"small_bytes\": %zu, \"large_bytes\": %zu, \"limit\": %.3g, \"over_limit\": %zu, "
        "\"worst\": \"%s\", \"worst_ratio\": %.3g}\n",
        units.size(), small, large, limit, over, printable(worstUnit).c_str(), worst);
    return over == 0 ? 0 : 1;
}
