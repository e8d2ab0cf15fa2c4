#include "LinkCleaner.h"

#include <algorithm>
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

bool hasPrefixIn(std::string_view key, const StringSet& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return key.starts_with(prefix); });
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
    return LinkCleanerConfiguration(ignoredHosts, defaultTrackedParameterNames(), defaultTrackedParameterPrefixes(),
                                    defaultValueSensitiveTrackedParameters());
}

std::optional<LinkParts> splitLink(std::string_view url) {
    // Spaces and control characters never occur in a link.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;

    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const char first = url[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return std::nullopt;
    if (!std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar)) return std::nullopt;

    LinkParts parts;
    parts.scheme = url.substr(0, colon);
    std::size_t at = colon + 1;
    if (url.substr(at).starts_with("//")) {
        at += 2;
        const std::size_t authorityEnd = std::min(url.find_first_of("/?#", at), url.size());
        std::string_view authority = url.substr(at, authorityEnd - at);
        if (const std::size_t userEnd = authority.rfind('@'); userEnd != std::string_view::npos)
            authority.remove_prefix(userEnd + 1);
        std::string_view port;
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            parts.host = authority.substr(1, close - 1);
            const std::string_view rest = authority.substr(close + 1);
            if (!rest.empty() && rest.front() != ':') return std::nullopt;
            port = rest.empty() ? rest : rest.substr(1);
        } else {
            const std::size_t portStart = authority.find(':');
            parts.host = authority.substr(0, portStart);
            if (portStart != std::string_view::npos) port = authority.substr(portStart + 1);
        }
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        at = authorityEnd;
    }
    const std::size_t fragment = std::min(url.find('#', at), url.size());
    const std::size_t question = url.find('?', at);
    parts.queryEnd = fragment;
    if (question != std::string_view::npos && question < fragment) {
        parts.hasQuery = true;
        parts.queryBegin = question + 1;
    } else {
        parts.queryBegin = fragment;
    }
    return parts;
}

LinkCleaner::LinkCleaner(LinkCleanerConfiguration configuration)
    : configuration_(std::move(configuration)), detector_(LinkDetector()) {}

bool LinkCleaner::shouldRemove(std::string_view name, const std::optional<std::string>& value,
                               std::string_view host) const {
    const std::string key = normalisedKey(name);
    if (configuration_.trackedParameterNames.contains(key)) return true;
    if (hasPrefixIn(key, configuration_.trackedParameterPrefixes)) return true;
    if (value) {
        const auto entry = configuration_.valueSensitiveTrackedParameters.find(key);
        if (entry != configuration_.valueSensitiveTrackedParameters.end() && entry->second.contains(normalisedKey(*value)))
            return true;
    }
    for (const auto& rule : hostScopedRules()) {
        const bool applies = std::any_of(rule.hostSuffixes.begin(), rule.hostSuffixes.end(),
                                         [&](const std::string& suffix) { return hostMatches(host, suffix); });
        if (!applies) continue;
        if (rule.trackedParameterNames.contains(key) || hasPrefixIn(key, rule.trackedParameterPrefixes)) return true;
    }
    return false;
}

CleanedLink LinkCleaner::clean(Url url) const {
    if (auto cleaned = cleanedIfChanged(url.absoluteString)) return std::move(*cleaned);
    return {std::string(url.absoluteString), {}};
}

std::optional<CleanedLink> LinkCleaner::cleanedIfChanged(std::string_view link) const {
    constexpr std::nullopt_t unchanged = std::nullopt;

    const auto parts = splitLink(link);
    if (!parts) return unchanged;
    const std::string scheme = lowercased(parts->scheme);
    if (scheme != "http" && scheme != "https") return unchanged;

    const std::string host = normalisedHost(parts->host);
    if (!host.empty()) {
        for (const auto& ignored : configuration_.ignoredHosts)
            if (!ignored.empty() && hostMatches(host, ignored)) return unchanged;
    }
    if (!parts->hasQuery) return unchanged;

    // One pass decides every parameter; duplicates are looked for only in a
    // link that loses something, since an unchanged link is returned as it was.
    struct Parameter {
        std::string_view raw;
        std::string name;
        std::optional<std::string> value;
        bool removed;
    };
    std::vector<Parameter> parameters;
    std::vector<RemovedQueryItem> removed;
    const std::string_view query = link.substr(parts->queryBegin, parts->queryEnd - parts->queryBegin);
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view raw = query.substr(start, end - start);
        start = end + 1;
        if (raw.empty()) continue;  // "a=1&&b=2": an empty piece carries no parameter
        const std::size_t equals = raw.find('=');
        Parameter parameter{raw, percentDecode(raw.substr(0, equals)), std::nullopt, false};
        if (equals != std::string_view::npos) parameter.value = percentDecode(raw.substr(equals + 1));
        parameter.removed = shouldRemove(parameter.name, parameter.value, host);
        if (parameter.removed) removed.push_back({parameter.name, parameter.value});
        parameters.push_back(std::move(parameter));
    }
    if (removed.empty()) return unchanged;

    std::string cleaned(link.substr(0, parts->queryBegin - 1));
    std::unordered_set<std::string> seen;
    bool first = true;
    for (const auto& parameter : parameters) {
        if (parameter.removed) continue;
        std::string key = lowercased(parameter.name);
        key += '=';
        if (parameter.value) key += *parameter.value;
        if (!seen.insert(std::move(key)).second) continue;
        cleaned += first ? '?' : '&';
        cleaned += parameter.raw;
        first = false;
    }
    cleaned += link.substr(parts->queryEnd);
    return CleanedLink{std::move(cleaned), std::move(removed)};
}

LinkCleaningResult LinkCleaner::clean(std::string_view text) const {
    LinkCleaningResult result{std::string(text), {}, {}};
    if (!detector_) {
        result.cleanedText = result.originalText;
        return result;
    }
    std::string cleaned;
    std::size_t copied = 0;  // bytes of `text` already carried into `cleaned`
    detector_->forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view url) {
        auto changed = cleanedIfChanged(url);
        if (!changed) return;
        auto& [cleanedLink, items] = *changed;
        if (cleaned.empty()) cleaned.reserve(text.size());
        cleaned.append(text.substr(copied, offset - copied));
        cleaned.append(cleanedLink);
        copied = offset + length;
        std::move(items.begin(), items.end(), std::back_inserter(result.removedItems));
    });
    if (copied == 0 && result.removedItems.empty()) {
        result.cleanedText = result.originalText;
    } else {
        cleaned.append(text.substr(copied));
        result.cleanedText = std::move(cleaned);
    }
    return result;
}

}  // namespace orvane
