#include "LinkCleaner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace orvane {

namespace {

std::string normalisedKey(std::string_view text) { return lowercased(trimmedWhitespace(text)); }

std::string_view trimmedDots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

std::string normalisedHost(std::string_view text) {
    return std::string(trimmedDots(lowercased(trimmedWhitespace(text))));
}

StringSet normalisedSet(const StringSet& values, std::string (*normalise)(std::string_view)) {
    StringSet out;
    for (const auto& value : values) out.insert(normalise(value));
    return out;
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

LinkCleanerConfiguration::LinkCleanerConfiguration(const StringSet& ignoredHosts,
                                                   const StringSet& trackedParameterNames,
                                                   const StringSet& trackedParameterPrefixes,
                                                   const StringSetMap& valueSensitiveTrackedParameters)
    : ignoredHosts(normalisedSet(ignoredHosts, normalisedHost)),
      trackedParameterNames(normalisedSet(trackedParameterNames, normalisedKey)),
      trackedParameterPrefixes(normalisedSet(trackedParameterPrefixes, normalisedKey)) {
    for (const auto& [key, values] : valueSensitiveTrackedParameters) {
        auto& merged = this->valueSensitiveTrackedParameters[normalisedKey(key)];
        for (const auto& value : values) merged.insert(normalisedKey(value));
    }
}

const StringSet& LinkCleanerConfiguration::defaultTrackedParameterNames() {
    static const StringSet names = {
        "_hsenc", "_hsmi", "__twitter_impression", "ascsubtag", "awc", "campaignid", "cjdata", "cjevent",
        "clickref", "clickref2", "creative", "dclid", "elq", "elqak", "elqaid", "elqat", "elqcampaignid",
        "elqtrackid", "epik", "fbclid", "fb_action_ids", "fb_action_types", "fb_ref", "fb_source", "feature",
        "gad_adgroupid", "gad_campaignid", "gad_keywordid", "gad_matchtype", "gad_source", "gbraid", "gclid",
        "gclsrc", "igsh", "igshid", "irclickid", "li_fat_id", "linkcode", "mc_cid", "mc_eid", "mibextid",
        "mkt_tok", "msclkid", "oly_anon_id", "oly_enc_id", "rb_clickid", "rdt_cid", "refid", "ref_src", "si",
        "srsltid", "spm", "sv1", "sv_affiliate_id", "sv_campaign_id", "sv_tax1", "sv_tax2", "sv_tax3", "sv_tax4",
        "tgclid", "ttclid", "twclid", "wbraid", "wickedid", "yclid",
    };
    return names;
}

const StringSet& LinkCleanerConfiguration::defaultTrackedParameterPrefixes() {
    static const StringSet prefixes = {
        "_utm_", "amp;utm_", "hsa_", "mtm_", "p.utm_", "piwik_", "pk_", "sa_utm_", "sc_", "tyutm_", "utm_", "vero_",
    };
    return prefixes;
}

const StringSetMap& LinkCleanerConfiguration::defaultValueSensitiveTrackedParameters() {
    static const StringSetMap parameters = {
        {"source",
         {"ad", "affiliate", "affiliatewindow", "aw", "awin", "bing", "email", "facebook", "fb", "google", "idealo",
          "ig", "instagram", "mail", "newsletter", "paid", "paid_social", "reddit", "social", "tiktok", "twitter",
          "x"}},
        {"src", {"affiliate", "email", "newsletter", "social"}},
    };
    return parameters;
}

LinkCleanerConfiguration LinkCleanerConfiguration::withDefaults(const StringSet& ignoredHosts) {
    // The default tables are already normal; only the hosts need the initialiser's work.
    LinkCleanerConfiguration configuration(ignoredHosts, {}, {}, {});
    configuration.trackedParameterNames = defaultTrackedParameterNames();
    configuration.trackedParameterPrefixes = defaultTrackedParameterPrefixes();
    configuration.valueSensitiveTrackedParameters = defaultValueSensitiveTrackedParameters();
    return configuration;
}

// 1 for the given bytes, 0 for the others (bytes, so that four can be or-ed at once).
constexpr std::array<unsigned char, 256> stopTable(std::string_view stops) {
    std::array<unsigned char, 256> table{};
    for (const char c : stops) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto kAuthorityStops = stopTable("/?#@:]");
constexpr auto kQueryStops = stopTable("&=%");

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

// Lower-cases into `buffer` when the text is short ASCII (the usual case), and
// through the full mapping into `storage` otherwise.
struct LowerKey {
    char buffer[64];
    std::string storage;

    std::string_view of(std::string_view text) {
        if (text.size() <= sizeof buffer) {
            bool ascii = true;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
                buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            }
            if (ascii) return {buffer, text.size()};
        }
        storage = lowercased(text);
        return storage;
    }
};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trimmed of white space and line breaks; the full test only when the ends are not plain.
std::string_view trimmedKeyText(std::string_view text) {
    if (text.empty()) return text;
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !isAsciiSpace(c); };
    if (plain(text.front()) && plain(text.back())) return text;
    return trimmedWhitespace(text);
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c) != lower[i]) return false;
    }
    return true;
}


// A set of names with a cheap first test: most parameter names (id, q, page)
// are turned away by their length and first letter before any hashing.
class NameSet {
public:
    template <typename Strings>
    explicit NameSet(const Strings& names) {
        for (const auto& name : names) {
            set_.insert(name);
            if (!name.empty()) lengthsByFirst_[static_cast<unsigned char>(name[0])] |= lengthBit(name.size());
        }
    }
    bool contains(std::string_view key) const {
        if (key.empty()) return set_.contains(key);
        if (!(lengthsByFirst_[static_cast<unsigned char>(key[0])] & lengthBit(key.size()))) return false;
        return set_.contains(key);
    }

private:
    static std::uint64_t lengthBit(std::size_t length) { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }
    std::unordered_set<std::string_view> set_;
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
            if (x >= 0x80 || y >= 0x80) { ascii = false; break; }
            if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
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

    LinkCleanerConfiguration configuration;
    NameSet names;
    PrefixSet prefixes;
    NameSet valueKeys;  // the keys of the value-sensitive parameters
    std::vector<std::string_view> ignoredHosts;  // an empty entry never matches
    std::vector<HostRule> hostRules;

    explicit Rules(LinkCleanerConfiguration c)
        : configuration(std::move(c)),
          names(configuration.trackedParameterNames),
          prefixes(configuration.trackedParameterPrefixes),
          valueKeys(keysOf(configuration.valueSensitiveTrackedParameters)),
          ignoredHosts(nonEmpty(configuration.ignoredHosts)) {
        for (const auto& rule : hostScopedRules())
            hostRules.push_back({rule, NameSet(rule.trackedParameterNames), PrefixSet(rule.trackedParameterPrefixes)});
    }
};

// Per-link working memory, kept between links so that cleaning allocates
// little; a cleaner is used on one thread at a time.
struct LinkCleaner::Scratch {
    struct Parameter {
        std::string_view raw;
        std::string_view name;
        std::optional<std::string_view> value;
        bool removed;
    };
    std::vector<Parameter> parameters;
    std::vector<const Parameter*> kept;  // for the duplicate test of short queries
    std::string decoded;  // decoded names and values; reserved so views into it stay valid
};

namespace {

// For a long query: marks each kept parameter whose key (name lower-cased, "=",
// value) an earlier kept one already had. The keys share one buffer and an
// open-addressing table of indices, so no key is allocated on its own.
std::vector<bool> markDuplicates(const std::vector<LinkCleaner::Scratch::Parameter>& parameters) {
    std::string keys;
    std::vector<std::pair<std::size_t, std::size_t>> spans(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto& parameter = parameters[i];
        if (parameter.removed) continue;
        const std::size_t begin = keys.size();
        LowerKey lower;
        keys.append(lower.of(parameter.name));
        keys += '=';
        keys.append(parameter.value.value_or(std::string_view()));
        spans[i] = {begin, keys.size() - begin};
    }
    const auto key = [&](std::size_t i) { return std::string_view(keys).substr(spans[i].first, spans[i].second); };
    std::size_t slotsSize = 1;
    while (slotsSize < 2 * parameters.size()) slotsSize *= 2;
    std::vector<std::uint32_t> slots(slotsSize, 0);  // index + 1 of the first parameter with a key
    std::vector<bool> duplicate(parameters.size(), false);
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].removed) continue;
        for (std::size_t slot = hash(key(i)) & (slotsSize - 1);; slot = (slot + 1) & (slotsSize - 1)) {
            if (slots[slot] == 0) {
                slots[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            if (key(slots[slot] - 1) == key(i)) {
                duplicate[i] = true;
                break;
            }
        }
    }
    return duplicate;
}

}  // namespace

LinkCleaner::LinkCleaner(LinkCleanerConfiguration configuration)
    : rules_(std::make_shared<const Rules>(std::move(configuration))),
      scratch_(std::make_shared<Scratch>()),
      detector_(LinkDetector()) {}

LinkCleaner::LinkCleaner(const LinkCleaner& other)
    : rules_(other.rules_), scratch_(std::make_shared<Scratch>()), detector_(other.detector_) {}

LinkCleaner& LinkCleaner::operator=(const LinkCleaner& other) {
    rules_ = other.rules_;
    scratch_ = std::make_shared<Scratch>();
    detector_ = other.detector_;
    return *this;
}

LinkCleaner::~LinkCleaner() = default;

const LinkCleanerConfiguration& LinkCleaner::configuration() const { return rules_->configuration; }

bool LinkCleaner::shouldRemove(std::string_view name, std::optional<std::string_view> value,
                               std::string_view host) const {
    const Rules& rules = *rules_;
    LowerKey lower;
    const std::string_view key = lower.of(trimmedKeyText(name));
    if (rules.names.contains(key)) return true;
    if (rules.prefixes.matches(key)) return true;
    if (value && rules.valueKeys.contains(key)) {
        const auto& values = rules.configuration.valueSensitiveTrackedParameters;
        if (const auto entry = values.find(key); entry != values.end()) {
            LowerKey lowerValue;
            if (entry->second.contains(lowerValue.of(trimmedKeyText(*value)))) return true;
        }
    }
    for (const auto& hostRule : rules.hostRules) {
        if (!hostRule.names.contains(key) && !hostRule.prefixes.matches(key)) continue;
        const auto& suffixes = hostRule.rule.hostSuffixes;
        if (std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return hostMatches(host, s); }))
            return true;
    }
    return false;
}

CleanedLink LinkCleaner::clean(Url url) const {
    const std::string_view link = url.absoluteString;
    CleanedLink result;
    result.second.reserve(4);
    // Spaces and control characters never occur in a link.
    const bool plain = std::none_of(link.begin(), link.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
    if (!plain || !cleanInto(link, {}, result.first, result.second)) result.first.assign(link);
    return result;
}

bool LinkCleaner::cleanInto(std::string_view link, std::string_view before, std::string& out,
                            std::vector<RemovedQueryItem>& removedOut) const {
    const auto parts = splitLink(link);
    if (!parts || !parts->hasQuery) return false;
    if (!equalsIgnoringAsciiCase(parts->scheme, "http") && !equalsIgnoringAsciiCase(parts->scheme, "https"))
        return false;

    LowerKey lowerHost;
    const std::string_view host = trimmedDots(lowerHost.of(trimmedKeyText(parts->host)));
    if (!host.empty()) {
        for (const std::string_view ignored : rules_->ignoredHosts)
            if (hostMatches(host, ignored)) return false;
    }

    // One pass decides every parameter; duplicates are looked for only in a
    // link that loses something, since an unchanged link is returned as it was.
    const std::string_view query = link.substr(parts->queryBegin, parts->queryEnd - parts->queryBegin);
    auto& parameters = scratch_->parameters;
    auto& decodedBytes = scratch_->decoded;
    parameters.clear();
    decodedBytes.clear();
    decodedBytes.reserve(query.size());  // decoding never lengthens, so this never moves
    const auto decode = [&](std::string_view raw) -> std::string_view {
        if (raw.find('%') == std::string_view::npos) return raw;
        const std::size_t start = decodedBytes.size();
        decodedBytes += percentDecode(raw);
        return std::string_view(decodedBytes).substr(start);
    };
    std::size_t removedCount = 0;
    // One scan splits the query at "&" and notes each piece's first "=" and
    // whether it holds a "%" to decode.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = start;
        std::size_t equals = std::string_view::npos;
        bool escaped = false;
        while (end < query.size()) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(query.data());
            while (end + 4 <= query.size() && !(kQueryStops[bytes[end]] | kQueryStops[bytes[end + 1]] |
                                                kQueryStops[bytes[end + 2]] | kQueryStops[bytes[end + 3]]))
                end += 4;
            while (end < query.size() && !kQueryStops[bytes[end]]) ++end;
            if (end == query.size() || query[end] == '&') break;
            if (query[end] == '=' && equals == std::string_view::npos) equals = end - start;
            escaped |= query[end] == '%';
            ++end;
        }
        const std::string_view raw = query.substr(start, end - start);
        start = end + 1;
        if (raw.empty()) continue;  // "a=1&&b=2": an empty piece carries no parameter
        const auto piece = [&](std::string_view text) { return escaped ? decode(text) : text; };
        auto& parameter = parameters.emplace_back(Scratch::Parameter{raw, piece(raw.substr(0, equals)), std::nullopt, false});
        if (equals != std::string_view::npos) parameter.value = piece(raw.substr(equals + 1));
        parameter.removed = shouldRemove(parameter.name, parameter.value, host);
        if (parameter.removed) {
            ++removedCount;
            removedOut.push_back({std::string(parameter.name),
                                  parameter.value ? std::optional<std::string>(*parameter.value) : std::nullopt});
        }
    }
    if (removedCount == 0) return false;

    out.append(before);
    out.append(link.substr(0, parts->queryBegin - 1));
    // The same name in any case with the same value (absent counts as empty) is
    // a duplicate: compared pairwise in short queries, hashed in long ones.
    const std::size_t kept = parameters.size() - removedCount;
    std::vector<bool> duplicates;
    if (kept > 16) duplicates = markDuplicates(parameters);
    auto& keptSoFar = scratch_->kept;
    keptSoFar.clear();
    bool first = true;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto& parameter = parameters[i];
        if (parameter.removed) continue;
        bool duplicate;
        if (kept <= 16) {
            const std::string_view value = parameter.value.value_or(std::string_view());
            duplicate = std::any_of(keptSoFar.begin(), keptSoFar.end(), [&](const Scratch::Parameter* other) {
                return other->value.value_or(std::string_view()) == value && equalIgnoringCase(other->name, parameter.name);
            });
            if (!duplicate) keptSoFar.push_back(&parameter);
        } else {
            duplicate = duplicates[i];
        }
        if (duplicate) continue;
        out += first ? '?' : '&';
        out.append(parameter.raw);
        first = false;
    }
    out.append(link.substr(parts->queryEnd));
    return true;
}

bool LinkCleaner::cleanTextOnce(std::string_view text, std::string& out, std::vector<RemovedQueryItem>& removed,
                                std::vector<MatchSpan>& spans) const {
    std::size_t copied = 0;
    bool changed = false;
    spans.clear();
    detector_->forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view url) {
        if (!changed) out.reserve(text.size());
        const std::size_t outOffset = out.size() + (offset - copied);
        if (cleanInto(url, text.substr(copied, offset - copied), out, removed)) {
            spans.push_back({outOffset, out.size() - outOffset});
            copied = offset + length;
            changed = true;
        } else {
            spans.push_back({outOffset, length});
        }
    });
    if (changed) out.append(text.substr(copied));
    return changed;
}

bool LinkCleaner::detectorAgrees(std::string_view text, const std::vector<MatchSpan>& spans) const {
    std::size_t next = 0;
    bool agrees = true;
    detector_->forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view) {
        agrees = agrees && next < spans.size() && spans[next].offset == offset && spans[next].length == length;
        ++next;
    });
    return agrees && next == spans.size();
}

LinkCleaningResult LinkCleaner::clean(std::string_view text) const {
    LinkCleaningResult result{std::string(text), {}, {}};
    std::vector<MatchSpan> spans;
    if (!detector_ || !cleanTextOnce(text, result.cleanedText, result.removedItems, spans)) {
        result.cleanedText = result.originalText;
        return result;
    }
    // Cleaning a link twice gives the same link, so the cleaned text cleans to
    // itself exactly when the detector finds the same links in it. A removal can
    // move where a link ends (a kept parameter ending in "." is now last, a
    // bracket lost its partner); then the text is cleaned again.
    while (!detectorAgrees(result.cleanedText, spans)) {
        std::string again;
        if (!cleanTextOnce(result.cleanedText, again, result.removedItems, spans)) break;
        result.cleanedText = std::move(again);
    }
    return result;
}

}  // namespace orvane
