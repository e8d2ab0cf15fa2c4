/*
 * Checks how links that only forward to another address are resolved, first as single links and
 * then inside whole texts. Two small helpers build redirect links of a chosen depth, so results
 * can be compared with a target known in advance. The table for `redirectTarget` fixes which
 * hosts, paths and parameters count, and `unwrappedRedirect` is then tried on nested links. The
 * remaining cases run a `LinkCleaner` with unwrapping on and compare the text, the removed
 * parameters and the recorded links. They depend on an order: a redirect is resolved first, and
 * the rules then see the target's host.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/Redirects.h"

using namespace orvane;

namespace {

struct TargetCase {
    const char* link;
    const char* target;  // nullptr: not a redirect link that counts
};

// Unwrapping is off in the default configuration, so the tests that need it get their cleaner
// here. With the default arguments no user rules are added and no host is passed as ignored.
LinkCleaner unwrappingCleaner(const char* rules = "", const StringSet& ignored = {}) {
    auto configuration = LinkCleanerConfiguration::withDefaults(ignored);
    configuration.userRules = parseUserRules(rules).rules;
    configuration.unwrapsRedirects = true;
    return LinkCleaner(std::move(configuration));
}

// Percent-encodes a whole link so that it fits into one query value: `:` is 0x3A and becomes
// `%3A`, `&` becomes `%26`. `%` is escaped as well, so encoding an encoded link adds a layer,
// `%3A` turning into `%253A`, and one decoding takes off just one layer.
std::string encoded(std::string_view link) {
    // Indexed with four bits at a time; the `& 15` after the shift drops the sign bits that a
    // negative `char` brings along.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : link) {
        // The cast matters for bytes above 0x7F: where `char` is signed they are negative, and
        // `std::isalnum` is undefined for negative values other than EOF.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            out += c;
        else
            out.append(1, '%').append(1, hex[(c >> 4) & 15]).append(1, hex[c & 15]);
    }
    return out;
}

// `link` wrapped in Google's redirect `depth` times.
std::string wrapped(std::string link, int depth) {
    // Each round encodes the link built so far in full, so the inner `&sa=D` becomes `%26sa%3DD`
    // and stays part of the value instead of ending the outer `q`. A depth of 0 returns the link
    // unchanged.
    for (int i = 0; i < depth; ++i) link = "https://www.google.com/url?q=" + encoded(link) + "&sa=D";
    return link;
}

}  // namespace

class RedirectTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RedirectTarget, IsFoundOnlyForKnownRedirectorsAndWebLinks) {
    const auto& c = GetParam();
    const auto target = redirectTarget(c.link);
    if (c.target) {
        // Wrapping the expected text in an optional compares contents, not pointers, and lets a
        // missing target fail the check without being dereferenced.
        EXPECT_EQ(target, std::optional<std::string>(c.target));
    } else {
        EXPECT_EQ(target, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Redirectors, RedirectTarget,
    ::testing::Values(
        // Each entry of the table.
        TargetCase{"https://www.google.com/url?q=https%3A%2F%2Fa.example%2Fp%3Fx%3D1&sa=D", "https://a.example/p?x=1"},
        TargetCase{"https://www.google.co.uk/url?sa=t&q=&url=https://a.example/", "https://a.example/"},
        TargetCase{"http://google.de/url?url=http%3A%2F%2Fa.example", "http://a.example"},
        TargetCase{"https://www.google.com.au/url?q=https://a.example/", "https://a.example/"},
        TargetCase{"https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fa.example%2F&data=05%7C01",
                   "https://a.example/"},
        TargetCase{"https://l.facebook.com/l.php?u=https%3A%2F%2Fa.example%2F&h=AT0", "https://a.example/"},
        TargetCase{"https://lm.facebook.com/l.php?u=https%3A%2F%2Fa.example%2F", "https://a.example/"},
        TargetCase{"https://l.instagram.com/?u=https%3A%2F%2Fa.example%2F&e=AT0", "https://a.example/"},
        TargetCase{"https://www.youtube.com/redirect?event=video&q=https%3A%2F%2Fa.example%2F", "https://a.example/"},
        TargetCase{"https://out.reddit.com/t3_abc?url=https%3A%2F%2Fa.example%2F&token=x", "https://a.example/"},
        TargetCase{"https://duckduckgo.com/l/?uddg=https%3A%2F%2Fa.example%2F&rut=1", "https://a.example/"},
        TargetCase{"https://steamcommunity.com/linkfilter/?url=https://a.example/", "https://a.example/"},
        TargetCase{"https://steamcommunity.com/linkfilter/?u=https://a.example/", "https://a.example/"},
        TargetCase{"https://slack-redir.net/link?url=https%3A%2F%2Fa.example%2F", "https://a.example/"},
        // Host and scheme in any case; a fragment of the target, escaped, is kept.
        TargetCase{"HTTPS://WWW.Google.COM/url?Q=https%3A%2F%2Fa.example%2F%23top", "https://a.example/#top"},
        // The first target parameter that holds a web link counts.
        TargetCase{"https://www.google.com/url?q=javascript:x&url=https://a.example/", "https://a.example/"},
        // Targets that do not count.
        TargetCase{"https://www.google.com/url?q=/search%3Fq%3Dx", nullptr},
        TargetCase{"https://www.google.com/url?q=javascript%3Aalert(1)", nullptr},
        TargetCase{"https://www.google.com/url?q=ftp%3A%2F%2Fa.example%2F", nullptr},
        TargetCase{"https://www.google.com/url?q=", nullptr}, TargetCase{"https://www.google.com/url?q", nullptr},
        TargetCase{"https://www.google.com/url?q=https%253A%252F%252Fa.example", nullptr},  // encoded twice
        TargetCase{"https://www.google.com/url?q=https:a.example", nullptr},
        TargetCase{"https://www.google.com/url?q=https%3A%2F%2F%2Fpath", nullptr},
        TargetCase{"https://www.google.com/url?q=https://a.example/%20x", nullptr},
        TargetCase{"https://www.google.com/url?q=https://a.example/%0Ax", nullptr},
        TargetCase{"https://www.google.com/url?q=https://a.example/%22%3E", nullptr},
        TargetCase{"https://www.google.com/url?q=https://a.example/%FF", nullptr},
        // Other hosts and paths are no redirectors.
        TargetCase{"https://www.google.com/search?q=https://a.example/", nullptr},
        TargetCase{"https://evilgoogle.com/url?q=https://a.example/", nullptr},
        TargetCase{"https://google.evil.example/url?q=https://a.example/", nullptr},
        TargetCase{"https://l.facebook.com.evil.example/l.php?u=https://a.example/", nullptr},
        TargetCase{"https://www.facebook.com/l.php?u=https://a.example/", nullptr},
        TargetCase{"https://safelinks.protection.outlook.com.evil.example/?url=https://a.example/", nullptr},
        TargetCase{"https://www.youtube.com/watch?q=https://a.example/", nullptr},
        TargetCase{"https://steamcommunity.com/profiles/?url=https://a.example/", nullptr},
        TargetCase{"ftp://www.google.com/url?q=https://a.example/", nullptr},
        TargetCase{"https://www.google.com/url#q=https://a.example/", nullptr}));

TEST(Redirects, NestedOnesAreUnwrappedUpToALimitAndDeeperOnesNotAtAll) {
    const std::string target = "https://a.example/p?id=1";
    // Runs from one wrapping to the limit itself, which still counts. The cast makes both sides of
    // the comparison `int`.
    for (int depth = 1; depth <= static_cast<int>(kMaxNestedRedirects); ++depth)
        EXPECT_EQ(unwrappedRedirect(wrapped(target, depth)), target) << depth;
    // One layer past the limit gives no result at all, not the link reached so far.
    EXPECT_EQ(unwrappedRedirect(wrapped(target, kMaxNestedRedirects + 1)), std::nullopt);
    // A plain link gives nothing instead of itself. An empty result therefore has two meanings:
    // not a redirect, or nested too deeply.
    EXPECT_EQ(unwrappedRedirect(target), std::nullopt);
    // Safe Links around a Google redirect, as mail often holds.
    EXPECT_EQ(unwrappedRedirect("https://nam12.safelinks.protection.outlook.com/?url=" + encoded(wrapped(target, 1)) +
                                "&data=1"),
              target);
}

struct UnwrapCase {
    // In the syntax of `parseUserRules`, one rule per line; empty for the built-in rules alone.
    const char* rules;
    const char* text;
    const char* cleaned;
    // Parameters removed by rules, from targets and ordinary links alike. Those of the redirect
    // link itself, such as `h=AT0`, vanish with it and are not listed.
    std::vector<RemovedQueryItem> removed;
    std::vector<UnwrappedLink> unwrapped;
};

class CleanWithUnwrapping : public ::testing::TestWithParam<UnwrapCase> {};

TEST_P(CleanWithUnwrapping, ReplacesARedirectLinkByItsCleanTarget) {
    const auto& c = GetParam();
    auto cleaner = unwrappingCleaner(c.rules);
    const auto result = cleaner.clean(c.text);
    EXPECT_EQ(result.cleanedText, c.cleaned);
    EXPECT_EQ(result.removedItems, c.removed);
    EXPECT_EQ(result.unwrappedLinks, c.unwrapped);
    // Cleaning has to be stable: a second pass over the result must leave the text as it is.
    EXPECT_EQ(cleaner.clean(result.cleanedText).cleanedText, result.cleanedText);

    // Off by default: the same text comes back as the built-in rules alone clean it.
    auto configuration = LinkCleanerConfiguration::withDefaults();
    // The user's rules stay on here, which leaves the switch as the single difference from the
    // cleaner above.
    configuration.userRules = parseUserRules(c.rules).rules;
    const auto off = LinkCleaner(configuration).clean(c.text);
    EXPECT_TRUE(off.unwrappedLinks.empty());
    // Looks for the redirector's host, not the whole link, because rules still work with the
    // switch off: `url` can strip the parameter holding the target while the host stays. Each
    // `link` in the table has to be one that `splitLink` can split, as its result is dereferenced.
    for (const auto& link : c.unwrapped)
        EXPECT_NE(off.cleanedText.find(splitLink(link.link)->host), std::string::npos) << off.cleanedText;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CleanWithUnwrapping,
    ::testing::Values(
        UnwrapCase{"",
                   "see https://l.facebook.com/l.php?u=https%3A%2F%2Fa.example%2Fp%3Fid%3D1%26fbclid%3D2&h=AT0 ok",
                   "see https://a.example/p?id=1 ok",
                   {{"fbclid", "2"}},
                   {{"https://l.facebook.com/l.php?u=https%3A%2F%2Fa.example%2Fp%3Fid%3D1%26fbclid%3D2&h=AT0",
                     "https://a.example/p?id=1&fbclid=2"}}},
        // A target without trackers: the link changed, nothing was removed.
        UnwrapCase{"",
                   "https://out.reddit.com/t3_x?url=https%3A%2F%2Fa.example%2F&token=1",
                   "https://a.example/",
                   {},
                   {{"https://out.reddit.com/t3_x?url=https%3A%2F%2Fa.example%2F&token=1", "https://a.example/"}}},
        // With the user's rules: a shop's own tag on the target's host.
        UnwrapCase{"shop.example: sp_csd",
                   "https://eur01.safelinks.protection.outlook.com/"
                   "?url=https%3A%2F%2Fwww.shop.example%2Fdp%3Fsp_csd%3D9%26k%3D1&data=1",
                   "https://www.shop.example/dp?k=1",
                   {{"sp_csd", "9"}},
                   {{"https://eur01.safelinks.protection.outlook.com/"
                     "?url=https%3A%2F%2Fwww.shop.example%2Fdp%3Fsp_csd%3D9%26k%3D1&data=1",
                     "https://www.shop.example/dp?sp_csd=9&k=1"}}},
        // Only the redirect link is unwrapped; the other link just loses its tracker.
        UnwrapCase{"",
                   "a https://x.example/?utm_source=1 b www.google.com/url?q=https://a.example/ c",
                   "a https://x.example/ b https://a.example/ c",
                   {{"utm_source", "1"}},
                   {{"http://www.google.com/url?q=https://a.example/", "https://a.example/"}}},
        // A user rule naming the target parameter does not stop unwrapping.
        UnwrapCase{"url",
                   "(https://out.reddit.com/?url=https://a.example/wiki/C_(x))",
                   "(https://a.example/wiki/C_(x))",
                   {},
                   {{"https://out.reddit.com/?url=https://a.example/wiki/C_(x)", "https://a.example/wiki/C_(x)"}}}));

TEST(CleanWithUnwrapping, IgnoredHostsApplyToTheRedirectorAndToTheTarget) {
    const char* link = "https://www.google.com/url?q=https://a.example/?utm_source%3D1";
    auto ignoresGoogle = unwrappingCleaner("", {"google.com"});
    EXPECT_FALSE(ignoresGoogle.clean(link).didChange());
    // Ignoring the target's host does not stop the unwrapping; it only keeps the rules off the
    // result, so `utm_source=1` survives.
    auto ignoresTarget = unwrappingCleaner("", {"a.example"});
    const auto result = ignoresTarget.clean(link);
    EXPECT_EQ(result.cleanedText, "https://a.example/?utm_source=1");
    EXPECT_TRUE(result.removedItems.empty());
    EXPECT_EQ(result.unwrappedLinks.size(), 1u);
}

TEST(CleanWithUnwrapping, ALinkCleansToItsTarget) {
    // The same cleaner serves both calls below, so a link still recorded from the first would show
    // up in the second result.
    auto cleaner = unwrappingCleaner();
    // For a single `Url` the result is just the link and the removed parameters, without a list of
    // unwrapped links.
    const auto [link, removed] =
        cleaner.clean(Url{"https://duckduckgo.com/l/?uddg=https%3A%2F%2Fa.example%2F%3Fgclid%3D1"});
    EXPECT_EQ(link, "https://a.example/");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(removed, (std::vector<RemovedQueryItem>{{"gclid", "1"}}));
    // The next text starts with nothing unwrapped.
    EXPECT_TRUE(cleaner.clean("https://a.example/?gclid=1").unwrappedLinks.empty());
}

TEST(CleanWithUnwrapping, NestedRedirectsInAText) {
    auto cleaner = unwrappingCleaner();
    const std::string target = "https://a.example/p?id=1&utm_source=x";
    const auto twice = cleaner.clean(wrapped(target, 2));
    EXPECT_EQ(twice.cleanedText, "https://a.example/p?id=1");
    // Both layers share one record, whose target is the innermost link. The assertion ends the
    // test before the element is read if there is none.
    ASSERT_EQ(twice.unwrappedLinks.size(), 1u);
    EXPECT_EQ(twice.unwrappedLinks[0].target, target);
    // Too deep: left as it is, and so again on the next clean.
    const std::string deep = wrapped(target, kMaxNestedRedirects + 1);
    // `utm_source=x` is still encoded inside the outer `q` value, so it is no parameter of the
    // outer link and is not removed.
    EXPECT_FALSE(cleaner.clean(deep).didChange());
}
