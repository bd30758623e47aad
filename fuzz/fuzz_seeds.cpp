// fuzz_seeds READ_DIR CUT_DIR [BSP_DIR PAK_DIR WAVE_DIR]: writes the seed
// corpora of the demo fuzzers and, given three more folders, those of the
// level, PAK and wave readers.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../tests/boxmap.h"
#include "fuzzseeds.h"

namespace {

// Puts each seed in a file of its own, named after the seed, replacing one of that name and
// leaving other files in the folder alone. Stops at the first failure and returns 1, with the
// earlier seeds already written.
int Write(const std::filesystem::path& dir, const fuzzseeds::TSeeds& seeds) {
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream f(dir / (name + ".seed"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open shows up here too, since writing to an unopened stream sets its error
        // state.
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}

fuzzseeds::TSeeds LevelSeeds() {
    const testdata::TBoxLook look;
    // brush models, a face of two light styles, a sky
    testdata::TBoxLook more;
    more.Submodels = {{{0, 0, 0}, {8, 8, 8}}};
    more.SecondStyles[3] = 6;
    more.FloorName = "sky1";
    more.Visibility = true;
    return {{"box-room", testdata::MakeBoxRoom()},     {"box-flat", testdata::MakeBoxMap({0, 0, 0}, {64, 64, 1})},
            {"box-lit", testdata::MakeBoxRoom(&look)}, {"box-models", testdata::MakeBoxRoom(&more)},
            {"quad-model", testdata::MakeQuadModel()}, {"sprite", testdata::MakeSprite()}};
}

// Covers two names that differ only in letter case, an entry without bytes and a pak without
// entries.
fuzzseeds::TSeeds PakSeeds() {
    return {
        {"two", testdata::MakePak({{"maps/box.bsp", {1, 2, 3}}, {"sound/a.wav", {4, 5}}})},
        {"same-names", testdata::MakePak({{"Sound/A.wav", {1}}, {"sound/a.WAV", {2}}, {"maps/b.bsp", {}}})},
        {"empty", testdata::MakePak({})},
    };
}

fuzzseeds::TSeeds WaveSeeds() {
    return {{"8-bit", testdata::MakeWave(11025, 8, 40, 40)},
            {"16-bit", testdata::MakeWave(22050, 16, 40, 40)},
            {"cut", testdata::MakeWave(11025, 16, 10, 40)}};
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so 3 means two folders and 6 means five; a partial set of
    // level folders is refused before anything is written.
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: fuzz_seeds READ_DIR CUT_DIR [BSP_DIR PAK_DIR WAVE_DIR]\n");
        return 2;
    }
    // Unlike ||, | runs both calls, so one failed folder does not keep the other from being
    // written.
    int status = Write(argv[1], fuzzseeds::ReadSeeds()) | Write(argv[2], fuzzseeds::CutSeeds());
    if (argc == 6) status |= Write(argv[3], LevelSeeds()) | Write(argv[4], PakSeeds()) | Write(argv[5], WaveSeeds());
    return status;
}
