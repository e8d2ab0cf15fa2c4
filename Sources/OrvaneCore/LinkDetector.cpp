#include "LinkDetector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

inline std::uint8_t asciiClass(unsigned char c) { return c < 0x80 ? kAscii[c] : 0; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

class Scanner {
public:
    Scanner(std::string_view text, const LinkDetector::MatchHandler& handler) : text_(text), handler_(handler) {}

    void run() {
        std::size_t at = 0;
        while ((at = nextTrigger(at)) < text_.size()) {
            const char c = text_[at];
            if (c == ':')
                at = atColon(at);
            else if (c == '.' && endsRunAtDot(at))
                ++at;
            else
                at = atDotOrAt(at);
        }
    }

    std::size_t endOfLink(std::size_t authority) const { return bodyEnd(authority, authority); }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
    bool has(std::size_t i, std::uint8_t cls) const { return i < text_.size() && (asciiClass(byte(i)) & cls); }

    // The next ':', '.' or '@' at or after `from`. Each of the three is looked
    // up with memchr, which is fast on long stretches, and remembered until
    // the scan passes it.
    std::size_t nextTrigger(std::size_t from) {
        std::size_t nearest = text_.size();
        for (std::size_t k = 0; k < 3; ++k) {
            if (next_[k] == kUnknown || next_[k] < from) {
                const void* hit = std::memchr(text_.data() + from, kTriggers[k], text_.size() - from);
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
    bool endsRunAtDot(std::size_t dot) const {
        if (dot + 1 == text_.size()) return true;
        const unsigned char next = byte(dot + 1);
        return next < 0x80 && !kRunBytes[next] && next != '@';
    }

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
    // (never shorter than `minimum`).
    std::size_t bodyEnd(std::size_t from, std::size_t minimum) const {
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
            if (c == '(') ++parens;
            else if (c == '[') ++squares;
            else if (c == '{') ++braces;
            else if (c == ')' && --parens < 0) break;
            else if (c == ']' && --squares < 0) break;
            else if (c == '}' && --braces < 0) break;
            at += length;
        }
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
        Host host;
        std::size_t at = from;
        while (true) {
            const std::size_t labelStart = at;
            char last = 0;
            while (at < text_.size()) {
                if (has(at, kLabel)) { last = text_[at]; ++at; }
                else if (const std::size_t wide = wideHostLetterAt(at)) { last = 'a'; at += wide; }
                else break;
            }
            if (at == labelStart) break;
            if (at - from > 253) {  // longer than any host name: stop looking
                host.wellFormed = false;
                break;
            }
            const char first = text_[labelStart];
            if (first == '-' || first == '_' || last == '-' || last == '_' || at - labelStart > 63) host.wellFormed = false;
            ++host.labels;
            host.lastLabel = labelStart;
            host.end = at;
            if (at + 1 < text_.size() && text_[at] == '.' && (has(at + 1, kLabel) || wideHostLetterAt(at + 1)))
                ++at;
            else
                break;
        }
        if (host.end - from > 253) host.wellFormed = false;
        return host;
    }

    bool hasTopLevelDomain(const Host& host) const {
        return isTopLevelDomain(text_.substr(host.lastLabel, host.end - host.lastLabel));
    }

    // Start of the run of host characters that ends at `end`, not before the
    // end of the last link.
    std::size_t runStart(std::size_t end) const {
        std::size_t at = end;
        while (at > floor_) {
            if (asciiClass(byte(at - 1)) & kRun) { --at; continue; }
            if (byte(at - 1) < 0x80) break;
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
            // Eight bytes a step with one branch: long runs ("a.a.a.") are walked
            // at memory speed, and eight dots (leaders, ellipses) are one comparison.
            constexpr std::uint64_t kEightDots = 0x2E2E2E2E2E2E2E2Eull;
            for (std::uint64_t word; at + 8 <= size; at += 8) {
                std::memcpy(&word, data + at, 8);
                if (word != kEightDots &&
                    !(kRunBytes[data[at]] & kRunBytes[data[at + 1]] & kRunBytes[data[at + 2]] & kRunBytes[data[at + 3]] &
                      kRunBytes[data[at + 4]] & kRunBytes[data[at + 5]] & kRunBytes[data[at + 6]] & kRunBytes[data[at + 7]]))
                    break;
            }
            while (at < size && kRunBytes[data[at]]) ++at;
            if (const std::size_t wide = wideHostLetterAt(at)) at += wide;
            else break;
        }
        return at;
    }

    void emit(std::size_t begin, std::size_t end, std::string_view prefix) {
        const std::string_view found = text_.substr(begin, end - begin);
        if (prefix.empty()) {
            handler_(begin, end - begin, found);
        } else {
            scratch_.assign(prefix);
            scratch_.append(found);
            handler_(begin, end - begin, scratch_);
        }
        floor_ = end;
    }

    // "scheme://..." or "mailto:...".
    std::size_t atColon(std::size_t colon) {
        // Most colons in text are neither "://" nor "mailto:".
        const bool slashes = colon + 2 < text_.size() && text_[colon + 1] == '/' && text_[colon + 2] == '/';
        if (!slashes && !(colon >= 6 && endsWithIgnoringCase(text_.substr(colon - 6, 6), "mailto"))) return colon + 1;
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
                (has(authority, kAlnum) || text_[authority] == '[' || (text_[authority] == '/' && endsWithIgnoringCase(scheme, "file") && scheme.size() == 4) ||
                 (byte(authority) >= 0x80 && !endsLinkAt(authority, length)));
            // A rejected link is skipped whole, so "http://.example.com" yields
            // nothing, and no later run reaches back into it ("see http://.example.com.").
            if (!startsWell || end == authority) {
                floor_ = std::max(end, authority);
                return floor_;
            }
            emit(start, end, {});
            return end;
        }
        if (colon - start == 6 && endsWithIgnoringCase(text_.substr(start, 6), "mailto")) {
            const std::size_t end = bodyEnd(colon + 1, colon + 1);
            const std::string_view address = text_.substr(colon + 1, end - colon - 1);
            const std::size_t atSign = address.find('@');
            if (atSign == std::string_view::npos || atSign == 0 || atSign + 1 == address.size()) return colon + 1;
            emit(start, end, {});
            return end;
        }
        return colon + 1;
    }

    // An e-mail address or a web address without a scheme around a "." or "@".
    std::size_t atDotOrAt(std::size_t trigger) {
        const std::size_t start = runStart(trigger);
        const std::size_t end = text_[trigger] == '@' ? trigger : runEnd(trigger);
        if (end < text_.size() && text_[end] == '@') return atAddress(start, end);
        return atWebAddress(start, end);
    }

    std::size_t atAddress(std::size_t start, std::size_t atSign) {
        std::size_t local = start;
        while (local < atSign && !has(local, kAlnum) && text_[local] != '_' && !wideHostLetterAt(local)) ++local;
        const Host domain = hostAt(atSign + 1);
        const std::size_t skip = std::max(runEnd(atSign + 1), atSign + 1);
        if (local == atSign || text_[atSign - 1] == '.' || domain.labels < 2 || !domain.wellFormed ||
            (domain.end < text_.size() && (has(domain.end, kLabel) || text_[domain.end] == '+')))
            return skip;  // the domain after "@" is never a link of its own
        emit(local, domain.end, "mailto:");
        return domain.end;
    }

    std::size_t atWebAddress(std::size_t start, std::size_t runEnd) {
        // A host name is at most 253 bytes; allow a few dots of punctuation after it.
        if (runEnd - start > 320) return runEnd;
        std::size_t from = start;
        while (from < runEnd && text_[from] == '.') ++from;
        const Host host = hostAt(from);
        // Only dots may follow the host inside the run ("example.com..." ends a sentence).
        const bool followedByRun = std::any_of(text_.begin() + static_cast<std::ptrdiff_t>(host.end),
                                               text_.begin() + static_cast<std::ptrdiff_t>(runEnd),
                                               [](char c) { return c != '.'; });
        if (host.labels < 2 || !host.wellFormed || followedByRun) return runEnd;
        const std::string_view firstLabel = text_.substr(from, 4);
        const bool www = firstLabel.size() == 4 && endsWithIgnoringCase(firstLabel, "www.");
        // A bare IPv4 address counts only with a port or a path, since "1.2.3.4"
        // alone is as likely a version number.
        const bool address = isIPv4(text_.substr(from, host.end - from)) && host.end == runEnd &&
                             host.end < text_.size() && (text_[host.end] == ':' || text_[host.end] == '/');
        if (!www && !address && !hasTopLevelDomain(host)) return runEnd;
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
        emit(from, end, "http://");
        return end;
    }

    static constexpr char kTriggers[3] = {':', '.', '@'};
    std::string_view text_;
    const LinkDetector::MatchHandler& handler_;
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t next_[3] = {kUnknown, kUnknown, kUnknown};  // the next position of each trigger
    std::size_t floor_ = 0;  // end of the last link found or rejected whole
    std::string scratch_;
};

}  // namespace

bool isTopLevelDomain(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    unicode::LowerKey lower;
    return std::binary_search(std::begin(kTopLevelDomains), std::end(kTopLevelDomains), lower.of(label));
}

void LinkDetector::forEachMatch(std::string_view text, const MatchHandler& handler) const {
    Scanner(text, handler).run();
}

std::size_t LinkDetector::endOfLink(std::string_view text, std::size_t authority) const {
    static const MatchHandler none;
    return Scanner(text, none).endOfLink(authority);
}

std::vector<LinkMatch> LinkDetector::matches(std::string_view text) const {
    std::vector<LinkMatch> found;
    forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view url) {
        found.push_back({offset, length, std::string(url)});
    });
    return found;
}

}  // namespace orvane
