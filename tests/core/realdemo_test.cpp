// The demos recorded by real engines: counts and byte-identical round trips.
// Skipped when the folder of real demos is not there.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>

#include "document/reader.h"
#include "document/writer.h"
#include "platform/fileio.h"
#include "sidewindows/infolines.h"
#include "testhost.h"

namespace {

// One row per recorded demo. lastTime is text because the test appends it to a label and compares
// strings, so its digits must match the printed form exactly.
struct Expected {
    const char* file;
    int32_t cdTrack;
    size_t blocks, messages;
    const char* map;
    size_t models, sounds, entities;
    const char* lastTime;
};

const Expected kDemos[] = {
    {"e1m3.dem", 2, 4598, 99843, "maps/e1m3.bsp", 109, 118, 161, "65.3522644042969"},
    {"e1m4.dem", -1, 8431, 448185, "maps/e1m4.bsp", 116, 109, 198, "117.818458557129"},
    {"e1m6.dem", -1, 5685, 193017, "maps/e1m6.bsp", 130, 126, 169, "78.3921813964844"},
    {"p666-swampy.dem", -1, 291, 12972, "maps/swampy.bsp", 132, 136, 211, "3.42400002479553"},
    {"p666-start-two-levels.dem", -1, 2222, 122954, "maps/start.bsp", 182, 338, 65, "9.15200042724609"},
    {"p999-lqdm3-flags130.dem", -1, 1238, 5061, "maps/lqdm3.bsp", 49, 74, 55, "446.693786621094"},
    {"p999-e2m5.dem", -1, 4510, 126142, "maps/e2m5.bsp", 456, 166, 851, "391.911773681641"},
};

// GoogleTest finds this by argument-dependent lookup and shows the file name for a failing
// parameter instead of a dump of the struct's bytes.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.file; }

class RealDemo : public ::testing::TestWithParam<Expected> {};

}  // namespace

TEST_P(RealDemo, LoadsAndSavesIdentically) {
    const Expected& e = GetParam();
    const std::filesystem::path path = std::filesystem::path(BRV_DEMO_DIR) / e.file;
    // The check is made per file, so one missing demo skips only its own case.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;

    TDemoDocument doc;
    TScriptHost host;
    TReadResult r = ReadDemo(doc, path.string(), host);
    EXPECT_EQ(r.Outcome, TReadOutcome::Complete);
    // A complete outcome is not enough: loading must also leave no messages in the host.
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_EQ(doc.CDTrack(), e.cdTrack);
    EXPECT_EQ(doc.BlockCount(), e.blocks);
    EXPECT_EQ(doc.MessageCount(), e.messages);
    EXPECT_EQ(doc.MapName(), e.map);
    EXPECT_EQ(doc.Models().size(), e.models);
    EXPECT_EQ(doc.Sounds().size(), e.sounds);
    EXPECT_EQ(doc.Entities().size(), e.entities);
    EXPECT_EQ(InfoLines(doc)[3], std::string("Length (est): ") + e.lastTime);
    EXPECT_TRUE(doc.SizesConsistent());

    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
    TScriptHost saveHost;
    EXPECT_TRUE(WriteDemoBytes(doc, saveHost) == ReadWholeFile(path.string())) << "round trip differs";
}

// GoogleTest needs unique case names without dashes or dots: "p666-swampy.dem" is cut at the dot
// and becomes "p666_swampy". Two files differing only after the first dot would clash.
INSTANTIATE_TEST_SUITE_P(Demos, RealDemo, ::testing::ValuesIn(kDemos), [](const auto& test) {
    std::string name = test.param.file;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});
