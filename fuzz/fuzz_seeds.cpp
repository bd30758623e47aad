// fuzz_seeds READ_DIR CUT_DIR: writes the seed corpora of the two fuzzers.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzzseeds.h"

namespace {

int Write(const std::filesystem::path& dir, const fuzzseeds::TSeeds& seeds) {
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream f(dir / (name + ".seed"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds READ_DIR CUT_DIR\n");
        return 2;
    }
    return Write(argv[1], fuzzseeds::ReadSeeds()) | Write(argv[2], fuzzseeds::CutSeeds());
}
