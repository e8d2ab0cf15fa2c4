// Writes the benchmark corpora to files, so another program (the JavaScript
// peer) reads exactly the bytes our benchmarks use.
// Usage: make-corpora DIR [NAME...]; prints one "name<TAB>bytes<TAB>links<TAB>tracked" line each.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpus.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-corpora DIR [NAME...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty()) names = orvane::bench::corpusNames();
    try {
        std::filesystem::create_directories(folder);
        for (const auto& name : names) {
            const auto corpus = orvane::bench::makeCorpus(name);
            const auto path = folder / (name + ".txt");
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(corpus.text.data(), static_cast<std::streamsize>(corpus.text.size()));
            out.close();
            if (!out) {
                std::fprintf(stderr, "make-corpora: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\t%zu\t%zu\t%zu\n", name.c_str(), corpus.text.size(), corpus.links, corpus.trackedLinks);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-corpora: %s\n", error.what());
        return 1;
    }
    return 0;
}
