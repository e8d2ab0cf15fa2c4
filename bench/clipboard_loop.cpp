// Cleans the 200-byte clipboard text N times, for counting instructions under
// callgrind: the difference between N=1001 and N=1, divided by 1000, is the
// cost of one text without the program's start-up.
// Usage: clipboard-loop N [--fresh-configuration] [--rules RULES] [--unwrap]
//   --fresh-configuration: build the configuration and the cleaner for every
//   text, as the application does when its ignore list has just changed;
//   --rules, --unwrap: the user's rules of the file RULES, redirect links unwrapped.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OrvaneCore/LinkCleaner.h"
#include "corpus.h"
#include "timing.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: clipboard-loop N [--fresh-configuration] [--rules RULES] [--unwrap]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    bool fresh = false, unwrap = false;
    const char* rules = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fresh-configuration") == 0)
            fresh = true;
        else if (std::strcmp(argv[i], "--unwrap") == 0)
            unwrap = true;
        else if (std::strcmp(argv[i], "--rules") == 0 && i + 1 < argc)
            rules = argv[++i];
    }
    const auto input = orvane::bench::clipboardCorpus();
    orvane::LinkCleanerConfiguration configuration;
    if (!orvane::bench::configurationWith(rules, unwrap, configuration)) {
        std::fprintf(stderr, "clipboard-loop: cannot read the rules in %s\n", rules);
        return 1;
    }

    std::size_t checksum = 0;  // keeps the work observable
    std::string rulesText;
    if (rules) orvane::bench::readFile(rules, rulesText);
    if (fresh && !rules && !unwrap) {
        for (long i = 0; i < count; ++i) {
            orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults());
            const auto result = cleaner.clean(input.text);
            checksum += result.cleanedText.size() + result.removedItems.size();
        }
    } else if (fresh) {
        for (long i = 0; i < count; ++i) {
            // Built again each time, as the application builds it from its
            // settings: the rules parsed from their text.
            auto rebuilt = orvane::LinkCleanerConfiguration::withDefaults();
            if (rules) rebuilt.userRules = orvane::parseUserRules(rulesText).rules;
            rebuilt.unwrapsRedirects = unwrap;
            orvane::LinkCleaner cleaner(std::move(rebuilt));
            const auto result = cleaner.clean(input.text);
            checksum += result.cleanedText.size() + result.removedItems.size();
        }
    } else {
        orvane::LinkCleaner cleaner(configuration);
        for (long i = 0; i < count; ++i) {
            const auto result = cleaner.clean(input.text);
            checksum += result.cleanedText.size() + result.removedItems.size();
        }
    }
    std::printf("%zu\n", checksum);
    return 0;
}
