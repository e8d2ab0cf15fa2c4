/*
 * Reads UTF-8 one sequence at a time and builds validation, white space tests, trimming and
 * lower-casing on that step. Forward walks advance by the length decode() returns, which is at
 * least 1, so they end even on broken bytes. Trimming also walks backwards through
 * previousStart(), which guesses a start and lets decode() confirm it. Percent decoding stands
 * apart: it works on bare bytes, and its result need not be UTF-8.
 */
#include "Unicode.h"

#include <algorithm>
#include <string>

#include "LinkCleaner.h"

namespace orvane::unicode {

Decoded decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    // Leads 0x80 to 0xC1 match no branch: continuation bytes cannot start a sequence, and C0 and
    // C1 could only write overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else
        return {kInvalid, 1};
    // A sequence cut off by the end of the text costs one byte, so the bytes after it are still
    // looked at in turn.
    if (at + length > text.size()) return {kInvalid, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return {kInvalid, 1};
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        cp = (cp << 6) | (next & 0x3F);
    }
    // The shape alone is not enough: E0 80 80 passes the loop but gives 0, below the 0x800 that
    // three bytes must reach.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
    return {cp, length};
}

bool isValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const Decoded decoded = decode(text, at);
        if (decoded.codePoint == kInvalid) return false;
        at += decoded.length;
    }
    return true;
}

std::size_t previousStart(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    // Step back over at most three continuation bytes, then check that the
    // sequence found really ends at `end`; otherwise the last byte stands alone.
    std::size_t back = 0;
    while (start > 0 && back < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
        ++back;
    }
    // In "a" C3 A9 with end 3, start moves to 1 and 1 + 2 = 3 confirms it. In "a" 80 with end 2,
    // start moves to 0, but 0 + 1 is not 2, so the stray byte is taken alone.
    if (start + decode(text, start).length == end) return start;
    return end - 1;
}

bool isWhitespaceOrNewline(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    // kInvalid equals none of these, so a broken byte ends trimming and is kept.
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

struct LowercaseMapping {
    char32_t codePoint;
    unsigned char length;
    unsigned char bytes[4];
};

// Must stay sorted by codePoint, since lowercased() finds entries by binary search.
constexpr LowercaseMapping kLowercase[] = {
#include "UnicodeLowercase.inc"
};

}  // namespace
// The view points into this object, so it holds only until the next call or the object's end.
std::string_view LowerKey::of(std::string_view text) {
    if (text.size() <= sizeof buffer_) {
        // No early exit, so that the compiler can take many bytes a step.
        unsigned char bytes = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes |= static_cast<unsigned char>(text[i]);
            buffer_[i] = asciiLower(text[i]);
        }
        // The bytes are OR-ed together, so a single one from 0x80 up shows here; the half-right
        // buffer is then dropped and the whole text is mapped again.
        if (bytes < 0x80) return {buffer_, text.size()};
    }
    storage_ = lowercased(text);
    return storage_;
}

}  // namespace orvane::unicode

namespace orvane {

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(unicode::asciiLower(static_cast<char>(c)));
            ++i;
            continue;
        }
        const auto [cp, length] = unicode::decode(text, i);
        const auto* end = std::end(unicode::kLowercase);
        const auto* found = std::lower_bound(std::begin(unicode::kLowercase), end, cp,
                                             [](const auto& m, char32_t v) { return m.codePoint < v; });
        // Without an exact hit the source bytes are copied as they are, which also carries invalid
        // bytes through unchanged.
        if (cp != unicode::kInvalid && found != end && found->codePoint == cp)
            out.append(reinterpret_cast<const char*>(found->bytes), found->length);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string_view trimmedWhitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const auto [cp, length] = unicode::decode(text, begin);
        if (!unicode::isWhitespaceOrNewline(cp)) break;
        begin += length;
    }
    while (end > begin) {
        const std::size_t start = unicode::previousStart(text, end);
        if (!unicode::isWhitespaceOrNewline(unicode::decode(text, start).codePoint)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string percentDecode(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands. "%2B" gives 2 * 16 + 11 =
        // 43, a "+". Output is not read again, so "%252B" becomes "%2B".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace orvane
