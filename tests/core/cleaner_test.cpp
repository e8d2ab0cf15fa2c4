#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "OrvaneCore/LinkCleaner.h"

using namespace orvane;

namespace {

struct Case {
    const char* text;
    const char* cleaned;  // nullptr: unchanged
    std::vector<RemovedQueryItem> removed;
};

LinkCleaningResult cleanWithDefaults(std::string_view text, const StringSet& ignored = {}) {
    return LinkCleaner(LinkCleanerConfiguration::withDefaults(ignored)).clean(text);
}

// Cleaning writes the cleaner's working memory, so no form of clean() may be
// callable on a const cleaner: that is what threads share without a lock.
template <typename Cleaner>
concept CleansText = requires(Cleaner& cleaner, std::string_view text) {
    cleaner.clean(text);
};
template <typename Cleaner>
concept CleansHandedOverText = requires(Cleaner& cleaner, std::string text) {
    cleaner.clean(std::move(text));
};
template <typename Cleaner>
concept CleansLink = requires(Cleaner& cleaner, Url url) {
    cleaner.clean(url);
};

static_assert(CleansText<LinkCleaner> && CleansHandedOverText<LinkCleaner> && CleansLink<LinkCleaner>);
static_assert(!CleansText<const LinkCleaner>);
static_assert(!CleansHandedOverText<const LinkCleaner>);
static_assert(!CleansLink<const LinkCleaner>);

}  // namespace

class CleanText : public ::testing::TestWithParam<Case> {};

TEST_P(CleanText, RemovesTrackingParameters) {
    const Case& c = GetParam();
    const auto result = cleanWithDefaults(c.text);
    EXPECT_EQ(result.originalText, c.text);
    EXPECT_EQ(result.cleanedText, c.cleaned ? c.cleaned : c.text);
    EXPECT_EQ(result.removedItems, c.removed);
    EXPECT_EQ(result.didChange(), c.cleaned != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CleanText,
    ::testing::Values(
        Case{"see https://shop.example.org/item?id=5&utm_source=news&UTM_MEDIUM=email#reviews",
             "see https://shop.example.org/item?id=5#reviews",
             {{"utm_source", "news"}, {"UTM_MEDIUM", "email"}}},
        Case{"https://example.org/?fbclid=abc", "https://example.org/", {{"fbclid", "abc"}}},
        Case{"https://example.org/page?source=google&source=wikipedia&src=header",
             "https://example.org/page?source=wikipedia&src=header",
             {{"source", "google"}}},
        Case{"https://example.org/a?x=1&X=1&gclid=2", "https://example.org/a?x=1", {{"gclid", "2"}}},
        Case{"https://example.org/a?id=1&amp;utm_source=x", "https://example.org/a?id=1", {{"amp;utm_source", "x"}}},
        Case{"https://example.org/a?x=1&x=1", nullptr, {}}, Case{"no links here, just prose.", nullptr, {}},
        // Only trackers: the query goes with its "?", the fragment stays.
        Case{"https://example.org/p?utm_source=a&gclid=b#top",
             "https://example.org/p#top",
             {{"utm_source", "a"}, {"gclid", "b"}}},
        Case{"https://example.org/p?a=1&utm_campaign=x&b=2", "https://example.org/p?a=1&b=2", {{"utm_campaign", "x"}}},
        // Decoded before the test; the item keeps the decoded name in its case.
        Case{"https://example.org/p?UTM%5FSource=x&k=v", "https://example.org/p?k=v", {{"UTM_Source", "x"}}},
        Case{"https://example.org/p?utm_term=a%20b%2Bc", "https://example.org/p", {{"utm_term", "a b+c"}}},
        Case{"https://example.org/p?source=GOOGLE&x=1", "https://example.org/p?x=1", {{"source", "GOOGLE"}}},
        // Names and values are trimmed of white space before the test.
        Case{"https://example.org/p?%20UTM_Source%09=x&source=%20Google%20&k=v",
             "https://example.org/p?k=v",
             {{" UTM_Source\t", "x"}, {"source", " Google "}}},
        Case{"https://example.org/p?source&x=1", nullptr, {}},
        Case{"https://example.org/p?src=email&src=header", "https://example.org/p?src=header", {{"src", "email"}}},
        // The storefront rule applies to its hosts and their subdomains only.
        Case{"https://smile.amazon.co.uk/dp/B01?tag=aff-21&ref=sr_1&pd_rd_w=x&th=1",
             "https://smile.amazon.co.uk/dp/B01?th=1",
             {{"tag", "aff-21"}, {"ref", "sr_1"}, {"pd_rd_w", "x"}}},
        Case{"https://example.org/?tag=a&ref=b&camp=c&pf_rd_p=d", nullptr, {}},
        Case{"https://WWW.Amazon.DE./dp/1?tag=x", "https://WWW.Amazon.DE./dp/1", {{"tag", "x"}}},
        // Duplicates are dropped only from a link that loses a tracker.
        Case{"https://example.org/p?a=1&utm_source=x&A=1&a=2", "https://example.org/p?a=1&a=2", {{"utm_source", "x"}}},
        Case{"https://example.org/p?flag=&fbclid=1&flag", "https://example.org/p?flag=", {{"fbclid", "1"}}},
        Case{"https://example.org/p?x=1#utm_source=y", nullptr, {}},
        Case{"mailto:a@example.org?utm_source=x ftp://example.org/?utm_source=x", nullptr, {}},
        Case{"A https://a.example/?utm_source=1 B https://b.example/?k=v C https://c.example/?gclid=3&k=v",
             "A https://a.example/ B https://b.example/?k=v C https://c.example/?k=v",
             {{"utm_source", "1"}, {"gclid", "3"}}},
        Case{"https://example.org/?si=1 and https://example.org/?si=1",
             "https://example.org/ and https://example.org/",
             {{"si", "1"}, {"si", "1"}}},
        // Kept parameters keep their bytes: "+", escapes and their case.
        Case{"https://example.org/s?q=a+b%2fc&utm_medium=x&Z=%C3%A4",
             "https://example.org/s?q=a+b%2fc&Z=%C3%A4",
             {{"utm_medium", "x"}}},
        // A web address without a scheme comes back as an absolute link.
        Case{"go to www.example.org/?utm_source=x.", "go to http://www.example.org/.", {{"utm_source", "x"}}},
        Case{"(https://example.org/wiki/C_(lang)?fbclid=1)", "(https://example.org/wiki/C_(lang))", {{"fbclid", "1"}}},
        // Empty pieces carry no parameter; a value-less tracker has no value.
        Case{"https://example.org/?a=1&&fbclid&b", "https://example.org/?a=1&b", {{"fbclid", std::nullopt}}},
        Case{"https://example.org/?&a=1&utm_source=x&", "https://example.org/?a=1", {{"utm_source", "x"}}},
        // The first parameter kept after dropped ones takes the "?".
        Case{"https://example.org/?fbclid=1&a=1&A=1&b=2", "https://example.org/?a=1&b=2", {{"fbclid", "1"}}},
        // An escaped name repeats the same name written out.
        Case{"https://example.org/?caf%C3%A9=1&utm_source=x&Caf\u00e9=1",
             "https://example.org/?caf%C3%A9=1",
             {{"utm_source", "x"}}},
        // Names are lower-cased with the full Unicode mapping (KELVIN SIGN).
        Case{"https://example.org/?lin\u212Acode=1", "https://example.org/", {{"lin\u212Acode", "1"}}},
        Case{"https://example.org/?utm_source=x\xff tail \xfe",
             "https://example.org/\xff tail \xfe",
             {{"utm_source", "x"}}},
        Case{"https://user:pw@Example.org:8443/P?utm_source=x",
             "https://user:pw@Example.org:8443/P",
             {{"utm_source", "x"}}}));

TEST(CleanText, IgnoredHostsCoverSubdomainsOnADotBoundary) {
    const StringSet ignored{"Example.ORG."};
    EXPECT_FALSE(cleanWithDefaults("https://news.example.org/a?utm_source=x", ignored).didChange());
    EXPECT_FALSE(cleanWithDefaults("https://EXAMPLE.org./a?utm_source=x", ignored).didChange());
    EXPECT_TRUE(cleanWithDefaults("https://badexample.org/a?utm_source=x", ignored).didChange());
    // A www entry does not cover the bare domain.
    EXPECT_TRUE(cleanWithDefaults("https://example.com/a?utm_source=x", {"www.example.com"}).didChange());
    EXPECT_FALSE(cleanWithDefaults("https://www.example.com/a?utm_source=x", {"www.example.com"}).didChange());
    // An empty entry matches nothing.
    EXPECT_TRUE(cleanWithDefaults("https://example.com/a?utm_source=x", {" . "}).didChange());
}

TEST(CleanLink, LeavesEverythingButHttpAndHttpsAlone) {
    LinkCleaner cleaner(LinkCleanerConfiguration::withDefaults());
    for (const char* url :
         {"ftp://example.org/?utm_source=x", "mailto:x@example.org?utm_source=x", "file:///tmp/a?utm_source=x",
          "example.org/?utm_source=x", "http://exa mple.org/?utm_source=x", "http://example.org:80a/?utm_source=x"}) {
        const auto [cleaned, removed] = cleaner.clean(Url{url});
        EXPECT_EQ(cleaned, url);
        EXPECT_TRUE(removed.empty()) << url;
    }
    const auto [cleaned, removed] = cleaner.clean(Url{"HTTPS://example.org/?gclid=1"});
    EXPECT_EQ(cleaned, "HTTPS://example.org/");
    EXPECT_EQ(removed, (std::vector<RemovedQueryItem>{{"gclid", "1"}}));
}

TEST(SplitLink, FindsHostAndQuery) {
    struct Row {
        const char* url;
        const char* host;
        const char* query;  // nullptr: no query
    };
    for (const Row& row : std::initializer_list<Row>{
             {"https://example.org/a?b=1#c?d", "example.org", "b=1"},
             {"https://u:p@h.example:8080?x", "h.example", "x"},
             {"http://[::1]:8080/p?q#f", "::1", "q"},
             {"https://example.org/a#frag?x=1", "example.org", nullptr},
             {"https://example.org/?", "example.org", ""},
             {"mailto:a@b.org?subject=x", "", "subject=x"},
         }) {
        const auto parts = splitLink(row.url);
        ASSERT_TRUE(parts) << row.url;
        EXPECT_EQ(parts->host, row.host) << row.url;
        EXPECT_EQ(parts->hasQuery, row.query != nullptr) << row.url;
        if (row.query) {
            EXPECT_EQ(std::string_view(row.url).substr(parts->queryBegin, parts->queryEnd - parts->queryBegin),
                      row.query);
        }
    }
    for (const char* bad : {"", "://x", "1http://x", "http://[::1/", "http://h:x/"})
        EXPECT_FALSE(splitLink(bad)) << bad;
}

TEST(CleanText, ResultRecordsCompareMemberwise) {
    const LinkCleaningResult a{"x", "x", {}, {}};
    EXPECT_FALSE(a.didChange());
    EXPECT_EQ(a, (LinkCleaningResult{"x", "x", {}, {}}));
    EXPECT_NE((RemovedQueryItem{"a", std::nullopt}), (RemovedQueryItem{"a", ""}));
}

TEST(CleanText, AHandedOverTextCleansAsAViewedOne) {
    LinkCleaner cleaner(LinkCleanerConfiguration::withDefaults());
    for (const std::string text : {"x https://a.org/?utm_source=1&k=2 y", "no links", ""}) {
        std::string handedOver = text;
        EXPECT_EQ(cleaner.clean(std::move(handedOver)), cleaner.clean(std::string_view(text))) << text;
    }
}

TEST(CleanText, LongQueriesDropTheSameDuplicatesAsShortOnes) {
    // More than 16 kept parameters take the hashed path.
    std::string url = "https://example.org/?a=1&A=1&flag=&flag&%61=1&%C3%84=2&%C3%A4=2&b=X&b=x&utm_source=s";
    std::string expected = "https://example.org/?a=1&flag=&%C3%84=2&b=X&b=x";
    for (int i = 0; i < 16; ++i) {
        url += "&k" + std::to_string(i) + "=v";
        expected += "&k" + std::to_string(i) + "=v";
    }
    // "\u212A" is the Kelvin sign, whose lower case is "k".
    EXPECT_EQ(cleanWithDefaults(url + "&K3=v&k4=v&\u212A5=v").cleanedText, expected);
}

TEST(CleanText, LongQueriesStayLinear) {
    // 100 000 parameters, half of them trackers, some duplicated.
    std::string url = "https://example.org/?";
    std::string expected = "https://example.org/?";
    for (int i = 0; i < 100000; ++i) {
        if (i) url += '&';
        if (i % 2) {
            url += "utm_x=" + std::to_string(i);
        } else {
            const std::string kept = "k" + std::to_string(i % 5000) + "=1";
            url += kept;
            if (i < 5000) expected.append(i ? "&" : "").append(kept);
        }
    }
    const auto result = cleanWithDefaults(url);
    EXPECT_EQ(result.removedItems.size(), 50000u);
    EXPECT_TRUE(result.cleanedText == expected);  // too long to print
}

TEST(CleanText, CleaningTheCleanedTextAgainChangesNothing) {
    // Removals that move where the detector ends the link: a kept parameter
    // ending in "." becomes last, a bracket loses its partner.
    struct Row {
        const char* text;
        const char* cleaned;
    };
    for (const Row& row : std::initializer_list<Row>{
             {"https://example.com/?source=google.&utm_medium=cpc", "https://example.com/."},
             {"https://example.com/?utm_source=[x&a=]b.com/?utm_medium=y", "https://example.com/?a=]http://b.com/"},
             {"r.om?pk_[&elq]", "http://r.om]"},
             {"see https://x.com/?a=1&utm_source=2, https://y.com/?b=(1&fbclid=2) ok",
              "see https://x.com/?a=1, https://y.com/?b=(1 ok"},
             // The whole query goes and the link now ends at its host, before a character hosts may hold.
             {"www.x.com?utm_source=1_ and x.org:8080?gclid=2. ok", "http://www.x.com_ and http://x.org:8080. ok"},
             {"(see www.x.com/a?utm_source=1))", "(see http://www.x.com/a))"},
             // "http://" written right after a link's port makes that port and the scheme
             // glued words; the fragment's "r.mp" then starts a link of its own.
             {"x.com:99\u044f\u0431.\u0440\u0444/?utm_source=1#a&r.mp?pk_x[:",
              "x.com:99http://\u044f\u0431.\u0440\u0444/#a&http://r.mp:"},
         }) {
        const auto once = cleanWithDefaults(row.text);
        EXPECT_EQ(once.cleanedText, row.cleaned) << row.text;
        EXPECT_FALSE(cleanWithDefaults(once.cleanedText).didChange()) << row.text;
    }
}
