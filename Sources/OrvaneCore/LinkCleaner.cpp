#include "LinkCleaner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "Redirects.h"
#include "Unicode.h"

namespace orvane {

namespace {

std::string_view trimmedDots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

// A host equals the suffix or ends with "." followed by it.
bool hostMatches(std::string_view host, std::string_view suffix) {
    if (host.size() == suffix.size()) return host == suffix;
    return host.size() > suffix.size() && host.ends_with(suffix) && host[host.size() - suffix.size() - 1] == '.';
}

// Parameters that mark tracking only on the links of one retailer's storefronts.
struct HostScopedRule {
    StringSet hostSuffixes;
    StringSet trackedParameterNames;
    StringSet trackedParameterPrefixes;
};

const std::vector<HostScopedRule>& hostScopedRules() {
    static const std::vector<HostScopedRule> rules = {
        {{"amazon.com", "amazon.de", "amazon.co.uk", "amazon.fr", "amazon.it", "amazon.es"},
         {"ascsubtag", "camp", "creative", "creativeasin", "linkcode", "ref", "refrid", "social_share", "tag"},
         {"pd_rd_", "pf_rd_"}},
    };
    return rules;
}

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

}  // namespace

// 1 for the given bytes, 0 for the others.
constexpr std::array<unsigned char, 256> stopTable(std::string_view stops) {
    std::array<unsigned char, 256> table{};
    for (const char c : stops) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto kAuthorityStops = stopTable("/?#@:]");

namespace {

// Up to eight bytes of `text` from `at` as a word, the first byte lowest,
// zero-filled past the text's end.
std::uint64_t wordAt(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    if (std::endian::native == std::endian::little && at + 8 <= text.size()) {
        std::memcpy(&word, text.data() + at, 8);  // one load
        return word;
    }
    for (std::size_t i = 0; at + i < text.size() && i < 8; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
    return word;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F * kOnes;

// The high bit of each byte of `word` that equals `c`, and of no other.
std::uint64_t bytesEqualTo(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (static_cast<unsigned char>(c) * kOnes);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The word with its ASCII capitals made small.
std::uint64_t asciiLowered(std::uint64_t word) {
    const std::uint64_t low = word & kLow7;
    const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const std::uint64_t aboveZ = low + (0x7F - 'Z') * kOnes;
    return word | ((atLeastA & ~aboveZ & ~word & (0x80 * kOnes)) >> 2);
}

// The engine's hash for its tables: the bytes with ASCII case ignored, taken
// a word at a time (the last word overlapping the one before, short texts in
// one or two loads).
std::uint64_t caseIgnoringHash(std::string_view bytes) {
    const auto load4 = [&](std::size_t at) {
        std::uint32_t half;
        std::memcpy(&half, bytes.data() + at, 4);
        return std::uint64_t{half};
    };
    const std::size_t n = bytes.size();
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ n;
    const auto add = [&](std::uint64_t word) {
        hash = (hash ^ asciiLowered(word)) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 <= n; at += 8) add(wordAt(bytes, at));
        if (n % 8) add(wordAt(bytes, n - 8));
    } else if (n >= 4) {
        add(load4(0) | load4(n - 4) << 32);
    } else {
        add(wordAt(bytes, 0));
    }
    return hash;
}

// The "&", "=", "%" and non-ASCII bytes of a query in order, found eight
// bytes a step.
class QueryStops {
public:
    explicit QueryStops(std::string_view query) : query_(query) { load(0); }

    // The index of the next stop, or the query's size after the last.
    std::size_t next() {
        while (pending_ == 0) {
            if (base_ + 8 >= query_.size()) return query_.size();
            load(base_ + 8);
        }
        const std::size_t at = base_ + static_cast<std::size_t>(std::countr_zero(pending_)) / 8;
        pending_ &= pending_ - 1;
        return at;
    }

private:
    void load(std::size_t base) {
        base_ = base;
        if (base >= query_.size()) {
            pending_ = 0;
            return;
        }
        const std::uint64_t word = wordAt(query_, base);
        pending_ = bytesEqualTo(word, '&') | bytesEqualTo(word, '=') | bytesEqualTo(word, '%') | (word & 0x80 * kOnes);
    }

    std::string_view query_;
    std::size_t base_ = 0;
    std::uint64_t pending_ = 0;  // high bits of the stops of the current word not yet returned
};

}  // namespace

std::optional<LinkParts> splitLink(std::string_view url) {
    if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return std::nullopt;
    std::size_t at = 1;
    while (at < url.size() && isSchemeChar(url[at])) ++at;
    if (at == url.size() || url[at] != ':') return std::nullopt;

    LinkParts parts;
    parts.scheme = url.substr(0, at);
    ++at;
    if (url.size() - at >= 2 && url[at] == '/' && url[at + 1] == '/') {
        at += 2;
        // The authority runs to the first "/", "?" or "#"; its host follows the
        // last "@" and ends at a ":" before the port (outside IPv6 brackets).
        std::size_t hostBegin = at;
        std::size_t portColon = std::string_view::npos;
        for (; at < url.size(); ++at) {
            while (at < url.size() && !kAuthorityStops[static_cast<unsigned char>(url[at])]) ++at;
            if (at == url.size()) break;
            const char c = url[at];
            if (c == '/' || c == '?' || c == '#') break;
            if (c == '@') {
                hostBegin = at + 1;
                portColon = std::string_view::npos;
            } else if (c == ':') {
                portColon = at;
            } else if (c == ']') {
                portColon = std::string_view::npos;  // the colons so far were inside an IPv6 literal
            }
        }
        std::size_t hostEnd = portColon == std::string_view::npos ? at : portColon;
        if (hostBegin < hostEnd && url[hostBegin] == '[') {
            if (url[hostEnd - 1] != ']') return std::nullopt;
            parts.host = url.substr(hostBegin + 1, hostEnd - hostBegin - 2);
        } else {
            if (url.substr(hostBegin, hostEnd - hostBegin).find(']') != std::string_view::npos) return std::nullopt;
            parts.host = url.substr(hostBegin, hostEnd - hostBegin);
        }
        if (portColon != std::string_view::npos)
            for (std::size_t i = portColon + 1; i < at; ++i)
                if (url[i] < '0' || url[i] > '9') return std::nullopt;
    }
    const std::string_view rest = url.substr(at);
    const std::size_t hash = std::min(rest.find('#'), rest.size());
    const std::size_t question = rest.substr(0, hash).find('?');
    parts.queryEnd = at + hash;
    parts.hasQuery = question != std::string_view::npos;
    parts.queryBegin = parts.hasQuery ? at + question + 1 : parts.queryEnd;
    return parts;
}

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trimmed of white space and line breaks; the full test only when the ends are not plain.
std::string_view trimmedKeyText(std::string_view text) {
    if (text.empty()) return text;
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !isAsciiSpace(c); };
    if (plain(text.front()) && plain(text.back())) return text;
    return trimmedWhitespace(text);
}

// One bit per length of a name, the last for 63 bytes and more.
std::uint64_t lengthBit(std::size_t length) { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }

std::size_t tableSizeFor(std::size_t entries) {
    std::size_t size = 4;
    while (size < 2 * entries) size *= 2;
    return size;
}

// Whether every byte is ASCII, tested a word at a time.
bool isAscii(std::string_view text) {
    std::uint64_t bytes = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) bytes |= wordAt(text, at);
    for (; at < text.size(); ++at) bytes |= static_cast<unsigned char>(text[at]);
    return (bytes & 0x80 * kOnes) == 0;
}

// A set of names with a cheap first test: most parameter names (id, q, page)
// are turned away by their length and first letter before any hashing. The
// names are views into strings that outlive the set.
class NameSet {
public:
    template <typename Strings>
    explicit NameSet(const Strings& names) {
        for (const auto& name : names) names_.emplace_back(name);
        slots_.assign(tableSizeFor(names_.size()), 0);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            std::size_t slot = hashOf(names_[i]);
            while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = static_cast<std::uint32_t>(i + 1);
            if (!names_[i].empty())
                lengthsByFirst_[static_cast<unsigned char>(names_[i][0])] |= lengthBit(names_[i].size());
        }
    }
    // The position of the key among the names as given, or npos.
    std::size_t find(std::string_view key) const {
        if (!key.empty() && !(lengthsByFirst_[static_cast<unsigned char>(key[0])] & lengthBit(key.size())))
            return std::string_view::npos;
        for (std::size_t slot = hashOf(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == 0) return std::string_view::npos;
            if (names_[slots_[slot] - 1] == key) return slots_[slot] - 1;
        }
    }
    bool contains(std::string_view key) const { return find(key) != std::string_view::npos; }

private:
    std::size_t hashOf(std::string_view key) const {
        return static_cast<std::size_t>(caseIgnoringHash(key)) & (slots_.size() - 1);
    }
    std::vector<std::string_view> names_;
    std::vector<std::uint32_t> slots_;  // index + 1 into names_, 0 for a free slot
    std::uint64_t lengthsByFirst_[256] = {};
};

// Prefixes filed under their first byte, so a name is compared only with the
// prefixes that can match it.
class PrefixSet {
public:
    template <typename Strings>
    explicit PrefixSet(const Strings& prefixes) {
        for (const auto& prefix : prefixes) {
            if (prefix.empty())
                matchesAll_ = true;
            else
                byFirst_[static_cast<unsigned char>(prefix[0])].push_back(prefix);
        }
    }
    bool matches(std::string_view key) const {
        if (matchesAll_) return true;
        if (key.empty()) return false;
        for (const std::string_view prefix : byFirst_[static_cast<unsigned char>(key[0])])
            if (key.size() >= prefix.size() && std::memcmp(key.data(), prefix.data(), prefix.size()) == 0) return true;
        return false;
    }

private:
    std::array<std::vector<std::string_view>, 256> byFirst_;
    bool matchesAll_ = false;
};

std::vector<std::string_view> keysOf(const StringSetMap& map) {
    std::vector<std::string_view> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

std::vector<const StringSet*> valuesOf(const StringSetMap& map) {
    std::vector<const StringSet*> values;
    for (const auto& entry : map) values.push_back(&entry.second);
    return values;
}

// A name or value that is already its own key: ASCII, no capitals, and no
// white space at either end. Most are, and need no lower-cased copy.
bool isOwnKey(std::string_view text) {
    if (!text.empty() && (isAsciiSpace(text.front()) || isAsciiSpace(text.back()))) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
    return true;
}

std::vector<std::string_view> nonEmpty(const StringSet& strings) {
    std::vector<std::string_view> out;
    for (const auto& s : strings)
        if (!s.empty()) out.push_back(s);
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool ascii = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            if (unicode::asciiLower(a[i]) != unicode::asciiLower(b[i])) return false;
        }
        if (ascii) return true;
    }
    return lowercased(a) == lowercased(b);
}

}  // namespace

struct LinkCleaner::Rules {
    struct HostRule {
        const HostScopedRule& rule;
        NameSet names;
        PrefixSet prefixes;
    };

    // The names of the user's rules for one host, looked up in the engine's
    // own set before any host is; built only when there are such rules.
    struct UserHostScoped {
        NameSet names;
        PrefixSet prefixes;

        bool mayMatch(std::string_view key) const { return names.contains(key) || prefixes.matches(key); }
    };

    LinkCleanerConfiguration configuration;
    UserRuleTable userRules;
    std::unique_ptr<const UserHostScoped> userHostScoped;
    NameSet names;
    PrefixSet prefixes;
    NameSet valueKeys;                           // the keys of the value-sensitive parameters
    std::vector<const StringSet*> valueSets;     // their values, in the same order
    std::vector<std::string_view> ignoredHosts;  // an empty entry never matches
    std::vector<HostRule> hostRules;
    bool unwrapsRedirects;
    // By first byte: the lengths of the keys any rule could match.
    std::uint64_t candidateLengths[256] = {};

    explicit Rules(LinkCleanerConfiguration c)
        : configuration(std::move(c)),
          userRules(configuration.userRules),
          userHostScoped(userRules.hasHostRules() ? new UserHostScoped{NameSet(userRules.hostScopedNames()),
                                                                       PrefixSet(userRules.hostScopedPrefixes())}
                                                  : nullptr),
          // Without user rules, straight from the tables, as ever.
          names(configuration.userRules.empty() ? NameSet(configuration.trackedParameterNames)
                                                : NameSet(userRules.namesBeside(configuration.trackedParameterNames))),
          prefixes(configuration.userRules.empty()
                       ? PrefixSet(configuration.trackedParameterPrefixes)
                       : PrefixSet(userRules.prefixesBeside(configuration.trackedParameterPrefixes))),
          valueKeys(keysOf(configuration.valueSensitiveTrackedParameters)),
          valueSets(valuesOf(configuration.valueSensitiveTrackedParameters)),
          ignoredHosts(nonEmpty(configuration.ignoredHosts)),
          unwrapsRedirects(configuration.unwrapsRedirects) {
        for (const auto& rule : hostScopedRules())
            hostRules.push_back({rule, NameSet(rule.trackedParameterNames), PrefixSet(rule.trackedParameterPrefixes)});

        const auto addName = [&](std::string_view name) {
            if (!name.empty()) candidateLengths[static_cast<unsigned char>(name[0])] |= lengthBit(name.size());
        };
        const auto addPrefix = [&](std::string_view prefix) {
            const std::uint64_t longer = ~(lengthBit(prefix.size()) - 1);  // its length and every greater one
            if (prefix.empty())
                for (auto& lengths : candidateLengths) lengths = ~std::uint64_t{0};
            else
                candidateLengths[static_cast<unsigned char>(prefix[0])] |= longer;
        };
        for (const auto& name : configuration.trackedParameterNames) addName(name);
        for (const auto& entry : configuration.valueSensitiveTrackedParameters) addName(entry.first);
        for (const auto& prefix : configuration.trackedParameterPrefixes) addPrefix(prefix);
        for (const auto& rule : hostScopedRules()) {
            for (const auto& name : rule.trackedParameterNames) addName(name);
            for (const auto& prefix : rule.trackedParameterPrefixes) addPrefix(prefix);
        }
        for (const auto& rule : configuration.userRules) rule.isPrefix ? addPrefix(rule.name) : addName(rule.name);
    }

    // False when no rule can match the name: most names (id, q, page) are
    // turned away by their first letter and length alone. That holds for an
    // ASCII name, whose key is as long as the name itself; any other name
    // goes through the full test.
    bool mightTrack(std::string_view name, bool ascii) const {
        if (!ascii || name.empty() || isAsciiSpace(name.front()) || isAsciiSpace(name.back())) return true;
        return candidateLengths[static_cast<unsigned char>(unicode::asciiLower(name[0]))] & lengthBit(name.size());
    }
};

namespace {

// Up to this many kept parameters are compared pairwise; more go through a table.
constexpr std::size_t kPairwiseLimit = 16;
// A table slot: the kept parameter's index + 1 in its low bits, the top bits
// of its key's hash above them; 0 for a free slot.
constexpr int kIndexBits = 40;
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;

}  // namespace

// Per-link working memory, kept between links so that cleaning allocates
// little; only a non-const cleaner reaches it.
struct LinkCleaner::Scratch {
    // A parameter the rules keep.
    struct Kept {
        std::string_view raw;    // as written in the query
        std::string_view name;   // decoded
        std::string_view value;  // decoded; empty also when there is no "="
        bool plain = false;      // no escapes and an ASCII name: `raw` is its key but for case
        bool repeated = false;   // its name (in any case) and value are those of an earlier one
    };
    // A parameter the rules remove.
    struct Removed {
        std::string_view name;
        std::optional<std::string_view> value;
    };
    std::vector<Kept> kept;
    std::vector<Removed> removed;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint64_t> slots;
    std::string decoded;  // decoded names and values; reserved so views into it stay valid
    std::string key;
    std::vector<ChangedLink> changedLinks;
    std::vector<UnwrappedLink> unwrapped;  // of the text being cleaned

    void startUnwrapping() { unwrapped.clear(); }

    void startLink(std::string_view query) {
        kept.clear();
        removed.clear();
        decoded.clear();
        decoded.reserve(query.size());  // decoding never lengthens, so this never moves
    }

    std::string_view decode(std::string_view raw) {
        const std::size_t start = decoded.size();
        decoded += percentDecode(raw);
        return std::string_view(decoded).substr(start);
    }

    // Marks each kept parameter that repeats an earlier one.
    void markRepeats() {
        const auto same = [](const Kept& a, const Kept& b) {
            return a.value == b.value && equalIgnoringCase(a.name, b.name);
        };
        if (kept.size() <= kPairwiseLimit) {
            for (auto parameter = kept.begin(); parameter != kept.end(); ++parameter)
                parameter->repeated = std::any_of(kept.begin(), parameter,
                                                  [&](const Kept& earlier) { return same(earlier, *parameter); });
            return;
        }
        // Every key is hashed first and the table filled after, so that its
        // scattered reads follow one another without waiting on hashing.
        hashes.resize(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) hashes[i] = keyHash(kept[i]);
        const std::size_t mask = tableSizeFor(kept.size()) - 1;
        slots.assign(mask + 1, 0);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::uint64_t hash = hashes[i];
            for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
                if (slots[slot] == 0) {
                    slots[slot] = (hash >> kIndexBits) << kIndexBits | (i + 1);
                    break;
                }
                if (slots[slot] >> kIndexBits == hash >> kIndexBits &&
                    same(kept[(slots[slot] & kIndexMask) - 1], kept[i])) {
                    kept[i].repeated = true;
                    break;
                }
            }
        }
    }

private:
    // The hash of a parameter's key: its lower-cased name, then "=" and its
    // value unless that is empty.
    std::uint64_t keyHash(const Kept& parameter) {
        if (parameter.plain)
            return caseIgnoringHash(parameter.value.empty() ? parameter.raw.substr(0, parameter.name.size())
                                                            : parameter.raw);
        key = lowercased(parameter.name);
        if (!parameter.value.empty()) key.append(1, '=').append(parameter.value);
        return caseIgnoringHash(key);
    }
};

LinkCleaner::LinkCleaner(LinkCleanerConfiguration configuration)
    : rules_(std::make_shared<const Rules>(std::move(configuration))), scratch_(std::make_unique<Scratch>()) {}

LinkCleaner::LinkCleaner(const LinkCleaner& other)
    : rules_(other.rules_), scratch_(std::make_unique<Scratch>()), detector_(other.detector_) {}

LinkCleaner& LinkCleaner::operator=(const LinkCleaner& other) {
    rules_ = other.rules_;
    scratch_ = std::make_unique<Scratch>();
    detector_ = other.detector_;
    return *this;
}

LinkCleaner::~LinkCleaner() = default;

const LinkCleanerConfiguration& LinkCleaner::configuration() const { return rules_->configuration; }

bool LinkCleaner::shouldRemove(std::string_view name, std::optional<std::string_view> value,
                               std::string_view host) const {
    const Rules& rules = *rules_;
    unicode::LowerKey lower;
    const std::string_view key = isOwnKey(name) ? name : lower.of(trimmedKeyText(name));
    if (rules.names.contains(key)) return true;
    if (rules.prefixes.matches(key)) return true;
    if (value) {
        if (const std::size_t found = rules.valueKeys.find(key); found != std::string_view::npos) {
            unicode::LowerKey lowerValue;
            const std::string_view valueKey = isOwnKey(*value) ? *value : lowerValue.of(trimmedKeyText(*value));
            if (rules.valueSets[found]->contains(valueKey)) return true;
        }
    }
    for (const auto& hostRule : rules.hostRules) {
        if (!hostRule.names.contains(key) && !hostRule.prefixes.matches(key)) continue;
        const auto& suffixes = hostRule.rule.hostSuffixes;
        if (std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return hostMatches(host, s); }))
            return true;
    }
    return rules.userHostScoped && rules.userHostScoped->mayMatch(key) && rules.userRules.removesOnHost(host, key);
}

CleanedLink LinkCleaner::clean(Url url) {
    const std::string_view link = url.absoluteString;
    CleanedLink result;
    result.second.reserve(4);
    // Spaces and control characters never occur in a link.
    const bool plain = std::none_of(link.begin(), link.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
    const bool unwrapped = plain && rules_->unwrapsRedirects && unwrapInto(link, {}, result.first, result.second);
    if (!unwrapped && (!plain || !cleanInto(link, {}, result.first, result.second))) result.first.assign(link);
    if (rules_->unwrapsRedirects) scratch_->startUnwrapping();
    return result;
}

bool LinkCleaner::unwrapInto(std::string_view link, std::string_view before, std::string& out,
                             std::vector<RemovedQueryItem>& removed) {
    if (link.empty() || (link[0] | 0x20) != 'h') return false;
    const UnwrappedLink* unwrapped = unwrappedAndRecorded(link, rules_->ignoredHosts, scratch_->unwrapped);
    if (!unwrapped) return false;
    // The target is no redirect link: cleaning it unwraps nothing further.
    if (!cleanInto(unwrapped->target, before, out, removed)) out.append(before).append(unwrapped->target);
    return true;
}

bool LinkCleaner::cleanInto(std::string_view link, std::string_view before, std::string& out,
                            std::vector<RemovedQueryItem>& removedOut) {
    // Only http and https links are cleaned: most others ("mailto:" + an
    // address) are turned away by their first letter, before they are split.
    if (link.empty() || (link[0] | 0x20) != 'h') return false;
    const auto parts = splitLink(link);
    if (!parts || !parts->hasQuery) return false;
    if (!unicode::equalsIgnoringAsciiCase(parts->scheme, "http") &&
        !unicode::equalsIgnoringAsciiCase(parts->scheme, "https"))
        return false;

    unicode::LowerKey lowerHost;
    const std::string_view host = trimmedDots(lowerHost.of(trimmedKeyText(parts->host)));
    if (!host.empty()) {
        for (const std::string_view ignored : rules_->ignoredHosts)
            if (hostMatches(host, ignored)) return false;
    }

    // One pass decides every parameter; repeats are looked for only in a link
    // that loses something, since an unchanged link is returned as it was.
    const std::string_view query = link.substr(parts->queryBegin, parts->queryEnd - parts->queryBegin);
    Scratch& scratch = *scratch_;
    scratch.startLink(query);
    // One scan splits the query at "&" and notes each piece's first "=",
    // its escapes to decode and the non-ASCII bytes of its name.
    QueryStops stops(query);
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end;
        std::size_t equals = std::string_view::npos;
        bool nameEscaped = false;
        bool valueEscaped = false;
        bool nameAscii = true;
        while ((end = stops.next()) < query.size()) {
            const char c = query[end];
            if (c == '&') break;
            if (c == '=') {
                if (equals == std::string_view::npos) equals = end - start;
            } else if (equals != std::string_view::npos) {
                valueEscaped |= c == '%';
            } else if (c == '%') {
                nameEscaped = true;
            } else {
                nameAscii = false;
            }
        }
        const std::string_view raw = query.substr(start, end - start);
        start = end + 1;
        if (raw.empty()) continue;  // "a=1&&b=2": an empty piece carries no parameter

        const std::string_view name = nameEscaped ? scratch.decode(raw.substr(0, equals)) : raw.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos)
            value = valueEscaped ? scratch.decode(raw.substr(equals + 1)) : raw.substr(equals + 1);
        const bool asciiName = nameEscaped ? isAscii(name) : nameAscii;
        if (rules_->mightTrack(name, asciiName) && shouldRemove(name, value, host)) {
            auto& removed = scratch.removed.emplace_back();
            removed.name = name;
            removed.value = value;
        } else {
            auto& kept = scratch.kept.emplace_back();  // built in place, field by field
            kept.raw = raw;
            kept.name = name;
            kept.value = value.value_or(std::string_view());
            kept.plain = asciiName && !nameEscaped && !valueEscaped;
        }
    }
    if (scratch.removed.empty()) return false;

    // Grown once per link, geometrically, rather than item by item.
    if (const std::size_t needed = removedOut.size() + scratch.removed.size(); needed > removedOut.capacity())
        removedOut.reserve(std::max(needed, 2 * removedOut.capacity()));
    for (const auto& parameter : scratch.removed) {
        auto& item = removedOut.emplace_back();
        item.name.append(parameter.name);
        if (parameter.value) item.value.emplace(*parameter.value);
    }
    scratch.markRepeats();
    out.append(before);
    // The kept parameters are copied a run of the link at a time: a run ends
    // where a dropped parameter (or an empty piece) interrupts it.
    std::size_t runBegin = 0;
    std::size_t runEnd = parts->queryBegin - 1;  // first, the link up to its "?"
    bool first = true;
    for (const auto& parameter : scratch.kept) {
        if (parameter.repeated) continue;
        const std::size_t begin = static_cast<std::size_t>(parameter.raw.data() - link.data());
        if (begin - 1 != runEnd) {
            out.append(link.data() + runBegin, runEnd - runBegin);
            if (first) out += '?';
            runBegin = first ? begin : begin - 1;  // a later one brings its "&"
        }
        runEnd = begin + parameter.raw.size();
        first = false;
    }
    // Ranges of the link itself, appended as such: no bounds to check.
    out.append(link.data() + runBegin, runEnd - runBegin);
    out.append(link.data() + parts->queryEnd, link.size() - parts->queryEnd);
    return true;
}

bool LinkCleaner::cleanTextOnce(std::string_view text, std::string& out, std::vector<RemovedQueryItem>& removed,
                                std::vector<ChangedLink>& changedLinks, std::string* copy) {
    std::size_t copied = 0;
    std::size_t previousEnd = 0;  // where the last link ended, or 0
    changedLinks.clear();
    detector_.forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view url) {
        if (copy) copy->append(text.substr(copy->size(), offset + length - copy->size()));
        const bool adjoinsPrevious = offset > 0 && offset == previousEnd;
        previousEnd = offset + length;
        if (changedLinks.empty()) out.reserve(text.size());
        const std::size_t outOffset = out.size() + (offset - copied);
        // The cleaned link is written in its absolute form, "scheme://...": a
        // web address found without a scheme gains "http://", which the end of
        // a link right before it would read as part of itself. Most of those
        // have no "?", so no query, and are passed over before they are split.
        const bool gainedScheme = url.size() != length;
        if (gainedScheme && url.find('?') == std::string_view::npos) return;
        const std::string_view before = text.substr(copied, offset - copied);
        const bool unwrapped = rules_->unwrapsRedirects && unwrapInto(url, before, out, removed);
        if (!unwrapped && !cleanInto(url, before, out, removed)) return;
        // An unwrapped link is its target, whose scheme and host the detector
        // may read otherwise in this place: only a whole pass can tell.
        const std::string_view written = unwrapped ? std::string_view(scratch_->unwrapped.back().target) : url;
        changedLinks.push_back(
            {outOffset, out.size() - outOffset, written.find(':') + 3, (gainedScheme && adjoinsPrevious) || unwrapped});
        copied = offset + length;
    });
    if (copy) copy->append(text.substr(copy->size()));
    if (changedLinks.empty()) return false;
    out.append(text.substr(copied));
    return true;
}

bool LinkCleaner::changedLinksStand(std::string_view text, const std::vector<ChangedLink>& changedLinks) const {
    // Only queries change (and a web address found without a scheme gains
    // "http://"), so the detector comes to each shortened link from the same
    // place and reads its scheme and host the same; what can differ is where
    // the link's body ends. Past that end the text is as it was.
    for (const ChangedLink& link : changedLinks) {
        if (link.uncertain) return false;
        if (detector_.endOfLink(text, link.offset + link.authorityOffset) != link.offset + link.length) return false;
    }
    return true;
}

LinkCleaningResult LinkCleaner::clean(std::string_view text) {
    // The text is copied a link at a time behind the scan, while those bytes
    // are still in the cache, rather than read from memory twice.
    LinkCleaningResult result;
    if (rules_->unwrapsRedirects) scratch_->startUnwrapping();
    result.originalText.reserve(text.size());
    const bool changed =
        cleanTextOnce(text, result.cleanedText, result.removedItems, scratch_->changedLinks, &result.originalText);
    return finished(std::move(result), changed);
}

LinkCleaningResult LinkCleaner::cleanOwned(std::string text) {
    LinkCleaningResult result{std::move(text), {}, {}, {}};
    if (rules_->unwrapsRedirects) scratch_->startUnwrapping();
    const bool changed =
        cleanTextOnce(result.originalText, result.cleanedText, result.removedItems, scratch_->changedLinks);
    return finished(std::move(result), changed);
}

LinkCleaningResult LinkCleaner::finished(LinkCleaningResult result, bool changed) {
    auto& changedLinks = scratch_->changedLinks;
    if (!changed) {
        result.cleanedText = result.originalText;
        return result;
    }
    // Cleaning a link twice gives the same link, so the cleaned text cleans to
    // itself when the detector finds the same links in it. A removal can move
    // where a link ends (a kept parameter ending in "." is now last, a bracket
    // lost its partner); then the text is cleaned again until nothing changes.
    while (!changedLinksStand(result.cleanedText, changedLinks)) {
        std::string again;
        if (!cleanTextOnce(result.cleanedText, again, result.removedItems, changedLinks)) break;
        result.cleanedText = std::move(again);
    }
    if (rules_->unwrapsRedirects) result.unwrappedLinks = std::move(scratch_->unwrapped);
    return result;
}

}  // namespace orvane
