// The detector's sixteen-byte steps, in their SSE2 and their portable forms,
// on the same blocks and against what each mask means: every byte value at
// every position, and blocks read at every offset (every alignment) up to the
// end of a buffer, where the sanitized build reports a read past the sixteen bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "OrvaneCore/ByteBlocks.h"

namespace {

struct Masks {
    unsigned triggers = 0;
    unsigned dots = 0;
    unsigned notRunBytes = 0;

    friend bool operator==(const Masks&, const Masks&) = default;
    friend void PrintTo(const Masks& masks, std::ostream* out) {
        *out << "triggers " << std::hex << masks.triggers << ", dots " << masks.dots << ", not run bytes "
             << masks.notRunBytes << std::dec;
    }
};

std::string bytesOf(const unsigned char* p) {
    std::string out;
    for (int i = 0; i < 16; ++i) out += std::to_string(p[i]) + (i < 15 ? " " : "");
    return out;
}

// The masks written out byte by byte from what they stand for.
Masks expectedMasks(const unsigned char* p) {
    Masks masks;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned char c = p[i];
        const bool run =
            c != 0 && c < 0x80 &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-_.+%", c));
        masks.triggers |= unsigned{c == '.' || c == ':' || c == '@' || c == '*' || c == '>'} << i;
        masks.dots |= unsigned{c == '.'} << i;
        masks.notRunBytes |= unsigned{!run} << i;
    }
    return masks;
}

template <typename Block>
Masks masksOf(const unsigned char* p) {
    return {Block::triggers(p), Block::dots(p), Block::notRunBytes(p)};
}

// Bytes the masks tell apart, and their neighbours.
constexpr unsigned char kAlphabet[] = {0,   ' ', '%', '*', '+', ',', '-', '.', '/', '0', '9',  ':',  ';',  '=',  '>',
                                       '?', '@', 'A', 'Z', '[', '_', '`', 'a', 'z', '{', 0x7F, 0x80, 0xAE, 0xC3, 0xFF};

}  // namespace

template <typename Block>
class ByteBlocks : public ::testing::Test {};

#if ORVANE_SCAN_SSE2
using BlockForms = ::testing::Types<orvane::PortableBlock, orvane::Sse2Block>;
#else
using BlockForms = ::testing::Types<orvane::PortableBlock>;
#endif
TYPED_TEST_SUITE(ByteBlocks, BlockForms);

TYPED_TEST(ByteBlocks, EveryByteValueAtEveryPosition) {
    for (const unsigned char background : {'a', '.', ' ', '@', '\x80', '\xFF'})
        for (int position = 0; position < 16; ++position)
            for (int value = 0; value < 256; ++value) {
                unsigned char block[16];
                std::memset(block, background, sizeof block);
                block[position] = static_cast<unsigned char>(value);
                ASSERT_EQ(masksOf<TypeParam>(block), expectedMasks(block)) << bytesOf(block);
            }
}

TYPED_TEST(ByteBlocks, EveryOffsetUpToTheEndOfTheBuffer) {
    constexpr std::size_t kSize = 48;
    const auto buffer = std::make_unique<unsigned char[]>(kSize);
    std::mt19937 random(16);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
    for (int fill = 0; fill < 2000; ++fill) {
        for (std::size_t i = 0; i < kSize; ++i) buffer[i] = kAlphabet[pick(random)];
        for (std::size_t offset = 0; offset + 16 <= kSize; ++offset)
            ASSERT_EQ(masksOf<TypeParam>(buffer.get() + offset), expectedMasks(buffer.get() + offset))
                << "offset " << offset << ": " << bytesOf(buffer.get() + offset);
    }
}
