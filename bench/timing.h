// What the timing programs share: reading a corpus file and the heap setting
// under which they time the engine.
#pragma once

#include <cstdio>
#include <string>

#include "OrvaneCore/LinkCleaner.h"

#include <malloc.h>

namespace orvane::bench {

// Reads the whole file into a string of exactly its size (no second copy).
inline bool readFile(const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        text.resize(static_cast<std::size_t>(size));
        ok = std::fread(text.data(), 1, text.size(), file) == text.size();
    }
    std::fclose(file);
    return ok;
}

// glibc serves blocks above 32 MiB straight from the kernel and returns them on
// free, so every pass over a large corpus would pay for faulting in and zeroing
// fresh pages while a 1 MB corpus reuses heap memory. Keeping freed memory in
// the heap measures the engine the same way at every size.
inline void keepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
}

// The configuration the application builds, with the user's rules of a
// file (none when `rulesFile` is null) and unwrapping as given.
inline bool configurationWith(const char* rulesFile, bool unwrap, LinkCleanerConfiguration& configuration) {
    configuration = LinkCleanerConfiguration::withDefaults();
    configuration.unwrapsRedirects = unwrap;
    if (!rulesFile) return true;
    std::string rules;
    if (!readFile(rulesFile, rules)) return false;
    const auto parsed = parseUserRules(rules);
    configuration.userRules = parsed.rules;
    return parsed.errors.empty();
}

}  // namespace orvane::bench
