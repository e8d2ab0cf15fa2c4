// UTF-8 helpers of the engine. Invalid sequences are never an error: a decoder
// reports them as one byte of kInvalid, so callers can pass them through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::unicode {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // bytes consumed, at least 1
};

// Decodes the sequence starting at `at` (which must be inside `text`).
Decoded decode(std::string_view text, std::size_t at);

// Whether `text` is UTF-8 through and through: no stray, overlong or
// surrogate sequence.
bool isValidUtf8(std::string_view text);

// The start of the code point that ends just before `end` (end > 0).
std::size_t previousStart(std::string_view text, std::size_t end);

// White space and line breaks: the separators of category Zs, tab, line feed,
// vertical tab, form feed, carriage return, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t c);

// The ASCII capital made small; every other byte as it is.
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whether `text` equals `lower` (lower-case ASCII), ignoring ASCII case.
constexpr bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != lower[i]) return false;
    return true;
}

// Text lower-cased by the full mapping, held by the object: short ASCII text
// (names, hosts, labels: the usual case) goes into a buffer without allocating.
class LowerKey {
public:
    std::string_view of(std::string_view text);

private:
    char buffer_[64];
    std::string storage_;
};

}  // namespace orvane::unicode
