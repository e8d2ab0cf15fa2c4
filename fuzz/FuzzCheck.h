// Invariant checks for the fuzz targets: a broken invariant prints what was
// expected and aborts, which libFuzzer reports as a crash and saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OrvaneCore/LinkCleaner.h"

namespace fuzzcheck {

// The cleaner every target uses: the default tables with one ignored host.
inline orvane::LinkCleaner& cleaner() {
    static orvane::LinkCleaner instance(orvane::LinkCleanerConfiguration::withDefaults({"example.org"}));
    return instance;
}

// Bytes shown with C escapes, so control bytes and invalid UTF-8 stay readable.
inline std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (byte >= 0x20 && byte < 0x7F)
            out += c;
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] inline void fail(const char* what, std::string_view expected = {}, std::string_view actual = {}) {
    std::fprintf(stderr, "\n*** invariant broken: %s\n", what);
    if (!expected.empty() || !actual.empty()) {
        std::fprintf(stderr, "  expected: \"%s\"\n", escaped(expected).c_str());
        std::fprintf(stderr, "  actual:   \"%s\"\n", escaped(actual).c_str());
    }
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

inline void checkEqual(std::string_view expected, std::string_view actual, const char* what) {
    if (expected != actual) fail(what, expected, actual);
}

}  // namespace fuzzcheck
