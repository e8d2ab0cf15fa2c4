// Throughput of the cleaning pipeline on each corpus: bytes/s, links/s and the
// time per byte (the prose sizes 1 MB and 64 MB show whether time is linear).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "OrvaneCore/LinkCleaner.h"
#include "corpus.h"
#include "timing.h"

namespace {

using orvane::LinkCleaner;
using orvane::LinkCleanerConfiguration;
using orvane::bench::Corpus;

// Generated on first use, so a filtered run builds only the corpora it needs.
const Corpus& corpus(const std::string& name) {
    static std::map<std::string, Corpus> cache;
    auto found = cache.find(name);
    if (found == cache.end()) found = cache.emplace(name, orvane::bench::makeCorpus(name)).first;
    return found->second;
}

void setCounters(benchmark::State& state, const Corpus& input) {
    const auto bytes = static_cast<double>(input.text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.text.size()));
    state.counters["links/s"] =
        benchmark::Counter(static_cast<double>(input.links), benchmark::Counter::kIsIterationInvariantRate);
    // The inverted byte rate: time per byte, printed in seconds with an SI prefix.
    state.counters["time/byte"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The cleaner is made once; what is measured is clean(text).
void cleanCorpus(benchmark::State& state, const std::string& name) {
    const Corpus& input = corpus(name);
    LinkCleaner cleaner(LinkCleanerConfiguration::withDefaults());
    for (auto _ : state) {
        auto result = cleaner.clean(input.text);
        benchmark::DoNotOptimize(result);
    }
    setCounters(state, input);
}

// Building the configuration from the defaults and a cleaner for every text,
// as the application does when its ignore list has just changed.
void cleanWithFreshConfiguration(benchmark::State& state, const std::string& name) {
    const Corpus& input = corpus(name);
    for (auto _ : state) {
        LinkCleaner cleaner(LinkCleanerConfiguration::withDefaults());
        auto result = cleaner.clean(input.text);
        benchmark::DoNotOptimize(result);
    }
    setCounters(state, input);
}

}  // namespace

int main(int argc, char** argv) {
    orvane::bench::keepFreedMemory();
    for (const std::string& name : orvane::bench::corpusNames()) {
        auto* run = benchmark::RegisterBenchmark(("clean/" + name).c_str(), cleanCorpus, name);
        if (name == "clipboard-200B") {
            run->Unit(benchmark::kNanosecond);
            benchmark::RegisterBenchmark(("clean_with_fresh_configuration/" + name).c_str(),
                                         cleanWithFreshConfiguration, name)
                ->Unit(benchmark::kNanosecond);
        } else {
            run->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
