#include "LinkDetector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "ByteBlocks.h"
#include "LinkCleaner.h"
#include "Unicode.h"

namespace orvane {

namespace {

// ASCII classes, as bits of one table.
enum : std::uint8_t {
    kEnds = 1 << 0,      // ends a link wherever it stands
    kRun = 1 << 2,       // may stand in a host or the local part of an address
    kLabel = 1 << 3,     // may stand inside a host label
    kScheme = 1 << 4,    // may stand in a scheme
    kTrailing = 1 << 5,  // dropped from the end of a link
    kAlnum = 1 << 6,
};

constexpr std::array<std::uint8_t, 128> makeAsciiTable() {
    std::array<std::uint8_t, 128> t{};
    for (int c = 0; c <= 0x20; ++c) t[c] |= kEnds;
    t[0x7F] |= kEnds;
    for (char c : {'<', '>', '"', '`'}) t[static_cast<unsigned char>(c)] |= kEnds;
    for (int c = 0; c < 128; ++c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) t[c] |= kAlnum | kRun | kLabel | kScheme;
    }
    for (char c : {'-', '_'}) t[static_cast<unsigned char>(c)] |= kRun | kLabel;
    for (char c : {'.', '+', '%'}) t[static_cast<unsigned char>(c)] |= kRun;
    for (char c : {'+', '-'}) t[static_cast<unsigned char>(c)] |= kScheme;
    for (char c : {'.', ',', ';', ':', '!', '?', '\'', '*', '_', '~'}) t[static_cast<unsigned char>(c)] |= kTrailing;
    return t;
}
constexpr auto kAscii = makeAsciiTable();

// Bytes the body scan must look at: those that end links, brackets, and every
// byte of a multi-byte character (1 or 0, so that eight can be or-ed at once).
constexpr std::array<unsigned char, 256> makeBodyStops() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = c >= 0x80 || (c < 0x80 && (kAscii[c] & kEnds)) || c == '(' || c == ')' || c == '[' || c == ']' ||
               c == '{' || c == '}';
    return t;
}
constexpr auto kBodyStops = makeBodyStops();

// ASCII bytes of a run of host characters, for the fast part of the run scan
// (1 or 0, so that eight can be and-ed at once).
constexpr std::array<unsigned char, 256> makeRunBytes() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 128; ++c) t[c] = (kAscii[c] & kRun) ? 1 : 0;
    return t;
}
constexpr auto kRunBytes = makeRunBytes();

// ASCII bytes of a host label (1 or 0).
constexpr std::array<unsigned char, 256> makeLabelBytes() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 128; ++c) t[c] = (kAscii[c] & kLabel) ? 1 : 0;
    return t;
}
constexpr auto kLabelBytes = makeLabelBytes();

// Run bytes other than ".": a byte just before a dot that may start a dotted word.
constexpr std::array<unsigned char, 256> makeWordBytes() {
    std::array<unsigned char, 256> t = makeRunBytes();
    t['.'] = 0;
    return t;
}
constexpr auto kWordBytes = makeWordBytes();

// Bytes after a dot that end its run there: ASCII, neither a run byte nor "@".
constexpr std::array<unsigned char, 256> makeEndsRunAfterDot() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 128; ++c) t[c] = !kRunBytes[c] && c != '@';
    return t;
}
constexpr auto kEndsRunAfterDot = makeEndsRunAfterDot();

inline std::uint8_t asciiClass(unsigned char c) { return c < 0x80 ? kAscii[c] : 0; }
constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `text` ends with `lower` (lower-case ASCII), ignoring ASCII case.
bool endsWithIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() &&
           unicode::equalsIgnoringAsciiCase(text.substr(text.size() - lower.size()), lower);
}

// What a character above U+007F is to a link.
enum class Wide { ends, hostLetter, other };

Wide classify(char32_t c) {
    if (c == unicode::kInvalid || c <= 0x9F || unicode::isWhitespaceOrNewline(c)) return Wide::ends;
    if (c == 0xAB || c == 0xBB || c == 0x200B || c == 0x2060 || c == 0xFEFF) return Wide::ends;
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return Wide::ends;  // directional marks
    if ((c >= 0x2018 && c <= 0x201F) || c == 0x2026 || c == 0x2039 || c == 0x203A) return Wide::ends;  // quotes, "…"
    if (c >= 0x3001 && c <= 0x303F) return Wide::ends;  // ideographic punctuation
    if ((c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
        (c >= 0xFF5B && c <= 0xFF65))
        return Wide::ends;  // full-width punctuation
    // Letters of alphabetic scripts may form a host name; ideographs, symbols,
    // punctuation and emoji stand only in a path, so "访问example.com" finds
    // the host after the ideographs.
    if (c >= 0xC0 && c <= 0x1FFF && c != 0xD7 && c != 0xF7) return Wide::hostLetter;
    if ((c >= 0x2C00 && c <= 0x2DFF) || (c >= 0xA500 && c <= 0xABFF) || (c >= 0xFB00 && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10000 && c <= 0x1EFFF))
        return Wide::hostLetter;
    return Wide::other;
}

bool isIPv4(std::string_view text) {
    int parts = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t digits = 0;
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (at == text.size()) return parts == 4;
        if (text[at] != '.') return false;
        ++at;
    }
    return false;
}

constexpr std::string_view kTopLevelDomains[] = {
#include "TopLevelDomains.inc"
};

// The top-level domains written in ASCII, in a hash table built by the
// compiler: a label is looked up with one hash and, mostly, one comparison of
// three words, and most labels that are none (file extensions, numbers, single
// letters) are turned away by their first letter and length alone.
constexpr std::size_t kLongestAsciiDomain = 24;

struct PackedLabel {
    std::uint64_t words[3] = {0, 0, 0};  // lower-case bytes, little end first, zero-padded
    std::size_t length = 0;

    constexpr std::uint64_t hash() const {
        return (words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull) ^ (words[2] * 0xC2B2AE3D27D4EB4Full) ^ length) *
               0xFF51AFD7ED558CCDull;
    }
    constexpr bool operator==(const PackedLabel&) const = default;
};

// Packs a label of at most kLongestAsciiDomain ASCII bytes, in lower case.
constexpr PackedLabel packLabel(std::string_view label) {
    PackedLabel packed;
    packed.length = label.size();
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto c = static_cast<unsigned char>(label[i]);
        const std::uint64_t lower = c | (static_cast<unsigned>(c - 'A') < 26 ? 0x20 : 0);
        packed.words[i / 8] |= lower << (8 * (i % 8));
    }
    return packed;
}

constexpr bool isAsciiName(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class AsciiDomainTable {
public:
    static constexpr std::size_t kBits = 12;        // 4096 slots for about 1,500 names: few collisions
    static constexpr std::size_t kFilterBits = 16;  // a bit for each of 65,536 hashes, about 2 % of them set

    constexpr AsciiDomainTable() {
        for (std::string_view name : kTopLevelDomains) {
            if (!isAsciiName(name)) continue;
            if (name.size() > kLongestAsciiDomain) throw "a top-level domain longer than the table allows";
            const PackedLabel packed = packLabel(name);
            const std::uint64_t hash = packed.hash();
            std::size_t at = slot(hash);
            while (slots_[at].length) at = (at + 1) % slots_.size();
            slots_[at] = packed;
            const std::size_t bit = filterBit(hash);
            filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }

    // `label`: ASCII, 1 to kLongestAsciiDomain bytes.
    constexpr bool contains(std::string_view label) const {
        const PackedLabel packed = packLabel(label);
        const std::uint64_t hash = packed.hash();
        if (!mayContain(hash)) return false;
        for (std::size_t at = slot(hash);; at = (at + 1) % slots_.size()) {
            if (slots_[at] == packed) return true;
            if (!slots_[at].length) return false;
        }
    }

    // A label of 1 to 8 bytes, packed as packLabel does (little end first).
    bool containsLowered(std::uint64_t word, std::size_t length) const {
        // Names of at most eight bytes have zeros in the other two words.
        PackedLabel packed;
        packed.words[0] = word;
        packed.length = length;
        const std::uint64_t hash = packed.hash();
        if (!mayContain(hash)) return false;
        for (std::size_t at = slot(hash);; at = (at + 1) % slots_.size()) {
            if (slots_[at].words[0] == word && slots_[at].length == length) return true;
            if (!slots_[at].length) return false;
        }
    }

private:
    static constexpr std::size_t slot(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kBits)); }
    static constexpr std::size_t filterBit(std::uint64_t hash) {
        return static_cast<std::size_t>(hash >> (64 - kFilterBits));
    }

    // Most labels that are no top-level domain (file extensions, numbers,
    // words) are turned away by one bit of the filter, before the slots.
    constexpr bool mayContain(std::uint64_t hash) const {
        const std::size_t bit = filterBit(hash);
        return (filter_[bit / 64] >> (bit % 64)) & 1;
    }

    std::array<PackedLabel, std::size_t{1} << kBits> slots_{};
    std::array<std::uint64_t, (std::size_t{1} << kFilterBits) / 64> filter_{};
};
constexpr AsciiDomainTable kAsciiDomains;

// `Block` answers what the scan asks of sixteen bytes (ByteBlocks.h). With
// `DottedWordShortcut` the common dotted words are judged from one block;
// without it every dot takes the general path, which must find the same.
template <typename Block, bool DottedWordShortcut>
class Scanner {
public:
    Scanner(std::string_view text, const LinkDetector::MatchHandler& handler) : text_(text), handler_(handler) {}

    void run() {
        std::size_t at = 0;
        while ((at = nextTrigger(at)) < text_.size()) {
            const char c = text_[at];
            if (c == '.')
                at = endsRunAtDot(at) ? at + 1 : atDot(at);
            else if (c == ':')
                at = atColon(at);
            else if (c == '@')
                at = atAddress(runStart(at), at);
            else
                ++at;
        }
    }

    std::size_t endOfLink(std::size_t authority) const { return bodyEnd(authority, authority); }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
    bool has(std::size_t i, std::uint8_t cls) const { return i < text_.size() && (asciiClass(byte(i)) & cls); }

    // The next ':', '.' or '@' at or after `from`; at times also a "*" or ">"
    // before it, which run() passes over.
    std::size_t nextTrigger(std::size_t from) {
        std::size_t at = from;
        // Where triggers are dense (dotted words, times, addresses) the next
        // one is mostly within a few blocks of sixteen bytes; up to 256 bytes
        // are looked at so.
        const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t size = text_.size();
        for (int step = 0; step < 16; ++step, at += 16) {
            if (at + 16 > size) {
                for (; at < size; ++at)
                    if (data[at] == ':' || data[at] == '.' || data[at] == '@') return at;
                return size;
            }
            if (const unsigned mask = Block::triggers(data + at))
                return at + static_cast<std::size_t>(std::countr_zero(mask));
        }
        // On long stretches without one, each of the three is looked up with
        // memchr, which is fastest there, and remembered until the scan
        // passes it (no other stands between where it was looked up and it).
        std::size_t nearest = text_.size();
        for (std::size_t k = 0; k < 3; ++k) {
            if (next_[k] == kUnknown || next_[k] < at) {
                const void* hit = std::memchr(text_.data() + at, kTriggers[k], text_.size() - at);
                next_[k] = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
            }
            nearest = std::min(nearest, next_[k]);
        }
        return nearest;
    }

    // Whether the dot at `dot` is the last byte of its run ("word. Next"). Such
    // a dot is passed at once: the scan resumes at the end of a run or of a
    // link (rejected ones included), and no run reaches back past that, so the
    // run holds no other dot, at most one label, and neither a host nor an address.
    bool endsRunAtDot(std::size_t dot) const { return dot + 1 == text_.size() || kEndsRunAfterDot[byte(dot + 1)]; }

    // A character at `at` and its class for link bodies: ends or not.
    bool endsLinkAt(std::size_t at, std::size_t& length) const {
        const unsigned char c = byte(at);
        if (c < 0x80) {
            length = 1;
            return asciiClass(c) & kEnds;
        }
        const auto decoded = unicode::decode(text_, at);
        length = decoded.length;
        return classify(decoded.codePoint) == Wide::ends;
    }

    // Length of a host letter above U+007F at `at`, or 0.
    std::size_t wideHostLetterAt(std::size_t at) const {
        if (at >= text_.size() || byte(at) < 0x80) return 0;
        const auto decoded = unicode::decode(text_, at);
        return classify(decoded.codePoint) == Wide::hostLetter ? decoded.length : 0;
    }

    // The rest of a link from `from`: up to a character that ends links or a
    // closing bracket without its opening one, then without trailing punctuation
    // (never shorter than `minimum`). `scanEnd`, when given, receives where the
    // scan stopped before the trailing punctuation was dropped.
    std::size_t bodyEnd(std::size_t from, std::size_t minimum, std::size_t* scanEnd = nullptr) const {
        int parens = 0, squares = 0, braces = 0;
        std::size_t at = from;
        while (at < text_.size()) {
            // Most characters of a link are plain ASCII that neither ends it nor
            // nests; they are passed eight at a time, with one branch for the eight.
            const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
            while (at + 8 <= text_.size() &&
                   !(kBodyStops[data[at]] | kBodyStops[data[at + 1]] | kBodyStops[data[at + 2]] |
                     kBodyStops[data[at + 3]] | kBodyStops[data[at + 4]] | kBodyStops[data[at + 5]] |
                     kBodyStops[data[at + 6]] | kBodyStops[data[at + 7]]))
                at += 8;
            while (at < text_.size() && !kBodyStops[data[at]]) ++at;
            if (at == text_.size()) break;
            std::size_t length;
            if (endsLinkAt(at, length)) break;
            const char c = text_[at];
            if (c == '(')
                ++parens;
            else if (c == '[')
                ++squares;
            else if (c == '{')
                ++braces;
            else if (c == ')' && --parens < 0)
                break;
            else if (c == ']' && --squares < 0)
                break;
            else if (c == '}' && --braces < 0)
                break;
            at += length;
        }
        if (scanEnd) *scanEnd = at;
        while (at > minimum && (asciiClass(byte(at - 1)) & kTrailing)) {
            --at;
            // "&amp;" and the like at the end came from HTML: drop the whole entity.
            if (text_[at] == ';') {
                std::size_t name = at;
                while (name > minimum && has(name - 1, kAlnum)) --name;
                if (name < at && name > minimum && text_[name - 1] == '&') at = name - 1;
            }
        }
        return at;
    }

    // Host labels from `from`: letters, digits, "-" and "_" separated by single
    // dots; a label starts and ends with a letter or digit. Returns the end of
    // the host (a trailing dot excluded), or npos when no label starts there.
    struct Host {
        std::size_t end = 0;
        std::size_t labels = 0;
        std::size_t lastLabel = 0;  // start of the last label
        bool wellFormed = true;
    };
    Host hostAt(std::size_t from) const {
        const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t size = text_.size();
        Host host;
        std::size_t at = from;
        while (true) {
            const std::size_t labelStart = at;
            char last = 0;
            while (true) {
                const std::size_t ascii = at;
                while (at < size && kLabelBytes[data[at]]) ++at;
                if (at > ascii) last = static_cast<char>(data[at - 1]);
                const std::size_t wide = wideHostLetterAt(at);
                if (!wide) break;
                last = 'a';
                at += wide;
            }
            if (at == labelStart) break;
            if (at - from > 253) {  // longer than any host name: stop looking
                host.wellFormed = false;
                break;
            }
            const char first = text_[labelStart];
            if (first == '-' || first == '_' || last == '-' || last == '_' || at - labelStart > 63)
                host.wellFormed = false;
            ++host.labels;
            host.lastLabel = labelStart;
            host.end = at;
            if (at + 1 < size && data[at] == '.' && (kLabelBytes[data[at + 1]] || wideHostLetterAt(at + 1)))
                ++at;
            else
                break;
        }
        if (host.end - from > 253) host.wellFormed = false;
        return host;
    }

    bool hasTopLevelDomain(const Host& host) const {
        return topLevelDomainAt(host.lastLabel, host.end - host.lastLabel);
    }

    // Start of the run of host characters that ends at `end`, not before the
    // end of the last link.
    std::size_t runStart(std::size_t end) const {
        std::size_t at = end;
        const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
        while (at > floor_) {
            if (kRunBytes[data[at - 1]]) {
                --at;
                continue;
            }
            if (data[at - 1] < 0x80) break;
            const std::size_t start = unicode::previousStart(text_, at);
            if (start < floor_ || classify(unicode::decode(text_, start).codePoint) != Wide::hostLetter) break;
            at = start;
        }
        return at;
    }

    std::size_t runEnd(std::size_t from) const {
        std::size_t at = from;
        const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t size = text_.size();
        while (at < size) {
            // Sixteen bytes a step: a dotted word ends within the first step,
            // and long runs ("a.a.a.", leaders) are walked at memory speed.
            for (; at + 16 <= size; at += 16) {
                // Sixteen dots (leaders, ellipses) are one comparison.
                if (Block::dots(data + at) == 0xFFFF) continue;
                if (const unsigned stops = Block::notRunBytes(data + at)) {
                    at += static_cast<std::size_t>(std::countr_zero(stops));
                    break;
                }
            }
            while (at < size && kRunBytes[data[at]]) ++at;
            if (const std::size_t wide = wideHostLetterAt(at))
                at += wide;
            else
                break;
        }
        return at;
    }

    void emit(std::size_t begin, std::size_t end) {
        handler_(begin, end - begin, text_.substr(begin, end - begin));
        floor_ = end;
    }

    // A link found without its scheme: `absolute` starts with the prefix to
    // put before it ("http://", "mailto:"), which stays there between links.
    void emit(std::size_t begin, std::size_t end, std::string& absolute, std::size_t prefixLength) {
        absolute.resize(prefixLength);
        absolute.append(text_.substr(begin, end - begin));
        handler_(begin, end - begin, absolute);
        floor_ = end;
    }

    // "scheme://..." or "mailto:...".
    std::size_t atColon(std::size_t colon) {
        // Most colons in text are neither "://" nor "mailto:".
        const bool slashes = colon + 2 < text_.size() && text_[colon + 1] == '/' && text_[colon + 2] == '/';
        if (!slashes && !(colon >= 6 && (text_[colon - 1] | 0x20) == 'o' &&
                          endsWithIgnoringCase(text_.substr(colon - 6, 6), "mailto")))
            return colon + 1;
        std::size_t start = colon;
        while (start > floor_ && has(start - 1, kScheme)) --start;
        while (start < colon && !isLetter(text_[start])) ++start;
        if (start == colon) return colon + 1;
        // A scheme glued to a word character other than a letter ("_http://") is no scheme.
        if (start > floor_ && (has(start - 1, kRun) && text_[start - 1] != '.')) return colon + 1;

        if (slashes) {
            const std::size_t authority = colon + 3;
            const std::string_view scheme = text_.substr(start, colon - start);
            // "randomtexthttps://..." holds a web link glued to a word.
            for (const std::string_view web : {"https", "http"})
                if (scheme.size() > web.size() && endsWithIgnoringCase(scheme, web)) {
                    start = colon - web.size();
                    break;
                }
            const std::size_t end = bodyEnd(authority, authority);
            std::size_t length;
            const bool startsWell =
                authority < text_.size() &&
                (has(authority, kAlnum) || text_[authority] == '[' ||
                 (text_[authority] == '/' && endsWithIgnoringCase(scheme, "file") && scheme.size() == 4) ||
                 (byte(authority) >= 0x80 && !endsLinkAt(authority, length)));
            // A rejected link is skipped whole, so "http://.example.com" yields
            // nothing, and no later run reaches back into it ("see http://.example.com.").
            if (!startsWell || end == authority) {
                floor_ = std::max(end, authority);
                return floor_;
            }
            emit(start, end);
            return end;
        }
        if (colon - start == 6 && endsWithIgnoringCase(text_.substr(start, 6), "mailto")) {
            // An address starting with "@" is none; a "mailto:" inside the body
            // of one that was rejected is rejected too (see below).
            if ((colon + 1 < text_.size() && text_[colon + 1] == '@') || colon < mailtoRejectedUntil_) return colon + 1;
            std::size_t scanEnd;
            const std::size_t end = bodyEnd(colon + 1, colon + 1, &scanEnd);
            const std::string_view address = text_.substr(colon + 1, end - colon - 1);
            const std::size_t atSign = address.find('@');
            if (atSign == std::string_view::npos || atSign + 1 == address.size()) {
                // A later "mailto:" before `scanEnd` has a body that ends no
                // later (it has seen fewer opening brackets) and holds no other
                // "@": none, or only the one that ended this body. So each byte
                // is scanned once however many "mailto:" a body holds.
                mailtoRejectedUntil_ = scanEnd;
                return colon + 1;
            }
            emit(start, end);
            return end;
        }
        return colon + 1;
    }

    // Whether the run [from, runEnd) can hold a web address, judged by its
    // first and last labels; most dotted words are turned away here, before
    // the host is read. A web address spans the whole run but for dots at its
    // end, so its last label is the run's; unless the run starts with "www.",
    // that label is a top-level domain or ends an IPv4 address (digits, then
    // ":" or "/").
    bool mayBeWebAddress(std::size_t from, std::size_t runEnd) const {
        if (runEnd - from >= 4 && (text_[from] | 0x20) == 'w' && endsWithIgnoringCase(text_.substr(from, 4), "www."))
            return true;
        return lastLabelMayEndHost(from, runEnd);
    }

    // `bound`: the run's first byte, or any dot of it before its last label.
    bool lastLabelMayEndHost(std::size_t bound, std::size_t runEnd) const {
        std::size_t end = runEnd;
        while (end > bound && text_[end - 1] == '.') --end;
        std::size_t label = end;
        while (label > bound && text_[label - 1] != '.') --label;
        if (label == bound) return false;  // one label
        const std::string_view last = text_.substr(label, end - label);
        if (last[0] >= '0' && last[0] <= '9')
            return runEnd < text_.size() && (text_[runEnd] == ':' || text_[runEnd] == '/') &&
                   std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
        return topLevelDomainAt(label, last.size());
    }

    // A label of 1 to 8 bytes at `label` (with label + length >= 8) in one
    // word, its first byte the lowest, as the table packs them: the eight bytes
    // that end with it, shifted. The label's bytes are those of a run or a
    // host (letters, digits, "-", "_", "+", "%" and bytes above 0x7F); setting
    // bit 5 lowers the letters, leaves no other byte a letter and leaves bit 7,
    // which marks the bytes above 0x7F.
    std::uint64_t loweredLabelWord(std::size_t label, std::size_t length) const {
        std::uint64_t word;
        std::memcpy(&word, text_.data() + label + length - 8, 8);
        return (word | 0x2020202020202020ull) >> (64 - 8 * length);
    }

    // Whether the label of `length` bytes at `label` (a run's or a host's) is
    // a top-level domain; one of at most eight ASCII bytes is read in one load.
    bool topLevelDomainAt(std::size_t label, std::size_t length) const {
        if (std::endian::native == std::endian::little && length - 1 < 8 && label + length >= 8) {
            const std::uint64_t word = loweredLabelWord(label, length);
            if (!(word & 0x8080808080808080ull)) return kAsciiDomains.containsLowered(word, length);
        }
        return isTopLevelDomain(text_.substr(label, length));
    }

    // The common dotted words ("notes.txt", "v1.2.3", "e.g.", "example.com")
    // judged from one load: a run of ASCII after the dot that ends within
    // sixteen bytes, not at an "@". A run of only dots after it (" ...") is
    // no link; otherwise, with a word before the dot (not "www"), the last
    // label decides: one that cannot end an IPv4 address or a host is no link,
    // and a top-level domain sends the run on to atWebAddress(), which is
    // spared the tests made here. What this turns away, the general path
    // turns away too, for the same reasons.
    struct DottedWord {
        std::size_t end = 0;     // of the run, to resume at; 0 when the general path must decide
        bool mayBeHost = false;  // the run's last label is a top-level domain
    };
    DottedWord dottedWord(std::size_t dot) const {
        const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
        if (dot + 17 > text_.size()) return {};
        const unsigned stops = Block::notRunBytes(data + dot + 1);
        if (!stops) return {};
        const unsigned length = static_cast<unsigned>(std::countr_zero(stops));
        const std::size_t end = dot + 1 + length;
        if (data[end] >= 0x80 || data[end] == '@') return {};  // the run goes on, or an address
        const unsigned inRun = (1u << length) - 1;
        const unsigned dots = inRun & Block::dots(data + dot + 1);
        const unsigned others = inRun & ~dots;
        // Only dots after this one (" ...", "word..."): the run holds no dot
        // before this one, so it has a single label whatever stands before.
        if (!others) return {end};
        if (dot <= floor_ || !kWordBytes[data[dot - 1]]) return {};
        if ((data[dot - 1] | 0x20) == 'w' && dot >= 3 && (data[dot - 2] | 0x20) == 'w' && (data[dot - 3] | 0x20) == 'w')
            return {};
        // The last label: after the last dot before the last byte that is no
        // dot; mostly the whole run after this dot ("notes.txt").
        unsigned labelStart = 0, labelEnd = length;
        if (dots) {
            labelEnd = static_cast<unsigned>(std::bit_width(others));
            const unsigned dotsBefore = dots & ((1u << labelEnd) - 1);
            if (dotsBefore) labelStart = static_cast<unsigned>(std::bit_width(dotsBefore));
        }
        const std::size_t label = dot + 1 + labelStart, labelLength = labelEnd - labelStart;
        if (data[label] >= '0' && data[label] <= '9') return {data[end] == ':' || data[end] == '/' ? 0 : end};
        // The run after the dot is ASCII: no test for bytes above 0x7F.
        if (labelLength <= 8 && label + labelLength >= 8)
            return {end, kAsciiDomains.containsLowered(loweredLabelWord(label, labelLength), labelLength)};
        return {end, topLevelDomainAt(label, labelLength)};
    }

    // An e-mail address or a web address without a scheme around a ".": the
    // run it stands in, up to an "@" or past the host.
    std::size_t atDot(std::size_t trigger) {
        if constexpr (DottedWordShortcut)
            if (const DottedWord word = dottedWord(trigger); word.end)
                return word.mayBeHost ? atWebAddress(runStart(trigger), word.end, true) : word.end;
        const std::size_t end = runEnd(trigger);
        if (end < text_.size() && text_[end] == '@') return atAddress(runStart(trigger), end);
        // No dot stands between the start of the run and the dot the scan
        // stopped at (the scan resumes at the end of a run or a link, or after
        // a colon or a port's digits). So when an ASCII letter or digit comes
        // just before this dot, and the three bytes before it are not "www",
        // the run does not start with "www.", and its start (looked for
        // backwards) matters only for a run that may end with a top-level domain.
        const bool wordBefore = trigger > floor_ && kWordBytes[byte(trigger - 1)];
        const bool wwwBefore = trigger >= 3 && (text_[trigger - 1] | 0x20) == 'w' &&
                               (text_[trigger - 2] | 0x20) == 'w' && (text_[trigger - 3] | 0x20) == 'w';
        if (wordBefore && !wwwBefore && !lastLabelMayEndHost(trigger, end)) return end;
        return atWebAddress(runStart(trigger), end);
    }

    std::size_t atAddress(std::size_t start, std::size_t atSign) {
        std::size_t local = start;
        while (local < atSign && !has(local, kAlnum) && text_[local] != '_' && !wideHostLetterAt(local)) ++local;
        const Host domain = hostAt(atSign + 1);
        const std::size_t skip = std::max(runEnd(atSign + 1), atSign + 1);
        if (local == atSign || text_[atSign - 1] == '.' || domain.labels < 2 || !domain.wellFormed ||
            (domain.end < text_.size() && (has(domain.end, kLabel) || text_[domain.end] == '+')))
            return skip;  // the domain after "@" is never a link of its own
        emit(local, domain.end, mailtoLink_, 7);
        return domain.end;
    }

    // `lastLabelIsDomain`: the caller found the run's last label to be a
    // top-level domain, and no "www." before this dot.
    std::size_t atWebAddress(std::size_t start, std::size_t runEnd, bool lastLabelIsDomain = false) {
        // A host name is at most 253 bytes; allow a few dots of punctuation after it.
        if (runEnd - start > 320) return runEnd;
        std::size_t from = start;
        while (from < runEnd && text_[from] == '.') ++from;
        if (!lastLabelIsDomain && !mayBeWebAddress(from, runEnd)) return runEnd;
        const Host host = hostAt(from);
        // Only dots may follow the host inside the run ("example.com..." ends a sentence).
        const bool followedByRun =
            std::any_of(text_.begin() + static_cast<std::ptrdiff_t>(host.end),
                        text_.begin() + static_cast<std::ptrdiff_t>(runEnd), [](char c) { return c != '.'; });
        if (host.labels < 2 || !host.wellFormed || followedByRun) return runEnd;
        const std::string_view firstLabel = text_.substr(from, 4);
        const bool www = firstLabel.size() == 4 && endsWithIgnoringCase(firstLabel, "www.");
        // A bare IPv4 address counts only with a port or a path, since "1.2.3.4"
        // alone is as likely a version number.
        const bool address = isIPv4(text_.substr(from, host.end - from)) && host.end == runEnd &&
                             host.end < text_.size() && (text_[host.end] == ':' || text_[host.end] == '/');
        // Here the host spans the run, so its last label is the run's.
        if (!www && !address && !lastLabelIsDomain && !hasTopLevelDomain(host)) return runEnd;
        // "file.pl" in "/path/to/file.pl" or "path:to:file.pm" is a file, not a host.
        if (!www && from > floor_ && (text_[from - 1] == '/' || text_[from - 1] == '\\' || text_[from - 1] == ':'))
            return runEnd;

        std::size_t end = host.end;
        if (end + 1 < text_.size() && text_[end] == ':' && has(end + 1, kAlnum)) {
            std::size_t digits = end + 1;
            while (digits < text_.size() && text_[digits] >= '0' && text_[digits] <= '9') ++digits;
            const std::size_t count = digits - end - 1;
            if (count == 0 || count > 5 || std::stoul(std::string(text_.substr(end + 1, count))) > 65535 ||
                has(digits, kAlnum))
                return std::max(digits, runEnd);
            end = digits;
        }
        if (end < text_.size() && (text_[end] == '/' || text_[end] == '?' || text_[end] == '#'))
            end = bodyEnd(end, end);
        emit(from, end, webLink_, 7);
        return end;
    }

    std::string_view text_;
    const LinkDetector::MatchHandler& handler_;
    static constexpr char kTriggers[3] = {':', '.', '@'};
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t next_[3] = {kUnknown, kUnknown, kUnknown};  // the next position of each trigger
    std::size_t floor_ = 0;                                 // end of the last link found or rejected whole
    std::size_t mailtoRejectedUntil_ = 0;                   // "mailto:" before this is no link
    std::string webLink_ = "http://";
    std::string mailtoLink_ = "mailto:";
};

}  // namespace

bool isTopLevelDomain(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (isAsciiName(label)) return label.size() <= kLongestAsciiDomain && kAsciiDomains.contains(label);
    unicode::LowerKey lower;
    return std::binary_search(std::begin(kTopLevelDomains), std::end(kTopLevelDomains), lower.of(label));
}

void LinkDetector::forEachMatch(std::string_view text, const MatchHandler& handler) const {
    Scanner<FastBlock, true>(text, handler).run();
}

std::size_t LinkDetector::endOfLink(std::string_view text, std::size_t authority) const {
    static const MatchHandler none;
    return Scanner<FastBlock, true>(text, none).endOfLink(authority);
}

std::vector<LinkMatch> detail::matchesByPortableScan(std::string_view text) {
    std::vector<LinkMatch> found;
    const LinkDetector::MatchHandler add = [&](std::size_t offset, std::size_t length, std::string_view url) {
        found.push_back({offset, length, std::string(url)});
    };
    Scanner<PortableBlock, false>(text, add).run();
    return found;
}

std::vector<LinkMatch> LinkDetector::matches(std::string_view text) const {
    std::vector<LinkMatch> found;
    forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view url) {
        found.push_back({offset, length, std::string(url)});
    });
    return found;
}

}  // namespace orvane
