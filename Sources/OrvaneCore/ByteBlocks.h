// What the link detector asks of sixteen bytes at a time, each answer a mask
// with bit i set for byte i of the sixteen at `p` (read unaligned, never past
// p + 16). SSE2 (every x86-64) answers in a few instructions; the portable
// forms beside it give the same masks byte by byte, elsewhere or when built
// with ORVANE_PORTABLE_SCAN. Both are compiled where SSE2 is, so that one
// test binary can hold them to each other.
#pragma once

#if defined(__SSE2__) && !defined(ORVANE_PORTABLE_SCAN)
#define ORVANE_SCAN_SSE2 1
#include <emmintrin.h>
#else
#define ORVANE_SCAN_SSE2 0
#endif

namespace orvane {

struct PortableBlock {
    // ".", ":" and "@"; also "*" and ">", which differ from "." and ":" only
    // in the bits 0x14 (the scan passes over them).
    static unsigned triggers(const unsigned char* p) {
        unsigned mask = 0;
        for (unsigned i = 0; i < 16; ++i) mask |= unsigned{(p[i] | 0x14) == 0x3E || p[i] == '@'} << i;
        return mask;
    }

    static unsigned dots(const unsigned char* p) {
        unsigned mask = 0;
        for (unsigned i = 0; i < 16; ++i) mask |= unsigned{p[i] == '.'} << i;
        return mask;
    }

    // Bytes that are not in a run of host characters (ASCII letters and
    // digits, "-", "_", ".", "+", "%").
    static unsigned notRunBytes(const unsigned char* p) {
        unsigned mask = 0;
        for (unsigned i = 0; i < 16; ++i) mask |= unsigned{!isRunByte(p[i])} << i;
        return mask;
    }

    static bool isRunByte(unsigned char c) {
        const bool letter = static_cast<unsigned char>((c | 0x20) - 'a') < 26;
        const bool digitDashOrDot = static_cast<unsigned char>(c - '-') < 13 && c != '/';  // "-" to "9"
        return letter || digitDashOrDot || c == '_' || c == '+' || c == '%';
    }
};

#if ORVANE_SCAN_SSE2
struct Sse2Block {
    static unsigned triggers(const unsigned char* p) {
        // One comparison of the bytes or-ed with 0x14 finds "." and ":" (and "*" and ">").
        const __m128i bytes = load(p);
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x14)), _mm_set1_epi8(0x3E)),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('@')));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }

    static unsigned dots(const unsigned char* p) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), _mm_set1_epi8('.'))));
    }

    static unsigned notRunBytes(const unsigned char* p) {
        const __m128i bytes = load(p);
        // A range test in signed compares: shifted so that the range starts at -128.
        const auto inRange = [](__m128i value, char first, int count) {
            return _mm_cmplt_epi8(_mm_sub_epi8(value, _mm_set1_epi8(static_cast<char>(first + 128))),
                                  _mm_set1_epi8(static_cast<char>(-128 + count)));
        };
        const __m128i letters = inRange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
        // "-", "." and the digits: 0x2D to 0x39 but "/".
        const __m128i digits = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')), inRange(bytes, '-', 13));
        const __m128i signs = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+'))),
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('%')));
        const __m128i run = _mm_or_si128(_mm_or_si128(letters, digits), signs);
        return ~static_cast<unsigned>(_mm_movemask_epi8(run)) & 0xFFFFu;
    }

private:
    static __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
};
using FastBlock = Sse2Block;
#else
using FastBlock = PortableBlock;
#endif

}  // namespace orvane
