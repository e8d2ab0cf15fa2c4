// UTF-8 helpers of the engine. Invalid sequences are never an error: a decoder
// reports them as one byte of kInvalid, so callers can pass them through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane::unicode {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // bytes consumed, at least 1
};

// Decodes the sequence starting at `at` (which must be inside `text`).
Decoded decode(std::string_view text, std::size_t at);

// The start of the code point that ends just before `end` (end > 0).
std::size_t previousStart(std::string_view text, std::size_t end);

// White space and line breaks: the separators of category Zs, tab, line feed,
// vertical tab, form feed, carriage return, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t c);

}  // namespace orvane::unicode
