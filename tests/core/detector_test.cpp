#include <gtest/gtest.h>

#include <memory>

#include "OrvaneCore/LinkDetector.h"

using namespace orvane;

namespace {

struct Found {
    std::string source;  // the bytes of the match
    std::string url;
    friend bool operator==(const Found&, const Found&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Found& f) { return out << f.source << " -> " << f.url; }
};

std::vector<Found> find(std::string_view text) {
    std::vector<Found> found;
    for (const auto& match : LinkDetector().matches(text))
        found.push_back({std::string(text.substr(match.offset, match.length)), match.url});
    return found;
}

struct Case {
    const char* text;
    std::vector<Found> expected;
};

}  // namespace

class Detect : public ::testing::TestWithParam<Case> {};

TEST_P(Detect, FindsLinks) { EXPECT_EQ(find(GetParam().text), GetParam().expected) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Schemes, Detect,
    ::testing::Values(
        Case{"My http://example.com site", {{"http://example.com", "http://example.com"}}},
        Case{"HTTPS://Example.COM:8080/a?b=c#d.",
             {{"HTTPS://Example.COM:8080/a?b=c#d", "HTTPS://Example.COM:8080/a?b=c#d"}}},
        Case{"http://user:pass@example.com:8080",
             {{"http://user:pass@example.com:8080", "http://user:pass@example.com:8080"}}},
        Case{"ftp://files.example.com/x and ssh://host",
             {{"ftp://files.example.com/x", "ftp://files.example.com/x"}, {"ssh://host", "ssh://host"}}},
        Case{"file:///etc/hosts", {{"file:///etc/hosts", "file:///etc/hosts"}}},
        Case{"https://www.tiktok.com/@user/video/1",
             {{"https://www.tiktok.com/@user/video/1", "https://www.tiktok.com/@user/video/1"}}},
        Case{"see https://en.wikipedia.org/wiki/C_(programming_language).",
             {{"https://en.wikipedia.org/wiki/C_(programming_language)",
               "https://en.wikipedia.org/wiki/C_(programming_language)"}}},
        Case{"(see https://example.com/a), then", {{"https://example.com/a", "https://example.com/a"}}},
        Case{"[text](https://example.com/a?b=1)[more](http://x.org)",
             {{"https://example.com/a?b=1", "https://example.com/a?b=1"}, {"http://x.org", "http://x.org"}}},
        Case{"Done: http://example.com/ok!?;:,'*_~ next", {{"http://example.com/ok", "http://example.com/ok"}}},
        Case{"<http://example.com/x>\"http://b.example\"`http://c.example`",
             {{"http://example.com/x", "http://example.com/x"},
              {"http://b.example", "http://b.example"},
              {"http://c.example", "http://c.example"}}},
        Case{"http://example.com/a&amp; b", {{"http://example.com/a", "http://example.com/a"}}},
        Case{"link:https://example.com/p", {{"https://example.com/p", "https://example.com/p"}}},
        Case{"randomtexthttps://example.com/p", {{"https://example.com/p", "https://example.com/p"}}},
        Case{"http://example.com/日本語/straße。次",
             {{"http://example.com/日本語/straße", "http://example.com/日本語/straße"}}},
        Case{"“https://example.com/q”，ok", {{"https://example.com/q", "https://example.com/q"}}},
        Case{"http:// http://. http://#x http://.example.com _http://example.com see ftp://.www.example.com.", {}},
        Case{"mailto:someone@example.com?subject=Hi, and mailto:nobody",
             {{"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"}}}));

INSTANTIATE_TEST_SUITE_P(
    WithoutScheme, Detect,
    ::testing::Values(
        Case{"www.commonmark.org/help.", {{"www.commonmark.org/help", "http://www.commonmark.org/help"}}},
        Case{"Visit example.com, or EXAMPLE.co.uk:8080/p?q=1#f!",
             {{"example.com", "http://example.com"},
              {"EXAMPLE.co.uk:8080/p?q=1#f", "http://EXAMPLE.co.uk:8080/p?q=1#f"}}},
        Case{"tiktok.com/@user/video/1", {{"tiktok.com/@user/video/1", "http://tiktok.com/@user/video/1"}}},
        Case{"bücher.de and xn--bcher-kva.de",
             {{"bücher.de", "http://bücher.de"}, {"xn--bcher-kva.de", "http://xn--bcher-kva.de"}}},
        Case{"访问example.com/p?gclid=1。谢谢", {{"example.com/p?gclid=1", "http://example.com/p?gclid=1"}}},
        Case{"Wait... example.com... ok", {{"example.com", "http://example.com"}}},
        Case{"router at 192.168.1.1:8080/admin or 10.0.0.1/x",
             {{"192.168.1.1:8080/admin", "http://192.168.1.1:8080/admin"}, {"10.0.0.1/x", "http://10.0.0.1/x"}}},
        // Prose, versions, file names, abbreviations and near misses.
        Case{"v1.2.3, 1.2.3.4, notes.txt, e.g. i.e. node.js and foo.coma or example.invalid", {}},
        Case{"/path/to/file.pl path:to:file.pm _example.com example.com_x google.com:500000 foo.123", {}},
        Case{"a..b.com -example.com", {}}));

// A full stop before a space or punctuation closes its run at once; one before
// a letter or "@" may still be inside a host or an address.
INSTANTIATE_TEST_SUITE_P(FullStops, Detect,
                         ::testing::Values(Case{"Read example.com. Then www.example.org.\nDone, see it. Or bar.net.",
                                                {{"example.com", "http://example.com"},
                                                 {"www.example.org", "http://www.example.org"},
                                                 {"bar.net", "http://bar.net"}}},
                                           Case{"It ends.example.com here; stop.\tGo. (x.) [y.] \"z.\". end.",
                                                {{"ends.example.com", "http://ends.example.com"}}},
                                           Case{"Mail me.john@example.com. or x.@example.com",
                                                {{"me.john@example.com", "mailto:me.john@example.com"}}}));

INSTANTIATE_TEST_SUITE_P(
    Addresses, Detect,
    ::testing::Values(Case{"mail john.doe+tag@example.com.",
                           {{"john.doe+tag@example.com", "mailto:john.doe+tag@example.com"}}},
                      Case{"a.b-c_d@a.b a.b-c_d@a.b- hello@mail+xyz.example", {{"a.b-c_d@a.b", "mailto:a.b-c_d@a.b"}}},
                      // The domain of an address is never a link of its own.
                      Case{"@example.com foo@bar n@. @a.b.c@.", {}},
                      Case{"git@github.com:org/repo.git", {{"git@github.com", "mailto:git@github.com"}}}));

// A "mailto:" whose body holds no address rejects the ones inside that body
// without reading it again; one after a bracket that ends the body starts afresh.
INSTANTIATE_TEST_SUITE_P(
    RepeatedMailto, Detect,
    ::testing::Values(Case{"mailto:mailto:mailto:x@example.com",
                           {{"mailto:mailto:mailto:x@example.com", "mailto:mailto:mailto:x@example.com"}}},
                      Case{"mailto:mailto:mailto:x@ mailto:mailto:", {}},
                      Case{"mailto:x)mailto:y@example.com", {{"mailto:y@example.com", "mailto:y@example.com"}}},
                      Case{"mailto:x]mailto:y@example.com).", {{"mailto:y@example.com", "mailto:y@example.com"}}},
                      Case{"mailto:a(b)mailto:c@example.com",
                           {{"mailto:a(b)mailto:c@example.com", "mailto:a(b)mailto:c@example.com"}}},
                      Case{"mailto:x@...mailto:y@example.com",
                           {{"mailto:x@...mailto:y@example.com", "mailto:x@...mailto:y@example.com"}}},
                      Case{"mailto:@mailto:@mailto:a@example.com", {{"mailto:a@example.com", "mailto:a@example.com"}}},
                      Case{"mailto:x@&amp;mailto:y@example.com",
                           {{"mailto:x@&amp;mailto:y@example.com", "mailto:x@&amp;mailto:y@example.com"}}}));

// Top-level domains of every length and case, labels just too long or with a
// byte no domain has, "www." and IPv4 addresses beside dotted words.
INSTANTIATE_TEST_SUITE_P(
    LastLabels, Detect,
    ::testing::Values(
        Case{"see x.amsterdam, x.AMSTERDAM and x.xn--vermgensberatung-pwb or notes.TXT",
             {{"x.amsterdam", "http://x.amsterdam"},
              {"x.AMSTERDAM", "http://x.AMSTERDAM"},
              {"x.xn--vermgensberatung-pwb", "http://x.xn--vermgensberatung-pwb"}}},
        Case{"ends with example.museum", {{"example.museum", "http://example.museum"}}},
        Case{"e.g. a.b.travelersinsurance a.b.travelersinsurancex host.c_m host.co_",
             {{"a.b.travelersinsurance", "http://a.b.travelersinsurance"}}},
        Case{"Www.example.test WWW.example.test é.www.example.test ..www.example.test x.www.example.test",
             {{"Www.example.test", "http://Www.example.test"},
              {"WWW.example.test", "http://WWW.example.test"},
              {"www.example.test", "http://www.example.test"}}},
        Case{"1.2.3.4:80 1.2.3.4/ 1.2.3.4 v1.2.3:80 a.1.2:8",
             {{"1.2.3.4:80", "http://1.2.3.4:80"}, {"1.2.3.4/", "http://1.2.3.4/"}}},
        Case{"bücher.рф mail.РФ x.рф. example.com%20 example.com+x example.c%6fm",
             {{"bücher.рф", "http://bücher.рф"}, {"mail.РФ", "http://mail.РФ"}, {"x.рф", "http://x.рф"}}}));

TEST(Detect, OffsetsAreBytesAndMatchesDoNotOverlap) {
    const std::string text = "ä https://a.example/x ö www.b.example ü c@d.example";
    const auto matches = LinkDetector().matches(text);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].offset, 3u);
    EXPECT_EQ(matches[0].length, 19u);
    std::size_t previousEnd = 0;
    for (const auto& m : matches) {
        EXPECT_GE(m.offset, previousEnd);
        previousEnd = m.offset + m.length;
    }
}

TEST(Detect, AdversarialRunsFinishAndFindWhatIsThere) {
    // Long runs that would make a naive detector quadratic.
    for (const std::string& filler :
         {std::string(200000, '.'), std::string(200000, '('), std::string(200000, '@'), std::string(200000, ':')}) {
        EXPECT_TRUE(find(filler).empty());
        EXPECT_EQ(find(filler + " https://example.com/").size(), 1u);
    }
    std::string dots;
    for (int i = 0; i < 50000; ++i) dots += "a.";
    EXPECT_TRUE(find(dots).empty());
    std::string www;
    for (int i = 0; i < 50000; ++i) www += "www.";
    EXPECT_TRUE(find(www).empty());  // far longer than any host name
    // Each "mailto:" of a run used to read the rest of the run again.
    for (const std::string_view unit : {"mailto:", "mailto:é", "=mailto:)", "mailto:@"}) {
        std::string run;
        while (run.size() < 300000) run += unit;
        EXPECT_TRUE(find(run).empty()) << unit;
        EXPECT_EQ(find(run + " https://example.com/").size(), 1u) << unit;
    }
}

TEST(Detect, ReadsNothingPastTheEndOfTheText) {
    // The text ends where its buffer ends (no terminating zero), so a read
    // past it is caught by the sanitized build. Endings the wide reads of the
    // scan meet: runs of dots, dotted words and labels close to the end.
    std::vector<std::string> endings = {"..",   "a ......",  "x.www",       "www.",    "mailto:", "a@b.", "example.co",
                                        "e.g.", "notes.txt", "x.amsterdam", "1.2.3.4", "é.",      "a.é"};
    std::vector<std::string> texts;
    for (const auto& ending : endings)
        for (std::size_t pad = 0; pad < 24; ++pad) texts.push_back(std::string(pad, ' ') + "see " + ending);
    for (const auto& text : texts) {
        const auto buffer = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), buffer.get());
        const std::string_view exact(buffer.get(), text.size());
        EXPECT_EQ(LinkDetector().matches(exact), LinkDetector().matches(text)) << text;
    }
}

TEST(TopLevelDomains, CompiledListKnowsRealOnes) {
    for (const char* tld :
         {"com", "DE", "co", "museum", "xn--p1ai", "рф", "РФ", "Travelersinsurance", "xn--vermgensberatung-pwb"})
        EXPECT_TRUE(isTopLevelDomain(tld)) << tld;
    for (const char* not_tld : {"", "txt", "invalid", "js", "coma", "123", "c", "co_", "c-m", "travelersinsurancex",
                                "xn--vermgensberatung-pwbx"})
        EXPECT_FALSE(isTopLevelDomain(not_tld)) << not_tld;
    EXPECT_FALSE(isTopLevelDomain(std::string_view("com\0", 4)));
    EXPECT_FALSE(isTopLevelDomain(std::string(64, 'a')));
}
