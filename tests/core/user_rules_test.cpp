/*
 * Tests the small language in which users name query parameters to remove, from single lines up to
 * cleaned texts. `parseUserRules` turns text into normalised rules plus a list of errors, and the
 * first two tables fix both outcomes line by line. The later cases put parsed rules into a
 * `LinkCleanerConfiguration` and run a `LinkCleaner` over texts, showing how host scope, prefixes,
 * ignored hosts and built-in rules act together. The rules have to be set in the configuration
 * before the cleaner is built from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/UserRules.h"

using namespace orvane;

namespace {

// A line that must parse, with its normal form. The rule is written as host, name and prefix flag:
// an empty host applies everywhere, and the flag stands for a trailing `*`, which is not kept in
// the name.
struct ValidLine {
    const char* line;
    UserRule rule;
};

struct InvalidLine {
    const char* line;
    UserRuleProblem problem;
};

LinkCleaner cleanerWith(const char* rules, const StringSet& ignored = {}) {
    auto configuration = LinkCleanerConfiguration::withDefaults(ignored);
    const auto parsed = parseUserRules(rules);
    // A mistyped rule has to fail here; otherwise cases that expect an unchanged text could pass
    // with no rule in force. The check is not fatal, because `ASSERT_` macros need a function that
    // returns void.
    EXPECT_TRUE(parsed.errors.empty()) << rules;
    configuration.userRules = parsed.rules;
    return LinkCleaner(std::move(configuration));
}

}  // namespace

class ValidRuleLine : public ::testing::TestWithParam<ValidLine> {};

TEST_P(ValidRuleLine, ParsesToOneNormalRuleThatFormatsBackToItself) {
    const auto& c = GetParam();
    const auto parsed = parseUserRules(c.line);
    EXPECT_EQ(parsed.errors, std::vector<UserRuleError>{});
    ASSERT_EQ(parsed.rules, UserRuleSet{c.rule});
    // Compares rules, not text: ` .Amazon.DE. :  Clever* ` need not come back as typed, but its
    // formatted form must parse to the same host `amazon.de`, name `clever` and prefix flag.
    EXPECT_EQ(parseUserRules(formatted(c.rule)).rules, UserRuleSet{c.rule});
}

INSTANTIATE_TEST_SUITE_P(Syntax, ValidRuleLine,
                         ::testing::Values(ValidLine{"sp_csd", {"", "sp_csd", false}},
                                           ValidLine{" \t SP_Csd \u00a0", {"", "sp_csd", false}},
                                           ValidLine{"clever*", {"", "clever", true}},
                                           ValidLine{"amazon.de: sp_csd", {"amazon.de", "sp_csd", false}},
                                           ValidLine{"amazon.de:sp_csd", {"amazon.de", "sp_csd", false}},
                                           ValidLine{" .Amazon.DE. :  Clever* ", {"amazon.de", "clever", true}},
                                           // Subdomains always count, so a leading "*." changes nothing.
                                           ValidLine{"*.amazon.de: tag", {"amazon.de", "tag", false}},
                                           ValidLine{"www.amazon.de: tag", {"www.amazon.de", "tag", false}},
                                           ValidLine{"sp_csd   # the shop's own tag", {"", "sp_csd", false}},
                                           ValidLine{"Bücher.DE: Größe", {"bücher.de", "größe", false}},
                                           ValidLine{"192.168.0.1: token", {"192.168.0.1", "token", false}},
                                           ValidLine{"filter[brand]", {"", "filter[brand]", false}},
                                           ValidLine{"a+b", {"", "a+b", false}},
                                           // Already built in: valid, and it removes nothing more.
                                           ValidLine{"utm_source", {"", "utm_source", false}}));

class InvalidRuleLine : public ::testing::TestWithParam<InvalidLine> {};

TEST_P(InvalidRuleLine, GivesItsReasonAndNoRule) {
    const auto& c = GetParam();
    const auto parsed = parseUserRules(c.line);
    EXPECT_TRUE(parsed.rules.empty());
    // The error carries a line number counted from 1 and the line as typed, not its normalised
    // form.
    EXPECT_EQ(parsed.errors, (std::vector<UserRuleError>{{1, c.line, c.problem}}));
    EXPECT_FALSE(describe(c.problem).empty());
}

// Similar lines can have different reasons. `a:b:c` is split at its first colon and fails for the
// colon left in the name, while `amazon.de:8080: tag` is reported as a port. `: sp_csd` has no
// host, but `*.: tag` has one that is empty once `*.` is gone, so it is invalid. A comment is cut
// off before the name is looked for. The literal with `\x01` is in two parts because the `c` of
// `csd` would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Syntax, InvalidRuleLine,
    ::testing::Values(
        InvalidLine{"*", UserRuleProblem::WildcardAlone}, InvalidLine{"amazon.de: *", UserRuleProblem::WildcardAlone},
        InvalidLine{"*clever", UserRuleProblem::WildcardInside}, InvalidLine{"cl*ver", UserRuleProblem::WildcardInside},
        InvalidLine{"clever**", UserRuleProblem::WildcardInside}, InvalidLine{"sp csd", UserRuleProblem::SpaceInName},
        InvalidLine{"sp_csd fbclid", UserRuleProblem::SpaceInName},
        InvalidLine{"sp\u3000csd", UserRuleProblem::SpaceInName},
        InvalidLine{"sp_csd=1", UserRuleProblem::CharacterInName}, InvalidLine{"a&b", UserRuleProblem::CharacterInName},
        InvalidLine{"utm%5Fx", UserRuleProblem::CharacterInName}, InvalidLine{"a/b", UserRuleProblem::CharacterInName},
        InvalidLine{"a?b", UserRuleProblem::CharacterInName}, InvalidLine{"a:b:c", UserRuleProblem::CharacterInName},
        InvalidLine{"amazon.de:", UserRuleProblem::NoName},
        InvalidLine{"amazon.de:  # a comment", UserRuleProblem::NoName},
        InvalidLine{": sp_csd", UserRuleProblem::NoHost},
        InvalidLine{"https://amazon.de: tag", UserRuleProblem::SchemeOrPath},
        InvalidLine{"amazon.de/dp: tag", UserRuleProblem::SchemeOrPath},
        InvalidLine{"amazon.de:8080: tag", UserRuleProblem::PortInHost},
        InvalidLine{"amazon..de: tag", UserRuleProblem::InvalidHost},
        InvalidLine{"ama zon.de: tag", UserRuleProblem::InvalidHost},
        InvalidLine{"*.: tag", UserRuleProblem::InvalidHost},
        InvalidLine{"*.\u00a0amazon.de: tag", UserRuleProblem::InvalidHost},
        InvalidLine{"ama\u2009zon.de: tag", UserRuleProblem::InvalidHost},
        InvalidLine{"sp\x01"
                    "csd",
                    UserRuleProblem::InvalidText},
        InvalidLine{"sp\xff", UserRuleProblem::InvalidText}));

TEST(UserRules, ATextKeepsEveryValidLineAndNamesEachInvalidOne) {
    const auto parsed =
        parseUserRules("sp_csd\r\n\n  # shops\rab*c\namazon.de: clever*\r\nSP_CSD\n amazon.de:8080: x\n");
    EXPECT_EQ(parsed.rules, (UserRuleSet{{"", "sp_csd", false}, {"amazon.de", "clever", true}}));
    EXPECT_EQ(parsed.errors, (std::vector<UserRuleError>{{4, "ab*c", UserRuleProblem::WildcardInside},
                                                         {7, " amazon.de:8080: x", UserRuleProblem::PortInHost}}));
    EXPECT_EQ(parseUserRules(""), ParsedUserRules{});
    EXPECT_EQ(parseUserRules("\n# nothing but a comment\n\n"), ParsedUserRules{});
}

TEST(UserRules, ConfigurationsDifferByTheirRulesAndTheUnwrapSwitch) {
    auto a = LinkCleanerConfiguration::withDefaults();
    auto b = a;
    b.userRules = parseUserRules("sp_csd").rules;
    EXPECT_NE(a, b);
    // Starts over from `a`, so that the rules set above cannot cause the next inequality.
    b = a;
    b.unwrapsRedirects = true;
    EXPECT_NE(a, b);
    EXPECT_FALSE(LinkCleanerConfiguration().unwrapsRedirects);
}

struct RuleCase {
    const char* rules;
    const char* text;
    const char* cleaned;  // nullptr: unchanged
    // In the order of the text, with names decoded but in their original case, such as `Größe` for
    // `Gr%C3%B6%C3%9Fe`. A parameter without `=` has `std::nullopt` as its value.
    std::vector<RemovedQueryItem> removed;
};

class CleanWithUserRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CleanWithUserRules, RemovesWhatTheRulesName) {
    const auto& c = GetParam();
    auto cleaner = cleanerWith(c.rules);
    const auto result = cleaner.clean(c.text);
    EXPECT_EQ(result.cleanedText, c.cleaned ? c.cleaned : c.text);
    EXPECT_EQ(result.removedItems, c.removed);
    EXPECT_TRUE(result.unwrappedLinks.empty());
}

// `clever*` takes `clever_a` and `CleverB`, but `clev` is shorter than the prefix and stays. For
// `example.org`, the host `news.Example.ORG.` matches despite its case and final dot and keeps its
// spelling in the text; `badexample.org` and the parent `org` do not match. In the last row `K=1`
// goes as a repeat of `k=1`, ignoring case, and is not listed as removed.
INSTANTIATE_TEST_SUITE_P(
    Rules, CleanWithUserRules,
    ::testing::Values(
        RuleCase{"sp_csd", "https://shop.example/p?id=1&SP_CSD=x", "https://shop.example/p?id=1", {{"SP_CSD", "x"}}},
        RuleCase{"sp_csd", "https://shop.example/p?sp_csdx=1&sp_cs=2", nullptr, {}},
        RuleCase{"clever*",
                 "https://a.example/?clever_a=1&CleverB&clev=3",
                 "https://a.example/?clev=3",
                 {{"clever_a", "1"}, {"CleverB", std::nullopt}}},
        // Decoded and lower-cased as the built-in names are, in any script.
        RuleCase{"größe", "https://a.example/?Gr%C3%B6%C3%9Fe=1&k=2", "https://a.example/?k=2", {{"Größe", "1"}}},
        RuleCase{"sp_csd", "https://a.example/?sp%5Fcsd=1", "https://a.example/", {{"sp_csd", "1"}}},
        // Host-scoped: the host and its subdomains, nothing else.
        RuleCase{"example.org: sh",
                 "https://example.org/a?sh=1 https://news.Example.ORG./b?sh=2&k=1",
                 "https://example.org/a https://news.Example.ORG./b?k=1",
                 {{"sh", "1"}, {"sh", "2"}}},
        RuleCase{"example.org: sh",
                 "https://badexample.org/a?sh=1 https://example.com/?sh=2 https://org/?sh=3",
                 nullptr,
                 {}},
        RuleCase{"news.example.org: sh", "https://example.org/a?sh=1", nullptr, {}},
        RuleCase{"example.org: ab*\nexample.com: cd",
                 "https://www.example.org/?abc=1&cd=2 https://example.com/?abc=1&cd=2",
                 "https://www.example.org/?cd=2 https://example.com/?abc=1",
                 {{"abc", "1"}, {"cd", "2"}}},
        // A rule the built-in tables hold changes nothing.
        RuleCase{"utm_source\nutm_*",
                 "https://a.example/?utm_source=1&x=2",
                 "https://a.example/?x=2",
                 {{"utm_source", "1"}}},
        // Repeats are dropped from a link that loses a user's parameter, as for built-in ones.
        RuleCase{"sp_csd", "https://a.example/?k=1&sp_csd=2&K=1", "https://a.example/?k=1", {{"sp_csd", "2"}}}));

TEST(UserRules, AnIgnoredHostStaysUntouched) {
    // Ignoring `example.org` covers its subdomain and wins over both rules, the general one and
    // the one scoped to that very host.
    auto cleaner = cleanerWith("sp_csd\nexample.org: sh", {"example.org"});
    EXPECT_FALSE(cleaner.clean("https://shop.example.org/?sp_csd=1&sh=2").didChange());
}

TEST(UserRules, ManyRulesOnManyHosts) {
    std::string rules;
    // Even numbers are scoped to their own host and odd ones apply everywhere; multiples of 3 are
    // prefixes. So 10 gives `host10.example: p10`, 11 gives `p11`, 12 gives `host12.example: p12*`
    // and 9 gives `p9*`.
    for (int i = 0; i < 100; ++i)
        rules += (i % 2 ? "" : "host" + std::to_string(i) + ".example: ") + "p" + std::to_string(i) +
                 (i % 3 ? "" : "*") + "\n";
    auto cleaner = cleanerWith(rules.c_str());
    // `p10` goes through the rule for the parent host, `p11` and `p13` through general rules. `p1`
    // is an exact name, so it does not catch `p12x`.
    EXPECT_EQ(cleaner.clean("https://a.host10.example/?p10=1&p11=2&p12x=3&p13=4&k=5").cleanedText,
              "https://a.host10.example/?p12x=3&k=5");  // p12x belongs to host12
    // p12* on host12, the p9* prefix everywhere, p50 on host50 only.
    EXPECT_EQ(cleaner.clean("https://host12.example/?p12x=3&p99=1&p50=2").cleanedText, "https://host12.example/?p50=2");
}
