// Deterministic benchmark inputs. Every corpus is generated from a fixed seed by
// our own small generator, so the same bytes come out on every machine and
// standard library; make-corpora writes them to files for the JavaScript peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::bench {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// splitmix64: tiny, fast and fully specified, unlike std:: distributions.
class Prng {
public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number in [0, bound); the modulo bias is irrelevant for test data.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    bool percent(unsigned chance) { return below(100) < chance; }
    template <typename Container>
    const auto& pick(const Container& items) {
        return items[below(std::size(items))];
    }

private:
    std::uint64_t state_;
};

struct Corpus {
    std::string name;
    std::string text;
    std::size_t links = 0;         // links of every kind the generator wrote
    std::size_t trackedLinks = 0;  // of those, links that carry a tracking parameter
};

// Prose with one tracked link per ~2 KB paragraph, plus now and then a clean
// link or an e-mail address; cut at a paragraph end at or below `size`, so a
// larger corpus starts with the bytes of a smaller one.
Corpus proseCorpus(std::size_t size);
// One tracked link per line with a few words around it.
Corpus linkDenseCorpus(std::size_t size);
// Lines of prose dense with dotted words that are no links (file names,
// versions, abbreviations), a bare domain or an address now and then.
Corpus dottedProseCorpus(std::size_t size);
// `unit` repeated up to exactly `size` bytes (the last copy may be cut).
Corpus repeatedCorpus(std::string name, std::string_view unit, std::size_t size);
// One link whose query holds `count` parameters, about a third of them tracked.
Corpus manyParametersCorpus(std::size_t count);
// A typical clipboard text of exactly 200 bytes with one tracked link.
Corpus clipboardCorpus();

// The named corpora the benchmarks and the comparison use, in report order.
std::vector<std::string> corpusNames();
// Builds the corpus of that name; throws std::invalid_argument for an unknown one.
Corpus makeCorpus(std::string_view name);

}  // namespace orvane::bench
