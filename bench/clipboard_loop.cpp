// Cleans the 200-byte clipboard text N times, for counting instructions under
// callgrind: the difference between N=1001 and N=1, divided by 1000, is the
// cost of one text without the program's start-up.
// Usage: clipboard-loop N [--fresh-configuration]
//   --fresh-configuration: build the configuration and the cleaner for every
//   text, as the application does when its ignore list has just changed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OrvaneCore/LinkCleaner.h"
#include "corpus.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: clipboard-loop N [--fresh-configuration]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const bool fresh = argc > 2 && std::strcmp(argv[2], "--fresh-configuration") == 0;
    const auto input = orvane::bench::clipboardCorpus();

    std::size_t checksum = 0;  // keeps the work observable
    if (fresh) {
        for (long i = 0; i < count; ++i) {
            orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults());
            const auto result = cleaner.clean(input.text);
            checksum += result.cleanedText.size() + result.removedItems.size();
        }
    } else {
        orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults());
        for (long i = 0; i < count; ++i) {
            const auto result = cleaner.clean(input.text);
            checksum += result.cleanedText.size() + result.removedItems.size();
        }
    }
    std::printf("%zu\n", checksum);
    return 0;
}
