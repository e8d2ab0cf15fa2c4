// The configuration's initialiser and the built-in tables the application
// passes in. Apart from the cleaner's own file, which stays what its hot
// loops need.
#include "LinkCleaner.h"

#include "Unicode.h"

namespace orvane {

namespace {

// Trimming comes first and yields a view into the argument; lowercased() then makes the string
// that is returned. Only the ends are trimmed, so " UTM_Source " becomes "utm_source" while white
// space inside a key stays. Dots are kept, which entries such as "p.utm_" need.
std::string normalisedKey(std::string_view text) { return lowercased(trimmedWhitespace(text)); }

std::string normalisedHost(std::string_view text) {
    std::string_view host = trimmedWhitespace(text);
    std::string lower = lowercased(host);
    // From here the view points into the local `lower`, so the two loops drop dots by moving its
    // ends without copying. White space went first, so " .Example.COM. " ends as "example.com"; a
    // host of nothing but dots ends empty.
    host = lower;
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    // The copy is needed because `lower` is destroyed on return.
    return std::string(host);
}

// Entries that become equal collapse into one: "Example.com" and "example.com." leave a single
// host. One that becomes empty is kept as an empty string, not dropped.
StringSet normalisedSet(const StringSet& values, std::string (*normalise)(std::string_view)) {
    StringSet out;
    for (const auto& value : values) out.insert(normalise(value));
    return out;
}

}  // namespace

// In each initialiser the name outside the brackets is the member and the one inside is the
// parameter that hides it. User rules and redirect unwrapping keep their defaults.
LinkCleanerConfiguration::LinkCleanerConfiguration(const StringSet& ignoredHosts,
                                                   const StringSet& trackedParameterNames,
                                                   const StringSet& trackedParameterPrefixes,
                                                   const StringSetMap& valueSensitiveTrackedParameters)
    : ignoredHosts(normalisedSet(ignoredHosts, normalisedHost)),
      trackedParameterNames(normalisedSet(trackedParameterNames, normalisedKey)),
      trackedParameterPrefixes(normalisedSet(trackedParameterPrefixes, normalisedKey)) {
    for (const auto& [key, values] : valueSensitiveTrackedParameters) {
        // Without `this->` the name would mean the const parameter. Indexing creates the set on
        // first use, so a key given with no values still gets an entry, and "Source" and "source "
        // fill the same set.
        auto& merged = this->valueSensitiveTrackedParameters[normalisedKey(key)];
        for (const auto& value : values) merged.insert(normalisedKey(value));
    }
}

const StringSet& LinkCleanerConfiguration::defaultTrackedParameterNames() {
    // Entries must be written trimmed and in lower case, since withDefaults() copies them without
    // normalising.
    static const StringSet names = {
        "_hsenc",
        "_hsmi",
        "__twitter_impression",
        "ascsubtag",
        "awc",
        "campaignid",
        "cjdata",
        "cjevent",
        "clickref",
        "clickref2",
        "creative",
        "dclid",
        "elq",
        "elqak",
        "elqaid",
        "elqat",
        "elqcampaignid",
        "elqtrackid",
        "epik",
        "fbclid",
        "fb_action_ids",
        "fb_action_types",
        "fb_ref",
        "fb_source",
        "feature",
        "gad_adgroupid",
        "gad_campaignid",
        "gad_keywordid",
        "gad_matchtype",
        "gad_source",
        "gbraid",
        "gclid",
        "gclsrc",
        "igsh",
        "igshid",
        "irclickid",
        "li_fat_id",
        "linkcode",
        "mc_cid",
        "mc_eid",
        "mibextid",
        "mkt_tok",
        "msclkid",
        "oly_anon_id",
        "oly_enc_id",
        "rb_clickid",
        "rdt_cid",
        "refid",
        "ref_src",
        "si",
        "srsltid",
        "spm",
        "sv1",
        "sv_affiliate_id",
        "sv_campaign_id",
        "sv_tax1",
        "sv_tax2",
        "sv_tax3",
        "sv_tax4",
        "tgclid",
        "ttclid",
        "twclid",
        "wbraid",
        "wickedid",
        "yclid",
    };
    return names;
}

const StringSet& LinkCleanerConfiguration::defaultTrackedParameterPrefixes() {
    // "amp;utm_" has its own entry because a name left over from "&amp;utm_source", split at "&",
    // does not begin with "utm_".
    static const StringSet prefixes = {
        "_utm_", "amp;utm_", "hsa_", "mtm_", "p.utm_", "piwik_", "pk_", "sa_utm_", "sc_", "tyutm_", "utm_", "vero_",
    };
    return prefixes;
}

const StringSetMap& LinkCleanerConfiguration::defaultValueSensitiveTrackedParameters() {
    static const StringSetMap parameters = {
        {"source",
         {"ad",          "affiliate", "affiliatewindow", "aw",     "awin",      "bing", "email",      "facebook",
          "fb",          "google",    "idealo",          "ig",     "instagram", "mail", "newsletter", "paid",
          "paid_social", "reddit",    "social",          "tiktok", "twitter",   "x"}},
        {"src", {"affiliate", "email", "newsletter", "social"}},
    };
    return parameters;
}

LinkCleanerConfiguration LinkCleanerConfiguration::withDefaults(const StringSet& ignoredHosts) {
    // The default tables are already normal; only the hosts need the initialiser's work.
    LinkCleanerConfiguration configuration(ignoredHosts, {}, {}, {});
    // Assigning to the members bypasses normalisation and copies the shared tables, so changing
    // the returned configuration leaves them untouched.
    configuration.trackedParameterNames = defaultTrackedParameterNames();
    configuration.trackedParameterPrefixes = defaultTrackedParameterPrefixes();
    configuration.valueSensitiveTrackedParameters = defaultValueSensitiveTrackedParameters();
    return configuration;
}

}  // namespace orvane
