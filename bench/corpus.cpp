#include "corpus.h"

#include <array>
#include <stdexcept>

namespace orvane::bench {

// The state only advances by a fixed odd step, wrapping modulo 2^64, so it visits every 64-bit
// value before it repeats. The shifts and multiplications work on a copy, and each can be undone,
// so two different states never give the same result. Unsigned arithmetic keeps the sequence the
// same on every platform.
std::uint64_t Prng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace {

// Each kind of random corpus has its own seed, so the kinds do not share a sequence. Changing a
// seed replaces the whole text, and timings taken before and after no longer compare.
constexpr std::uint64_t kProseSeed = 0x6F7276616E650001ULL;
constexpr std::uint64_t kLinkDenseSeed = 0x6F7276616E650002ULL;
constexpr std::uint64_t kParametersSeed = 0x6F7276616E650003ULL;
constexpr std::uint64_t kDottedSeed = 0x6F7276616E650004ULL;

constexpr std::array<std::string_view, 128> kWords = {
    "the",      "of",         "and",       "to",        "in",       "a",        "is",         "that",      "for",
    "it",       "as",         "was",       "with",      "be",       "by",       "on",         "not",       "he",
    "this",     "are",        "or",        "his",       "from",     "at",       "which",      "but",       "have",
    "an",       "had",        "they",      "you",       "were",     "their",    "one",        "all",       "we",
    "can",      "her",        "has",       "there",     "been",     "if",       "more",       "when",      "will",
    "would",    "who",        "so",        "people",    "time",     "year",     "way",        "day",       "thing",
    "world",    "life",       "hand",      "part",      "child",    "woman",    "place",      "week",      "case",
    "point",    "government", "company",   "number",    "group",    "problem",  "fact",       "morning",   "evening",
    "garden",   "kitchen",    "library",   "mountain",  "river",    "window",   "letter",     "question",  "remember",
    "consider", "appear",     "continue",  "provide",   "include",  "believe",  "suggest",    "different", "important",
    "possible", "particular", "available", "certainly", "probably", "recently", "quickly",    "together",  "although",
    "however",  "therefore",  "meanwhile", "article",   "review",   "discount", "newsletter", "offer",     "recipe",
    "holiday",  "weather",    "station",   "market",    "café",     "naïve",    "über",       "résumé",    "—",
    "déjà",     "jalapeño",   "façade",    "because",   "through",  "between",  "without",    "against",   "during",
    "before",   "after",
};

constexpr std::array<std::string_view, 8> kWwwHosts = {
    "www.example-news.com",  "www.example-store.de",   "www.example-recipes.fr", "www.example-travel.it",
    "www.example-video.com", "www.example-papers.org", "www.amazon.de",          "www.amazon.com",
};
constexpr std::array<std::string_view, 8> kOtherHosts = {
    "blog.example.org",     "shop.example.net",   "news.example.co.uk", "docs.example.io",
    "m.example-social.com", "smile.amazon.co.uk", "events.example.es",  "forum.example.com",
};

constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kHex = "0123456789abcdef";

// Takes one draw per character. The alphabet must not be empty, since the index is drawn below its
// size.
void appendRandom(std::string& out, Prng& prng, std::string_view alphabet, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out += alphabet[prng.below(alphabet.size())];
}

// The first digit is drawn from 1 to 9, so the number has exactly the requested length and no
// leading zero. The count must be at least 1: with 0, the unsigned subtraction would wrap to a
// huge length.
void appendNumber(std::string& out, Prng& prng, std::size_t digits) {
    out += static_cast<char>('1' + prng.below(9));
    appendRandom(out, prng, "0123456789", digits - 1);
}

bool isAmazon(std::string_view host) { return host.find("amazon.") != std::string_view::npos; }

void appendPath(std::string& out, Prng& prng, std::string_view host) {
    if (isAmazon(host)) {
        out += prng.percent(50) ? "/dp/B0" : "/gp/product/B0";
        appendRandom(out, prng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 8);
        return;
    }
    const std::size_t segments = 1 + prng.below(4);
    for (std::size_t i = 0; i < segments; ++i) {
        out += '/';
        switch (prng.below(4)) {
            case 0:
                appendNumber(out, prng, 4);
                break;
            case 1:
                out += kWords[prng.below(64)];
                break;
            default: {
                const std::size_t words = 2 + prng.below(4);
                for (std::size_t w = 0; w < words; ++w) {
                    if (w) out += '-';
                    out += kWords[prng.below(104)];  // ASCII words only in a path
                }
            }
        }
    }
    if (prng.percent(15)) out += ".html";
}

// Parameters that are never tracking parameters on the hosts used here.
void appendKeptParameter(std::string& out, Prng& prng) {
    switch (prng.below(10)) {
        case 0:
            out += "id=";
            appendNumber(out, prng, 5);
            break;
        case 1:
            out += "page=";
            out += std::to_string(1 + prng.below(20));
            break;
        case 2:
            out += "q=";
            out += kWords[prng.below(104)];
            out += '+';
            out += kWords[prng.below(104)];
            break;
        case 3:
            out += prng.percent(50) ? "lang=en" : "lang=de";
            break;
        case 4:
            out += "v=";
            appendRandom(out, prng, kAlphanumeric, 11);
            break;
        case 5:
            out += prng.percent(50) ? "sort=price" : "sort=date";
            break;
        case 6:
            out += "source=wikipedia";
            break;
        case 7:
            out += "src=header";
            break;
        case 8:
            out += "t=";
            out += std::to_string(prng.below(600));
            out += 's';
            break;
        default:
            out += "color=blue%20green";
            break;
    }
}

void appendTrackedParameter(std::string& out, Prng& prng, std::string_view host) {
    if (isAmazon(host) && prng.percent(60)) {
        switch (prng.below(5)) {
            case 0:
                out += "tag=";
                out += kWords[64 + prng.below(40)];
                out += "-21";
                break;
            case 1:
                out += "ref=sr_1_";
                out += std::to_string(1 + prng.below(40));
                break;
            case 2:
                out += "pd_rd_w=";
                appendRandom(out, prng, kAlphanumeric, 5);
                break;
            case 3:
                out += "pf_rd_p=";
                appendRandom(out, prng, kHex, 8);
                out += '-';
                appendRandom(out, prng, kHex, 4);
                break;
            default:
                out += "linkCode=ll1&creativeASIN=B0";
                appendRandom(out, prng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 8);
        }
        return;
    }
    switch (prng.below(14)) {
        case 0:
        case 1:
            out += "utm_source=newsletter&utm_medium=email&utm_campaign=";
            out += kWords[64 + prng.below(40)];
            out += '_';
            out += std::to_string(2020 + prng.below(6));
            break;
        case 2:
            out += "utm_source=twitter&utm_medium=social";
            break;
        case 3:
            out += "fbclid=IwAR";
            appendRandom(out, prng, kAlphanumeric, 40);
            break;
        case 4:
            out += "gclid=Cj0KCQjw";
            appendRandom(out, prng, kAlphanumeric, 40);
            out += "_BwE";
            break;
        case 5:
            out += "msclkid=";
            appendRandom(out, prng, kHex, 32);
            break;
        case 6:
            out += "mc_cid=";
            appendRandom(out, prng, kHex, 10);
            out += "&mc_eid=";
            appendRandom(out, prng, kHex, 10);
            break;
        case 7:
            out += "igshid=";
            appendRandom(out, prng, kAlphanumeric, 16);
            break;
        case 8:
            out += "si=";
            appendRandom(out, prng, kAlphanumeric, 16);
            break;
        case 9:
            out += prng.percent(50) ? "source=google" : "source=Newsletter";
            break;
        case 10:
            out += "src=email";
            break;
        case 11:
            out += "_hsenc=p2ANqtz-";
            appendRandom(out, prng, kAlphanumeric, 30);
            out += "&_hsmi=";
            appendNumber(out, prng, 9);
            break;
        case 12:
            out += "UTM_MEDIUM=cpc&hsa_acc=";
            appendNumber(out, prng, 10);
            break;
        default:
            out += "pk_campaign=spring&mtm_kwd=";
            out += kWords[64 + prng.below(40)];
            break;
    }
}

std::string trackedLink(Prng& prng) {
    const bool withoutScheme = prng.percent(20);
    const std::string_view host = withoutScheme || prng.percent(50) ? prng.pick(kWwwHosts) : prng.pick(kOtherHosts);
    std::string link;
    if (!withoutScheme) link = prng.percent(94) ? "https://" : "http://";
    link += host;
    appendPath(link, prng, host);

    // Between zero and three kept parameters and one to three tracked ones, mixed.
    const std::size_t kept = prng.below(4);
    // At least one tracked group is written, so the '?' below is never left without a parameter.
    const std::size_t tracked = 1 + prng.below(3);
    std::size_t keptLeft = kept;
    std::size_t trackedLeft = tracked;
    link += '?';
    for (bool first = true; keptLeft + trackedLeft > 0; first = false) {
        if (!first) link += '&';
        // The chance of a tracked group is its share of what is left: with two kept and one
        // tracked remaining, below(3) < 1 holds one time in three. This makes every order of the
        // two kinds equally likely. Once one kind is used up, the other is taken without a draw,
        // so the counters never go below zero.
        if (trackedLeft && (!keptLeft || prng.below(keptLeft + trackedLeft) < trackedLeft)) {
            appendTrackedParameter(link, prng, host);
            --trackedLeft;
        } else {
            appendKeptParameter(link, prng);
            --keptLeft;
        }
    }
    if (prng.percent(10)) {
        link += '#';
        link += kWords[64 + prng.below(40)];
    }
    return link;
}

std::string cleanLink(Prng& prng) {
    std::string link;
    switch (prng.below(5)) {
        case 0:
            link = "https://en.wikipedia.org/wiki/";
            link += kWords[48 + prng.below(56)];
            break;
        case 1:
            link = "https://github.com/";
            link += kWords[48 + prng.below(56)];
            link += '/';
            link += kWords[48 + prng.below(56)];
            break;
        case 2:
            link = "https://";
            link += prng.pick(kOtherHosts);
            appendPath(link, prng, "");
            link += '?';
            appendKeptParameter(link, prng);
            link += '&';
            appendKeptParameter(link, prng);
            break;
        case 3:
            link = prng.pick(kWwwHosts);
            appendPath(link, prng, "");
            break;
        default:
            link = "https://docs.example.io/";
            link += kWords[64 + prng.below(40)];
            link += "/#";
            link += kWords[64 + prng.below(40)];
    }
    return link;
}

// One or two words from the range 48 to 103, so the part before the '@' stays ASCII.
std::string emailAddress(Prng& prng) {
    std::string address(kWords[48 + prng.below(56)]);
    if (prng.percent(50)) {
        address += '.';
        address += kWords[48 + prng.below(56)];
    }
    address += prng.percent(50) ? "@example.com" : "@mail.example.org";
    return address;
}

// How a link sits in a sentence: bare, in parentheses, quoted, in angle brackets.
void appendDecorated(std::string& out, Prng& prng, std::string_view link) {
    // Out of 20 draws, 10 leave the link bare, 3 put it in parentheses, 2 add "(see " as well, 1
    // quotes it, 1 uses angle brackets and 3 put a comma after it. The punctuation touches the
    // link, so finding where the link ends is part of the work.
    const std::size_t style = prng.below(20);
    if (style < 10) {
        out += link;
    } else if (style < 13) {
        out += '(';
        out += link;
        out += ')';
    } else if (style < 15) {
        out += "(see ";
        out += link;
        out += ')';
    } else if (style < 16) {
        out += '"';
        out += link;
        out += '"';
    } else if (style < 17) {
        out += '<';
        out += link;
        out += '>';
    } else {
        out += link;
        out += ',';
    }
}

// Only a first byte from 'a' to 'z' is raised. A word such as "über" starts with a multi-byte
// character and stays as it is, since changing one byte would break its UTF-8. The position is
// noted before appending because the string already holds earlier text.
void appendWord(std::string& out, Prng& prng, bool capitalised) {
    const std::string_view word = prng.pick(kWords);
    const std::size_t at = out.size();
    out += word;
    if (capitalised && out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<char>(out[at] - 'a' + 'A');
}

// A sentence of 6 to 19 words; a link, when given, takes a random place,
// possibly the last one, where the sentence's full stop follows it directly.
void appendSentence(std::string& out, Prng& prng, std::string_view link) {
    const std::size_t words = 6 + prng.below(14);
    // Without a link the position is words + 1, which the loop never reaches. With one it lies
    // between 0 and words, where words means after the last word.
    const std::size_t linkAt = link.empty() ? words + 1 : prng.below(words + 1);
    // Runs one step past the last word so that a link can still be placed there; the break then
    // stops before an extra word is written. With 6 words and linkAt 6, steps 0 to 5 write words
    // and step 6 writes only the link.
    for (std::size_t i = 0; i <= words; ++i) {
        if (i == linkAt) {
            if (i > 0) out += ' ';
            appendDecorated(out, prng, link);
        }
        if (i == words) break;
        // The first word needs a space before it only when the link opens the sentence. In that
        // case the word is not capitalised either, as it no longer comes first.
        if (i > 0 || linkAt == 0) out += ' ';
        appendWord(out, prng, i == 0 && linkAt != 0);
        if (i + 1 < words && prng.percent(6)) out += ',';
    }
    // A link in last place may have brought its own comma, which would otherwise stand directly
    // before the closing mark.
    if (out.back() == ',') out.pop_back();
    out += prng.percent(85) ? '.' : (prng.percent(50) ? '!' : '?');
}

// One generated piece of text with its counts. The field links includes the tracked ones, and also
// e-mail addresses and bare domains.
struct Paragraph {
    std::string text;
    std::size_t links = 0;
    std::size_t trackedLinks = 0;
};

// Gives a paragraph with exactly one tracked link and at most one further link or address.
Paragraph proseParagraph(Prng& prng) {
    Paragraph paragraph;
    const std::size_t target = 1800 + prng.below(400);
    const std::size_t trackedAt = prng.below(22);
    const bool withExtra = prng.percent(40);
    const std::size_t extraAt = prng.below(22);
    // The second condition keeps the paragraph going until the tracked link has been placed, even
    // when the target size is reached earlier. The extra link has no such guarantee: it is dropped
    // if its sentence is never reached or is the one that holds the tracked link.
    for (std::size_t sentence = 0; paragraph.text.size() < target || sentence <= trackedAt; ++sentence) {
        if (sentence > 0) paragraph.text += ' ';
        std::string link;
        if (sentence == trackedAt) {
            link = trackedLink(prng);
            ++paragraph.trackedLinks;
        } else if (withExtra && sentence == extraAt) {
            link = prng.percent(60) ? cleanLink(prng) : emailAddress(prng);
        }
        if (!link.empty()) ++paragraph.links;
        appendSentence(paragraph.text, prng, link);
    }
    paragraph.text += "\n\n";
    return paragraph;
}

Paragraph linkDenseLine(Prng& prng) {
    static constexpr std::array<std::string_view, 8> leads = {
        "Read more:", "See", "Check this out", "Link:", "Found this", "Shared via", "Source", "Details at",
    };
    Paragraph line;
    line.text = prng.pick(leads);
    // The count is drawn once, in the loop's initialiser, and gives zero to two words before the
    // link; the loop after the link gives zero to three.
    for (std::size_t i = prng.below(3); i > 0; --i) {
        line.text += ' ';
        appendWord(line.text, prng, false);
    }
    line.text += ' ';
    appendDecorated(line.text, prng, trackedLink(prng));
    for (std::size_t i = prng.below(4); i > 0; --i) {
        line.text += ' ';
        appendWord(line.text, prng, false);
    }
    // The comma may come from appendDecorated when no word follows the link. It is removed so that
    // the line does not end in ",." or a bare comma.
    if (line.text.back() == ',') line.text.pop_back();
    if (prng.percent(40)) line.text += '.';
    line.text += '\n';
    line.links = line.trackedLinks = 1;
    return line;
}

// Dotted words that are no links, as technical prose and release notes hold
// them: file names, versions, abbreviations, numbers, dotted identifiers.
void appendDottedWord(std::string& out, Prng& prng) {
    static constexpr std::array<std::string_view, 24> files = {
        "notes.txt", "config.yaml",  "report.pdf",   "photo.jpeg",  "main.cpp",     "archive.tar.gz",
        "data.json", "index.html",   "Makefile.am",  "style.css",   "build.gradle", "package.json",
        "setup.cfg", "debian/rules", "src/parser.c", "lib/util.js", "test_api.rb",  "CHANGES.txt",
        "image.png", "video.mp4",    "module.ko",    "libfoo.so.1", "kernel.img",   "backup.bak",
    };
    static constexpr std::array<std::string_view, 12> abbreviations = {
        "e.g.", "i.e.", "etc.", "a.m.", "p.m.", "vs.", "approx.", "Fig.", "No.", "U.S.", "cf.", "Dr.",
    };
    static constexpr std::array<std::string_view, 8> identifiers = {
        "os.path.join", "std::string.size", "foo.bar.baz",      "self.config",
        "obj.method()", "this.value",       "org.example.Main", "window.location",
    };
    switch (prng.below(10)) {
        case 0:
        case 1:
        case 2:
            out += prng.pick(files);
            break;
        case 3:
        case 4:
            if (prng.percent(50)) out += 'v';
            out += std::to_string(prng.below(10));
            out += '.';
            out += std::to_string(prng.below(30));
            if (prng.percent(70)) {
                out += '.';
                out += std::to_string(prng.below(100));
            }
            if (prng.percent(15)) out += "-rc1";
            break;
        case 5:
        case 6:
            out += prng.pick(abbreviations);
            break;
        case 7:
            out += std::to_string(prng.below(1000));
            out += '.';
            out += std::to_string(prng.below(100));
            break;
        case 8:
            out += prng.pick(identifiers);
            break;
        default:
            out += "...";
            break;
    }
}

// A line of 8 to 23 words, about one in six of them dotted; now and then a
// bare domain, an address or a tracked link.
Paragraph dottedLine(Prng& prng) {
    static constexpr std::array<std::string_view, 6> domains = {
        "example.com", "docs.example.org", "mirror.example.net", "example.de", "bugs.example.com", "lists.example.org",
    };
    Paragraph line;
    const std::size_t words = 8 + prng.below(16);
    for (std::size_t i = 0; i < words; ++i) {
        if (i) line.text += ' ';
        if (prng.percent(18))
            appendDottedWord(line.text, prng);
        else
            appendWord(line.text, prng, i == 0);
        if (prng.percent(5)) line.text += prng.percent(50) ? ',' : '.';
    }
    const std::size_t extra = prng.below(100);
    if (extra < 6) {
        line.text += " (";
        line.text += prng.pick(domains);
        line.text += ')';
        ++line.links;
    } else if (extra < 9) {
        line.text += ' ';
        line.text += emailAddress(prng);
        ++line.links;
    } else if (extra < 10) {
        line.text += ' ';
        line.text += trackedLink(prng);
        ++line.links;
        ++line.trackedLinks;
    }
    line.text += prng.percent(60) ? ".\n" : "\n";
    return line;
}

// Because every size starts from the same seed, a smaller corpus of one kind is a prefix of a
// larger one. The generator must return some text, as an endless run of empty pieces would never
// fill the size and the loop would not end.
template <typename Generator>
Corpus filledCorpus(std::string name, std::size_t size, std::uint64_t seed, Generator generate) {
    Corpus corpus{std::move(name), {}, 0, 0};
    corpus.text.reserve(size);
    Prng prng(seed);
    for (;;) {
        Paragraph piece = generate(prng);
        // The first piece that does not fit is discarded whole, before its counts are added. The
        // text thus ends with a complete piece, stays within the reserved size, and the counts
        // match what it holds.
        if (corpus.text.size() + piece.text.size() > size) break;
        corpus.text += piece.text;
        corpus.links += piece.links;
        corpus.trackedLinks += piece.trackedLinks;
    }
    return corpus;
}

// The division drops any remainder, so a size that is not a multiple of kMiB gets a rounded-down
// name.
std::string sizeName(std::string_view kind, std::size_t size) {
    return std::string(kind) + "-" + std::to_string(size / kMiB) + "MB";
}

}  // namespace

Corpus proseCorpus(std::size_t size) { return filledCorpus(sizeName("prose", size), size, kProseSeed, proseParagraph); }

Corpus linkDenseCorpus(std::size_t size) {
    return filledCorpus(sizeName("link-dense", size), size, kLinkDenseSeed, linkDenseLine);
}

Corpus dottedProseCorpus(std::size_t size) {
    return filledCorpus(sizeName("dotted-prose", size), size, kDottedSeed, dottedLine);
}

// Fills the text to exactly the requested number of bytes, unlike filledCorpus, which may stop
// short. The unit must not be empty, or the loop below would never end. Both link counts are set
// to zero whatever the unit is.
Corpus repeatedCorpus(std::string name, std::string_view unit, std::size_t size) {
    Corpus corpus{std::move(name), {}, 0, 0};
    corpus.text.reserve(size);
    while (corpus.text.size() + unit.size() <= size) corpus.text += unit;
    // Adds the start of one more unit to fill the rest: for "a.a.a." and size 10, one whole unit
    // leaves 4 bytes, filled by "a.a.". When the size is a multiple of the unit, this adds
    // nothing.
    corpus.text += unit.substr(0, size - corpus.text.size());
    return corpus;
}

Corpus manyParametersCorpus(std::size_t count) {
    Corpus corpus{"params-" + std::to_string(count / 1000) + "k",
                  "Search results: https://www.example-store.de/search?", 1, 1};
    Prng prng(kParametersSeed);
    for (std::size_t i = 0; i < count; ++i) {
        if (i) corpus.text += '&';
        const std::string number = std::to_string(i);
        if (prng.below(3) == 0) {
            static constexpr std::array<std::string_view, 6> tracked = {
                "utm_source=a", "fbclid=IwAR", "gclid=Cj0", "source=google&x", "hsa_grp=", "mc_eid=",
            };
            corpus.text += prng.pick(tracked);
        } else {
            corpus.text += 'k';
            corpus.text += number;
            corpus.text += "=v";
        }
        corpus.text += number;
    }
    corpus.text += "#results (copied yesterday).\n";
    return corpus;
}

// The text is exactly 200 bytes in UTF-8, three of them for the dash, and the name states that
// size, so an edit has to keep the length. The id parameter follows the three utm ones, which
// means a cleaner must join it to the '?' after removing them.
Corpus clipboardCorpus() {
    Corpus corpus{"clipboard-200B",
                  "Hey! Have a look at this: https://www.example-shop.com/products/wireless-headphones?utm_source="
                  "newsletter&utm_medium=email&utm_campaign=spring_sale&id=48213 \u2013 on sale until Friday, then "
                  "full price.\n",
                  1, 1};
    return corpus;
}

std::vector<std::string> corpusNames() {
    return {"clipboard-200B", "prose-1MB",  "prose-50MB",  "prose-64MB", "link-dense-10MB", "dotted-prose-8MB",
            "dots-10MB",      "a-dot-10MB", "parens-10MB", "www-10MB",   "params-100k"};
}

// Builds the text anew on every call, so a caller that needs it repeatedly should hold on to the
// result. The generated kinds derive their own name through sizeName, which gives the same string
// as the one compared here; the repeated kinds receive it as an argument.
Corpus makeCorpus(std::string_view name) {
    if (name == "clipboard-200B") return clipboardCorpus();
    if (name == "prose-1MB") return proseCorpus(1 * kMiB);
    if (name == "prose-50MB") return proseCorpus(50 * kMiB);
    if (name == "prose-64MB") return proseCorpus(64 * kMiB);
    if (name == "link-dense-10MB") return linkDenseCorpus(10 * kMiB);
    if (name == "dotted-prose-8MB") return dottedProseCorpus(8 * kMiB);
    if (name == "dots-10MB") return repeatedCorpus(std::string(name), ".", 10 * kMiB);
    if (name == "a-dot-10MB") return repeatedCorpus(std::string(name), "a.a.a.", 10 * kMiB);
    if (name == "parens-10MB") return repeatedCorpus(std::string(name), "((((", 10 * kMiB);
    if (name == "www-10MB") return repeatedCorpus(std::string(name), "www.", 10 * kMiB);
    if (name == "params-100k") return manyParametersCorpus(100000);
    throw std::invalid_argument("unknown corpus: " + std::string(name));
}

}  // namespace orvane::bench
