#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "document/blockslabs.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "testhost.h"

namespace {

std::shared_ptr<const TBlockOrigin> Origin() {
    return std::make_shared<const TBlockOrigin>(TBlockOrigin{std::make_shared<TCaptionPool>(), nullptr});
}

}  // namespace

// Blocks outlive the load that made them, go in any order, and each slab
// goes back with its last block, whether the load is still filling it or not.
TEST(BlockSlabs, BlocksLiveOnTheirOwnAndSlabsGoWithTheLastOfThem) {
    const size_t before = TBlockSlabs::SlabsInUse();
    const auto origin = Origin();
    std::vector<std::shared_ptr<TMessageBlock>> blocks;
    {
        TBlockSlabs slabs;
        // Enough blocks for several slabs, of several segments each.
        for (int i = 0; i < 20000; ++i) {
            blocks.push_back(slabs.Make(origin));
            blocks.back()->ViewAngles = {float(i), float(-i), 0.5f};
        }
        // One block given up while the load still fills its slab.
        blocks.back().reset();
        blocks.pop_back();
        EXPECT_GT(TBlockSlabs::SlabsInUse(), before + 3);
    }
    // No two blocks share room, and every one kept what was written to it.
    std::set<const void*> seen;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(seen.insert(blocks[i].get()).second);
        ASSERT_EQ(blocks[i]->ViewAngles[0], float(i));
        ASSERT_EQ(blocks[i]->ViewAngles[1], -float(i));
    }
    // A copy is a block of its own; a shared block is still the slab's.
    auto clone = blocks[7]->CloneShared();
    auto shared = blocks[8];
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    blocks.resize(blocks.size() / 2);
    EXPECT_GT(TBlockSlabs::SlabsInUse(), before);
    blocks.clear();
    EXPECT_EQ(clone->ViewAngles[0], 7.0f);
    EXPECT_EQ(shared->ViewAngles[0], 8.0f);
    shared.reset();
    EXPECT_EQ(TBlockSlabs::SlabsInUse(), before);

    // A load whose every block is gone before it ends gives its slab back too.
    {
        TBlockSlabs slabs;
        slabs.Make(origin);
    }
    EXPECT_EQ(TBlockSlabs::SlabsInUse(), before);
}

// The blocks of a loaded demo outlive the document (as a copy buffer keeps them).
TEST(BlockSlabs, LoadedBlocksOutliveTheirDocument) {
    const size_t before = TBlockSlabs::SlabsInUse();
    TDemoBuilder b("1");
    for (int i = 0; i < 3000; ++i) b.Block({msgs::Time(float(i)), msgs::Print("line " + std::to_string(i) + "\n")});
    const TByteVec bytes = b.Bytes();
    std::vector<TOwnedBlock> kept;
    {
        TDemoDocument doc;
        TScriptHost host;
        ReadDemoBytes(doc, bytes.data(), bytes.size(), "x.dem", host);
        ASSERT_EQ(doc.BlockCount(), 3000u);
        EXPECT_GT(TBlockSlabs::SlabsInUse(), before);
        for (size_t i = 0; i < doc.BlockCount(); i += 7) kept.push_back(doc.Row(i).Block.Share());
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        const TMessageBlock& block = *std::as_const(kept[k]);
        ASSERT_EQ(block.MsgCount(), 2u);
        EXPECT_EQ(block.Caption(0), "time " + std::to_string(k * 7));
    }
    kept.clear();
    EXPECT_EQ(TBlockSlabs::SlabsInUse(), before);
}
