// Replays seeds through a fuzz target without libFuzzer: each file given, or
// each file of each folder given (in name order), is handed to the target's
// LLVMFuzzerTestOneInput in a buffer of its exact size, as libFuzzer hands an
// input over, so that a read past it is caught by the sanitizers. A broken
// invariant aborts (FuzzCheck.h); the seed's name is printed before it runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<char> contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given(argv[i]);
        if (!std::filesystem::is_directory(given)) {
            if (!std::filesystem::is_regular_file(given)) {
                std::fprintf(stderr, "%s: no such seed or folder\n", argv[i]);
                return 1;
            }
            seeds.push_back(given);
            continue;
        }
        std::vector<std::filesystem::path> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator(given))
            if (entry.is_regular_file()) inFolder.push_back(entry.path());
        // An empty or moved folder must not pass as replayed.
        if (inFolder.empty()) {
            std::fprintf(stderr, "%s: holds no seeds\n", argv[i]);
            return 1;
        }
        std::sort(inFolder.begin(), inFolder.end());
        seeds.insert(seeds.end(), inFolder.begin(), inFolder.end());
    }
    for (const auto& seed : seeds) {
        const std::vector<char> bytes = contents(seed);
        std::printf("%s (%zu bytes)\n", seed.c_str(), bytes.size());
        std::fflush(stdout);
        const auto input = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), input.get());
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
    }
    std::printf("%zu seeds replayed\n", seeds.size());
    return 0;
}
