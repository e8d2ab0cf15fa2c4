// The detector scans sixteen bytes at a time (with SSE2 where the processor
// has it) and takes a shortcut for common dotted words; the portable scan
// does neither. Both must find exactly the same links in any text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "OrvaneCore/LinkDetector.h"

namespace {

// The matches one per line, so that a failure shows where the two part.
std::string listed(const std::vector<orvane::LinkMatch>& matches) {
    std::string out;
    for (const auto& match : matches)
        out += std::to_string(match.offset) + "+" + std::to_string(match.length) + " " + match.url + "\n";
    return out;
}

std::string fastMatches(std::string_view text) { return listed(orvane::LinkDetector().matches(text)); }
std::string portableMatches(std::string_view text) { return listed(orvane::detail::matchesByPortableScan(text)); }

// Pieces the detector looks at: schemes, brackets, dots, addresses, host and
// file names, numbers, letters above ASCII, and the bytes between words.
const std::vector<std::string> kPieces = {
    "http",
    "https",
    "://",
    ":",
    "//",
    "/",
    "mailto:",
    "@",
    ".",
    "..",
    "...",
    "www.",
    "www",
    "WWW.",
    "(",
    ")",
    "[",
    "]",
    "{",
    "}",
    "<",
    ">",
    "\"",
    "'",
    "%",
    "%2F",
    "?",
    "&",
    "=",
    "#",
    "-",
    "_",
    "+",
    "*",
    ",",
    ";",
    "!",
    "~",
    "\\",
    "0",
    "1",
    "12",
    "255",
    "256",
    "1.2.3.4",
    "8080",
    "a",
    "b",
    "e",
    "g",
    "com",
    "org",
    "de",
    "io",
    "md",
    "so",
    "am",
    "COM",
    "txt",
    "json",
    "tar",
    "gz",
    "example",
    "notes",
    "v1",
    "2.14",
    "\xC3\xA9",
    "\xC3\xBC",
    "\xE6\x97\xA5",
    "\xE2\x80\x94",
    "\xE2\x80\xA6",
    "xn--p1ai",
    "utm_source=x",
    "fbclid=1",
    "q=1",
    " ",
    " ",
    " ",
    " ",
    "\t",
    "\n",
    "e.g.",
    "U.S.",
    "os.path.join",
    "first.last",
    "Example.COM",
    "localhost",
    "co.uk",
    "com.",
    ".com",
    "abcdefghij",
    "verylonglabelname",
    "international",
    "*",
    ">",
};

std::string randomDocument(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 400);
    std::string text;
    for (int n = length(random); n > 0; --n) text += kPieces[piece(random)];
    return text;
}

}  // namespace

TEST(ScanPaths, FindTheSameLinksInRandomText) {
    std::mt19937 random(20261219);
    for (int document = 0; document < 20000; ++document) {
        const std::string text = randomDocument(random);
        ASSERT_EQ(fastMatches(text), portableMatches(text)) << text;
    }
}

// The fast path reads sixteen bytes past a dot, so how near a dotted word
// stands to the end of the text decides which path judges it.
TEST(ScanPaths, FindTheSameLinksNearTheEndOfTheText) {
    const std::vector<std::string> words = {"notes.txt",     "example.com",
                                            "e.g.",          "v1.2.3",
                                            "a...",          "www.example",
                                            "x@example.de",  "os.path.join",
                                            "1.2.3.4:80",    "\xC3\xA9t\xC3\xA9.fr",
                                            "example.co.uk", "archive.tar.gz",
                                            "a.b",           "us.example.org/x?utm_source=y"};
    for (const std::string& word : words)
        for (std::size_t before = 0; before < 3; ++before)
            for (std::size_t after = 0; after <= 24; ++after) {
                const std::string text = std::string(before, ' ') + word + std::string(after, ' ');
                ASSERT_EQ(fastMatches(text), portableMatches(text)) << '"' << text << '"';
            }
}
