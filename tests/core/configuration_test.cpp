#include <gtest/gtest.h>

#include "OrvaneCore/LinkCleaner.h"

using namespace orvane;

TEST(LinkCleanerConfiguration, InitialiserNormalisesEveryTable) {
    const LinkCleanerConfiguration configuration(
        {"  ..Shop.Example.ORG.\n", "shop.example.org", "WWW.Example.com", " \t ", "Bücher.DE"},
        {"  UTM_Custom  ", "Fbclid"}, {" Pk_ ", "p.utm_", "_utm_"}, {{"Source", {" Google ", "NEWS"}}});

    EXPECT_EQ(configuration.ignoredHosts, (StringSet{"shop.example.org", "www.example.com", "", "bücher.de"}));
    EXPECT_EQ(configuration.trackedParameterNames, (StringSet{"utm_custom", "fbclid"}));
    EXPECT_EQ(configuration.trackedParameterPrefixes, (StringSet{"pk_", "p.utm_", "_utm_"}));
    EXPECT_EQ(configuration.valueSensitiveTrackedParameters, (StringSetMap{{"source", {"google", "news"}}}));
}

TEST(LinkCleanerConfiguration, DirectWritesAreStoredUnchanged) {
    LinkCleanerConfiguration configuration({}, {}, {}, {});
    configuration.trackedParameterNames = {" UTM "};
    EXPECT_EQ(configuration.trackedParameterNames, StringSet{" UTM "});
}

TEST(LinkCleanerConfiguration, CollidingValueKeysAreMerged) {
    const LinkCleanerConfiguration configuration({}, {}, {}, {{"src", {"a"}}, {" SRC", {"b"}}});
    EXPECT_EQ(configuration.valueSensitiveTrackedParameters, (StringSetMap{{"src", {"a", "b"}}}));
}

TEST(LinkCleanerConfiguration, EqualityIgnoresInputOrder) {
    const LinkCleanerConfiguration a({"b.org", "a.org"}, {"y", "x"}, {"q_", "p_"}, {{"k", {"2", "1"}}, {"j", {"0"}}});
    const LinkCleanerConfiguration b({"A.org", "b.org"}, {"x", "Y"}, {"p_", "q_"}, {{"j", {"0"}}, {"k", {"1", "2"}}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, LinkCleanerConfiguration({"a.org"}, {"y", "x"}, {"q_", "p_"}, {{"k", {"2", "1"}}, {"j", {"0"}}}));
}

TEST(LinkCleanerConfiguration, DefaultTablesAreComplete) {
    EXPECT_EQ(LinkCleanerConfiguration::defaultTrackedParameterNames().size(), 65u);
    EXPECT_EQ(LinkCleanerConfiguration::defaultTrackedParameterPrefixes().size(), 12u);
    const auto& values = LinkCleanerConfiguration::defaultValueSensitiveTrackedParameters();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("source").size(), 22u);
    EXPECT_EQ(values.at("src"), (StringSet{"affiliate", "email", "newsletter", "social"}));
    // The defaults are already normal: normalising them changes nothing.
    const auto defaults = LinkCleanerConfiguration::withDefaults();
    EXPECT_EQ(defaults.trackedParameterNames, LinkCleanerConfiguration::defaultTrackedParameterNames());
    EXPECT_EQ(defaults.trackedParameterPrefixes, LinkCleanerConfiguration::defaultTrackedParameterPrefixes());
    EXPECT_EQ(defaults.valueSensitiveTrackedParameters, values);
}

TEST(LinkCleanerConfiguration, EmptyTablesRemoveOnlyWhatTheStorefrontRuleRemoves) {
    LinkCleaner cleaner(LinkCleanerConfiguration({}, {}, {}, {}));
    EXPECT_FALSE(cleaner.clean("https://example.org/?utm_source=x&fbclid=1").didChange());
    EXPECT_EQ(cleaner.clean("https://www.amazon.de/dp/1?tag=x&utm_source=y").cleanedText,
              "https://www.amazon.de/dp/1?utm_source=y");
}

TEST(TextHelpers, LowercaseTrimAndDecode) {
    EXPECT_EQ(lowercased("ÄBC Straße ΣΑΣ"), "äbc straße σασ");
    EXPECT_EQ(lowercased("\u212A"), "k");             // Kelvin sign
    EXPECT_EQ(lowercased("\u0130"), "i\u0307");       // dotted capital I
    EXPECT_EQ(lowercased("A\xff\xc3"), "a\xff\xc3");  // invalid bytes pass through
    EXPECT_EQ(trimmedWhitespace("\u00a0\u2028 x y\t\r\n\u3000"), "x y");
    EXPECT_EQ(trimmedWhitespace(" \xff "), "\xff");
    EXPECT_EQ(percentDecode("utm%5fsource%3D%zz%4"), "utm_source=%zz%4");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
}
