// The 3D view's parts that need no display: the level and PAK readers, the
// game-file search, the camera, playback timing and the sound reader.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "../boxmap.h"
#include "document/bytereader.h"
#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/host.h"
#include "support/tempname.h"
#include "view3d/playback.h"
#include "view3d/render/alias.h"
#include "view3d/render/bsp.h"
#include "view3d/render/camera.h"
#include "view3d/render/gamefiles.h"
#include "view3d/render/sprite.h"
#include "view3d/wave.h"

namespace fs = std::filesystem;
using testdata::TBytes;

namespace {

void WriteFile(const fs::path& p, const TBytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct TTempDir {
    fs::path Path;
    TTempDir() {
        Path = UniqueTempPath(std::string("brv-view3d-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TTempDir() { fs::remove_all(Path); }
};

}  // namespace

// --- level reading -------------------------------------------------------

TEST(Bsp, BoxRoomGivesItsSixInwardFaces) {
    TMapMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadBsp(testdata::MakeBoxRoom(), mesh, error)) << error;
    ASSERT_EQ(mesh.Faces.size(), 6u);
    EXPECT_EQ(mesh.Verts.size(), 24u);
    EXPECT_EQ(mesh.Mins, (TMapVec{-256, -256, -64}));
    EXPECT_EQ(mesh.Maxs, (TMapVec{256, 256, 192}));
    // every corner of a face lies on its plane, whichever way its edges run
    for (const TMapFace& f : mesh.Faces) {
        ASSERT_EQ(f.Count, 4u);
        const TMapVec& a = mesh.Verts[f.First];
        for (uint32_t k = 1; k < f.Count; ++k) {
            const TMapVec& b = mesh.Verts[f.First + k];
            const float d = (b[0] - a[0]) * f.Normal[0] + (b[1] - a[1]) * f.Normal[1] + (b[2] - a[2]) * f.Normal[2];
            EXPECT_FLOAT_EQ(d, 0.0f);
        }
        // facing into the room: the room's centre lies in front of it
        const float c = (0 - a[0]) * f.Normal[0] + (0 - a[1]) * f.Normal[1] + (64 - a[2]) * f.Normal[2];
        EXPECT_GT(c, 0.0f);
    }
}

TEST(Bsp, BrokenFilesFailWithoutReadingOutside) {
    const TBytes good = testdata::MakeBoxRoom();
    struct TCase {
        const char* Name;
        TBytes Bytes;
        const char* Error;
    };
    TBytes version = good;
    version[0] = 30;
    TBytes lumpOutside = good;
    testdata::Patch32(lumpOutside, 4 + 3 * 8 + 4, 1u << 30);  // the vertex table runs past the end
    TBytes noFaces = good;
    testdata::Patch32(noFaces, 4 + 7 * 8 + 4, 0);
    const TCase cases[] = {
        {"empty", {}, "too short"},         {"header cut", TBytes(good.begin(), good.begin() + 10), "cut short"},
        {"version", version, "version 30"}, {"lump outside", lumpOutside, "outside the file"},
        {"no faces", noFaces, "no faces"},
    };
    for (const TCase& c : cases) {
        TMapMesh mesh;
        std::string error;
        EXPECT_FALSE(LoadBsp(c.Bytes, mesh, error)) << c.Name;
        EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
    }
    // a cut anywhere after the header is a file whose tables lie outside it
    for (size_t n = 0; n < good.size(); ++n) {
        TMapMesh mesh;
        std::string error;
        EXPECT_FALSE(LoadBsp({good.data(), n}, mesh, error)) << n;
    }
}

TEST(Bsp, FacesWithBadIndexesAreLeftOut) {
    TBytes b = testdata::MakeBoxRoom();
    // the first surfedge of face 0 names an edge that is not there, the
    // first edge of face 1 a vertex that is not there
    const uint32_t surfPos = uint32_t(b[4 + 13 * 8]) | uint32_t(b[4 + 13 * 8 + 1]) << 8;
    testdata::Patch32(b, surfPos, 5000);
    const uint32_t edgePos = uint32_t(b[4 + 12 * 8]) | uint32_t(b[4 + 12 * 8 + 1]) << 8;
    b[edgePos + 4 * 5] = 0xff;  // edge 5 (face 1's first) starts at vertex 0xff..
    b[edgePos + 4 * 5 + 1] = 0x7f;
    TMapMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadBsp(b, mesh, error)) << error;
    EXPECT_EQ(mesh.Faces.size(), 4u);
    EXPECT_EQ(mesh.Verts.size(), 16u);
}

namespace {

// The box room with its world made of faces copies instead: each names all
// 24 of the room's surfedges.
TBytes FacesReusingEveryEdge(uint32_t copies) {
    TBytes b = testdata::MakeBoxRoom();
    const auto lumpPos = [&](int lump) {
        const size_t at = 4 + size_t(lump) * 8;
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    testdata::Patch32(b, lumpPos(14) + 60, copies);  // the world's face count
    testdata::Patch32(b, 4 + 7 * 8, uint32_t(b.size()));
    testdata::Patch32(b, 4 + 7 * 8 + 4, copies * 20);
    for (uint32_t i = 0; i < copies; ++i) {
        testdata::Put16(b, 0);  // plane
        testdata::Put16(b, 0);  // side
        testdata::Put32(b, 0);  // first surfedge
        testdata::Put16(b, 24);
        testdata::Put16(b, 0);
        testdata::Put32(b, 0);
        testdata::Put32(b, 0xffffffffu);
    }
    return b;
}

}  // namespace

TEST(Bsp, FacesThatReuseEdgesBeyondTheFileAreRefused) {
    // Twice the file's surfedges is still a level; more is refused before
    // a mesh of it is built, however many faces repeat them.
    TMapMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadBsp(FacesReusingEveryEdge(2), mesh, error)) << error;
    EXPECT_EQ(mesh.Faces.size(), 2u);
    EXPECT_EQ(mesh.Verts.size(), 48u);
    for (uint32_t copies : {3u, 1000u, 200'000u}) {
        EXPECT_FALSE(LoadBsp(FacesReusingEveryEdge(copies), mesh, error)) << copies;
        EXPECT_NE(error.find("the level's faces use " + std::to_string(copies * 24) + " edges"), std::string::npos)
            << error;
        EXPECT_TRUE(mesh.Verts.empty() && mesh.Faces.empty()) << copies;
    }
}

TEST(Bsp, RealMapsLoadWhole) {
    struct TCase {
        const char* Name;
        size_t Faces, Verts;
    };
    const TCase cases[] = {
        // the world's faces and their corners, every one of them
        {"e1m3.bsp", 4738, 20220}, {"e1m4.bsp", 5095, 21767},   {"e1m6.bsp", 2259, 11164},
        {"start.bsp", 1386, 6613}, {"swampy.bsp", 6679, 29680},
    };
    const fs::path maps = fs::path(BRV_QUAKE_DIR) / "id1" / "maps";
    if (!fs::exists(maps / cases[0].Name)) GTEST_SKIP() << "no real maps at " << maps;
    for (const TCase& c : cases) {
        std::ifstream in(maps / c.Name, std::ios::binary);
        const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TMapMesh mesh;
        std::string error;
        ASSERT_TRUE(LoadBsp(bytes, mesh, error)) << c.Name << ": " << error;
        EXPECT_EQ(mesh.Faces.size(), c.Faces) << c.Name;
        EXPECT_EQ(mesh.Verts.size(), c.Verts) << c.Name;
        // and their textures and light, every face's light map found
        std::ifstream pin(fs::path(BRV_QUAKE_DIR) / "id1" / "gfx" / "palette.lmp", std::ios::binary);
        const TBytes palette((std::istreambuf_iterator<char>(pin)), std::istreambuf_iterator<char>());
        TMapSurfaces surf;
        ASSERT_TRUE(LoadSurfaces(bytes, mesh, palette, surf, error)) << c.Name << ": " << error;
        EXPECT_GT(surf.Textures.size(), 20u) << c.Name;
        size_t lit = 0, withMap = 0;
        for (size_t f = 0; f < mesh.Faces.size(); ++f)
            if (surf.Faces[f].Kind == TSurfaceKind::Lit && mesh.Faces[f].LightOfs >= 0) {
                ++lit;
                withMap += surf.Faces[f].LightW > 0;
            }
        EXPECT_EQ(withMap, lit) << c.Name;
        // with the brush models, every face of the file in one of them
        TMapMesh all;
        ASSERT_TRUE(LoadBsp(bytes, all, error, true)) << c.Name << ": " << error;
        EXPECT_GT(all.Models.size(), 1u) << c.Name;
        EXPECT_EQ(all.Models[0].FaceCount, c.Faces) << c.Name;
        EXPECT_EQ(all.Faces.size(), all.Models.back().FirstFace + all.Models.back().FaceCount) << c.Name;
    }
}

// What the compiler worked out about the world: from a place inside it a
// part of the faces is seen, from outside it (or from a level without
// visibility) nothing is told.
TEST(Bsp, RealMapsTellWhichFacesALeafSees) {
    const fs::path path = fs::path(BRV_QUAKE_DIR) / "id1" / "maps" / "e1m3.bsp";
    const fs::path demo = fs::path(BRV_DEMO_DIR) / "e1m3.dem";
    if (!fs::exists(path) || !fs::exists(demo)) GTEST_SKIP() << "no real map at " << path << " or demo";
    TDemoDocument doc;
    TNullHost host;
    ReadDemo(doc, demo.string(), host);
    const TVec3 player = doc.Block(365).CameraOrigin;
    std::ifstream in(path, std::ios::binary);
    const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TMapMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadBsp(bytes, mesh, error, true)) << error;
    TMapVisibility vis;
    ASSERT_TRUE(LoadVisibility(bytes, mesh, vis));
    // the player's place at block 365 of e1m3.dem, and far outside the level
    const int32_t inside = vis.LeafAt({player[0], player[1], player[2] + kViewHeight}),
                  outside = vis.LeafAt({30000, 30000, 30000});
    EXPECT_GT(inside, 0);
    std::vector<uint32_t> seen(mesh.Faces.size(), 0);
    ASSERT_TRUE(vis.Seen(inside, seen, 1));
    const size_t n = size_t(std::count(seen.begin(), seen.end(), 1u));
    EXPECT_GT(n, 50u);
    EXPECT_LT(n, mesh.Models[0].FaceCount / 2);
    for (size_t f = mesh.Models[0].FaceCount; f < seen.size(); ++f) EXPECT_EQ(seen[f], 0u);  // the world's alone
    EXPECT_FALSE(vis.Seen(outside, seen, 2));
    EXPECT_FALSE(LoadVisibility(testdata::MakeBoxRoom(), mesh, vis));
}

// The tree of a room built in code: inside the room its leaf sees the
// world's faces, behind its wall nothing is told; a tree whose nodes point
// back up, or at a plane the file lacks, still ends.
TEST(Bsp, VisibilityOfABoxRoomAndTreesThatWouldLoop) {
    testdata::TBoxLook look;
    look.Visibility = true;
    look.Submodels = {{{0, 0, 0}, {8, 8, 8}}};
    TBytes map = testdata::MakeBoxRoom(&look);
    TMapMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadBsp(map, mesh, error, true)) << error;
    TMapVisibility vis;
    ASSERT_TRUE(LoadVisibility(map, mesh, vis));
    EXPECT_EQ(vis.LeafAt({0, 0, 0}), 1);
    EXPECT_EQ(vis.LeafAt({0, 0, -100}), 0);
    // the floor straight below a point of the room, where the line meets it
    std::vector<std::pair<uint32_t, TMapVec>> tried;
    EXPECT_TRUE(vis.FaceBelow({10, 20, 30}, [&](uint32_t f, const TMapVec& at) {
        tried.emplace_back(f, at);
        return true;
    }));
    EXPECT_EQ(tried, (std::vector<std::pair<uint32_t, TMapVec>>{{4u, TMapVec{10, 20, -64}}}));
    EXPECT_FALSE(vis.FaceBelow({10, 20, -100}, [](uint32_t, const TMapVec&) { return true; }));
    std::vector<uint32_t> seen(mesh.Faces.size(), 0);
    ASSERT_TRUE(vis.Seen(1, seen, 7));
    EXPECT_EQ(seen, (std::vector<uint32_t>{7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(vis.Seen(0, seen, 8));
    ByteReader lump(map.data() + 4 + 5 * 8, 8);
    const size_t node = lump.u32();
    TBytes looping = map;
    looping[node + 4] = 0;  // the front child: the node itself
    looping[node + 5] = 0;
    ASSERT_TRUE(LoadVisibility(looping, mesh, vis));
    EXPECT_EQ(vis.LeafAt({0, 0, 0}), 0);
    TBytes noPlane = map;
    testdata::Patch32(noPlane, node, 999);
    ASSERT_TRUE(LoadVisibility(noPlane, mesh, vis));
    EXPECT_GE(vis.LeafAt({0, 0, 0}), 0);
}

// The level's brush models after the world, each its own run of faces;
// models naming the same faces over and over are read only as far as twice
// the file's faces.
TEST(Bsp, AllModelsGiveTheBrushModelsAfterTheWorld) {
    testdata::TBoxLook look;
    look.Submodels = {{{0, 0, 0}, {8, 8, 8}}, {{16, 16, 16}, {32, 32, 32}}};
    TBytes map = testdata::MakeBoxRoom(&look);
    TMapMesh world, all;
    std::string error;
    ASSERT_TRUE(LoadBsp(map, world, error)) << error;
    ASSERT_EQ(world.Models.size(), 1u);
    EXPECT_EQ(world.Faces.size(), 6u);
    ASSERT_TRUE(LoadBsp(map, all, error, true)) << error;
    ASSERT_EQ(all.Models.size(), 3u);
    ASSERT_EQ(all.Faces.size(), 18u);
    for (size_t m = 0; m < 3; ++m) {
        EXPECT_EQ(all.Models[m].FirstFace, 6 * m);
        EXPECT_EQ(all.Models[m].FaceCount, 6u);
    }
    EXPECT_EQ(all.Verts[all.Faces[12].First][0], 16.0f);  // the second brush model's corner
    // both brush models rewritten to name all 18 faces: the second is left out
    ByteReader lump(map.data() + 4 + 14 * 8, 8);
    const size_t models = lump.u32();
    for (size_t m = 1; m < 3; ++m) {
        testdata::Patch32(map, models + m * 64 + 56, 0);
        testdata::Patch32(map, models + m * 64 + 60, 18);
    }
    ASSERT_TRUE(LoadBsp(map, all, error, true)) << error;
    ASSERT_EQ(all.Models.size(), 2u);
    EXPECT_EQ(all.Models[1].FaceCount, 18u);
}

// --- textures and light ----------------------------------------------

TEST(Surfaces, BoxRoomTexturesAndLightMaps) {
    testdata::TBoxLook look;
    look.Brightness = {10, 128, 64, 200, 96, 0};
    const TBytes map = testdata::MakeBoxRoom(&look);
    const TBytes palette = testdata::MakeBoxPalette();
    TMapMesh mesh;
    TMapSurfaces surf;
    std::string error;
    ASSERT_TRUE(LoadBsp(map, mesh, error)) << error;
    ASSERT_TRUE(LoadSurfaces(map, mesh, palette, surf, error)) << error;
    ASSERT_EQ(surf.Textures.size(), 2u);
    const TMapTexture& wall = surf.Textures[0];
    EXPECT_EQ(wall.Name, "wall");
    ASSERT_EQ(wall.Levels.size(), 4u);  // the file's mip levels
    EXPECT_EQ(wall.Levels[3].size(), 2u * 2u * 4u);
    // texel (0,0) left half, (15,0) right half, in the palette's colours
    EXPECT_EQ(std::vector<uint8_t>(wall.Levels[0].begin(), wall.Levels[0].begin() + 4),
              (std::vector<uint8_t>{200, 60, 40, 255}));
    EXPECT_EQ(std::vector<uint8_t>(wall.Levels[0].begin() + 60, wall.Levels[0].begin() + 64),
              (std::vector<uint8_t>{40, 80, 220, 255}));
    ASSERT_EQ(surf.Faces.size(), 6u);
    ASSERT_EQ(surf.TexCoords.size(), mesh.Verts.size());
    for (size_t i = 0; i < 6; ++i) {
        const TFaceSurface& f = surf.Faces[i];
        EXPECT_EQ(f.Texture, i >= 4 ? 1 : 0);
        EXPECT_EQ(f.Kind, TSurfaceKind::Lit);
        // a wall is 16 texels across and 8 high: 3 x 3 luxels
        ASSERT_EQ(f.LightW * f.LightH, 9u) << i;
        EXPECT_EQ(surf.Luxels[f.LightAt + 4], look.Brightness[i]) << i;
        for (uint32_t k = 0; k < mesh.Faces[i].Count; ++k) {
            const auto& lc = surf.LightCoords[mesh.Faces[i].First + k];
            EXPECT_TRUE(lc[0] >= 0.5f && lc[0] <= float(f.LightW) - 0.5f && lc[1] >= 0.5f &&
                        lc[1] <= float(f.LightH) - 0.5f)
                << i;
        }
    }
}

TEST(Surfaces, LevelsWithoutTexturesLightOrPaletteFail) {
    testdata::TBoxLook noTex, noLight;
    noTex.Textures = false;
    noLight.Light = false;
    const testdata::TBoxLook lit;
    struct TCase {
        TBytes Map, Palette;
        std::string Note;
    } cases[] = {
        {testdata::MakeBoxRoom(), testdata::MakeBoxPalette(), "the level holds no textures"},
        {testdata::MakeBoxRoom(&noTex), testdata::MakeBoxPalette(), "the level holds no textures"},
        {testdata::MakeBoxRoom(&noLight), testdata::MakeBoxPalette(), "the level has no light"},
        {testdata::MakeBoxRoom(&lit), TBytes(767, 1), "the palette gfx/palette.lmp is missing or too short"},
    };
    for (const TCase& c : cases) {
        TMapMesh mesh;
        TMapSurfaces surf;
        std::string error, note;
        ASSERT_TRUE(LoadBsp(c.Map, mesh, error)) << error;
        EXPECT_FALSE(LoadSurfaces(c.Map, mesh, c.Palette, surf, note)) << c.Note;
        EXPECT_EQ(note, c.Note);
        EXPECT_TRUE(surf.Textures.empty() && surf.Luxels.empty());
    }
}

// A face lit by two styles has a map for each, one after the other.
TEST(Surfaces, EachStyleOfAFaceHasItsMap) {
    testdata::TBoxLook look;
    look.SecondStyles[3] = 6;
    look.Brightness[3] = 40;
    const TBytes map = testdata::MakeBoxRoom(&look);
    TMapMesh mesh;
    TMapSurfaces surf;
    std::string error;
    ASSERT_TRUE(LoadBsp(map, mesh, error)) << error;
    ASSERT_TRUE(LoadSurfaces(map, mesh, testdata::MakeBoxPalette(), surf, error)) << error;
    for (size_t i = 0; i < 6; ++i) {
        const TFaceSurface& f = surf.Faces[i];
        ASSERT_EQ(f.StyleCount, i == 3 ? 2 : 1) << i;
        EXPECT_EQ(f.Styles[0], 0);
    }
    const TFaceSurface& two = surf.Faces[3];
    EXPECT_EQ(two.Styles[1], 6);
    EXPECT_EQ(surf.Luxels[two.LightAt + 9 + 4], 40);  // the second map, after the first's 3 x 3
    EXPECT_EQ(surf.Luxels.size(), 7u * 9u);
}

// A texture table naming one large texture many times over, and faces all
// naming the same light map, stay within the file's size.
TEST(Surfaces, RepeatedTexturesAndLightMapsAreBounded) {
    const testdata::TBoxLook look;
    TBytes map = testdata::MakeBoxRoom(&look);
    TMapMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadBsp(map, mesh, error)) << error;
    // the texture table rewritten: 4000 entries, all at the first texture
    const auto lump = [&](int i) {
        ByteReader r(map.data() + 4 + size_t(i) * 8, 8);
        const uint32_t pos = r.u32();
        return std::pair<size_t, size_t>(pos, r.u32());
    };
    const auto [texPos, texLen] = lump(2);
    TBytes table;
    testdata::Put32(table, 4000);
    for (int i = 0; i < 4000; ++i) testdata::Put32(table, 4 + 4 * 4000);
    table.insert(table.end(), map.begin() + long(texPos) + 12, map.begin() + long(texPos + texLen));
    TBytes big(map.begin(), map.begin() + long(texPos));
    big.insert(big.end(), table.begin(), table.end());
    big.insert(big.end(), map.begin() + long(texPos + texLen), map.end());
    const int64_t grow = int64_t(table.size()) - int64_t(texLen);
    for (int i = 0; i < 15; ++i) {
        const auto [pos, len] = lump(i);
        if (pos > texPos) testdata::Patch32(big, 4 + size_t(i) * 8, uint32_t(int64_t(pos) + grow));
    }
    testdata::Patch32(big, 4 + 2 * 8 + 4, uint32_t(table.size()));
    TMapSurfaces surf;
    ASSERT_TRUE(LoadSurfaces(big, mesh, testdata::MakeBoxPalette(), surf, error)) << error;
    size_t texels = 0;
    for (const TMapTexture& t : surf.Textures) texels += size_t(t.Width) * t.Height;
    EXPECT_LE(texels, table.size());
    EXPECT_GT(surf.Textures.size(), 10u);
    EXPECT_LT(surf.Textures.size(), 4000u);
    // every face's light map at offset 0 of a table holding one: two of
    // them are read, the other faces stay dark
    for (size_t f = 0; f < mesh.Faces.size(); ++f) testdata::Patch32(map, lump(7).first + f * 20 + 16, 0);
    testdata::Patch32(map, 4 + 8 * 8 + 4, 9);
    ASSERT_TRUE(LoadBsp(map, mesh, error)) << error;
    ASSERT_TRUE(LoadSurfaces(map, mesh, testdata::MakeBoxPalette(), surf, error)) << error;
    EXPECT_EQ(surf.Luxels.size(), 18u);
    EXPECT_EQ(std::count_if(surf.Faces.begin(), surf.Faces.end(), [](const TFaceSurface& f) { return f.LightW > 0; }),
              2);
    EXPECT_EQ(surf.Faces[5].Light, 0);
}

// --- alias models --------------------------------------------------------

TEST(Alias, RealModelsLoad) {
    const fs::path progs = fs::path(BRV_QUAKE_DIR) / "id1" / "progs";
    if (!fs::exists(progs / "zombie.mdl")) GTEST_SKIP() << "no models at " << progs;
    std::ifstream pin(fs::path(BRV_QUAKE_DIR) / "id1" / "gfx" / "palette.lmp", std::ios::binary);
    const TBytes palette((std::istreambuf_iterator<char>(pin)), std::istreambuf_iterator<char>());
    int models = 0;
    for (const auto& entry : fs::directory_iterator(progs)) {
        if (entry.path().extension() != ".mdl") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TAliasModel m;
        std::string error;
        ASSERT_TRUE(LoadAlias(bytes, palette, m, error)) << entry.path() << ": " << error;
        EXPECT_FALSE(m.Skins.empty() || m.Frames.empty() || m.Triangles.empty()) << entry.path();
        for (const auto& f : m.Frames) EXPECT_EQ(f.size(), m.VertexCount);
        ++models;
    }
    EXPECT_GT(models, 5);
}

TEST(Alias, BrokenModelsFailWithoutReadingOutside) {
    const TBytes good = testdata::MakeQuadModel();
    const TBytes palette = testdata::MakeBoxPalette();
    TAliasModel m;
    std::string error;
    ASSERT_TRUE(LoadAlias(good, palette, m, error)) << error;
    ASSERT_EQ(m.Frames.size(), 2u);
    EXPECT_EQ(m.Triangles.size(), 2u);
    EXPECT_FLOAT_EQ(m.Frames[0][3][2], 32.0f);   // frame 0 stands from 0 to 32
    EXPECT_FLOAT_EQ(m.Frames[1][0][2], -60.0f);  // frame 1 from -60
    EXPECT_EQ(m.Skins[0][0], 240);
    // every length short of the whole, and counts larger than the file
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(LoadAlias({good.data(), n}, palette, m, error)) << n;
    for (size_t field : {48u, 52u, 56u, 60u, 64u, 68u}) {  // skins, width, height, verts, triangles, frames
        for (uint32_t v : {0x7fffffffu, 0x10000u, 0xffffffffu}) {
            TBytes b = good;
            testdata::Patch32(b, field, v);
            EXPECT_FALSE(LoadAlias(b, palette, m, error)) << field << " " << v;
        }
    }
}

// --- sprites ---------------------------------------------------------------

TEST(Sprite, FramesLoadAndBrokenFilesFailWithoutReadingOutside) {
    const TBytes good = testdata::MakeSprite();
    const TBytes palette = testdata::MakeBoxPalette();
    TSpriteModel sp;
    std::string error;
    ASSERT_TRUE(LoadSprite(good, palette, sp, error)) << error;
    ASSERT_EQ(sp.Frames.size(), 2u);
    const TSpriteFrame& f = sp.Frames[1];
    EXPECT_EQ(f.Width, 16u);
    EXPECT_EQ(f.Left, -8);
    EXPECT_EQ(f.Up, 8);
    EXPECT_EQ(f.Rgba[3], 255);         // the left half is drawn
    EXPECT_EQ(f.Rgba[15 * 4 + 3], 0);  // colour 255 is see-through
    EXPECT_EQ(sp.Frames[0].Rgba[0], 240);
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(LoadSprite({good.data(), n}, palette, sp, error)) << n;
    // frame count, a frame's type (a group of 2^31), its width and height
    for (size_t field : {24u, 36u, 48u, 52u}) {
        for (uint32_t v : {0x7fffffffu, 0x10000u, 0xffffffffu}) {
            TBytes b = good;
            testdata::Patch32(b, field, v);
            EXPECT_FALSE(LoadSprite(b, palette, sp, error)) << field << " " << v;
        }
    }
}

// --- PAK archives and the search path -----------------------------------

TEST(Pak, FindsEntriesAndSkipsThoseOutsideTheFile) {
    TBytes pak = testdata::MakePak({{"maps/box.bsp", {1, 2, 3}}, {"sound/a.wav", {4, 5}}});
    EXPECT_EQ(FindInPak(pak, "MAPS/Box.bsp"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FindInPak(pak, "sound/a.wav"), (std::vector<uint8_t>{4, 5}));
    EXPECT_FALSE(FindInPak(pak, "sound/b.wav"));
    // the second entry's length runs past the end
    TBytes bad = pak;
    testdata::Patch32(bad, bad.size() - 4, 1000);
    EXPECT_FALSE(FindInPak(bad, "sound/a.wav"));
    EXPECT_TRUE(FindInPak(bad, "maps/box.bsp"));
    // a directory outside the file, a directory of part of an entry, no magic
    TBytes dirOut = pak;
    testdata::Patch32(dirOut, 4, 1u << 30);
    TBytes dirOdd = pak;
    testdata::Patch32(dirOdd, 8, 70);
    TBytes magic = pak;
    magic[0] = 'X';
    for (const TBytes& b : {dirOut, dirOdd, magic, TBytes(pak.begin(), pak.begin() + 7), TBytes{}})
        EXPECT_FALSE(FindInPak(b, "maps/box.bsp"));
    for (size_t n = 0; n < pak.size(); ++n) FindInPak({pak.data(), n}, "sound/a.wav");
}

TEST(GameFiles, SearchOrderGameDirThenId1PaksOverLooseFiles) {
    TTempDir t;
    const fs::path q = t.Path;
    WriteFile(q / "id1/maps/loose.bsp", {1});
    WriteFile(q / "id1/pak0.pak", testdata::MakePak({{"maps/inpak.bsp", {2}}, {"maps/both.bsp", {3}}}));
    WriteFile(q / "id1/pak1.pak", testdata::MakePak({{"maps/both.bsp", {4}}}));
    WriteFile(q / "id1/maps/both.bsp", {5});
    WriteFile(q / "Mod/MAPS/loose.bsp", {6});
    const std::string quake = q.string();
    EXPECT_EQ(LoadGameFile(quake, "", "maps/loose.bsp"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(LoadGameFile(quake, "", "maps/inpak.bsp"), (std::vector<uint8_t>{2}));
    // the later archive overrides the earlier one and the loose file
    EXPECT_EQ(LoadGameFile(quake, "", "maps/both.bsp"), (std::vector<uint8_t>{4}));
    // the game directory comes first, its name and folders in any case
    EXPECT_EQ(LoadGameFile(quake, "mod", "maps/loose.bsp"), (std::vector<uint8_t>{6}));
    EXPECT_EQ(LoadGameFile(quake, "mod", "maps/inpak.bsp"), (std::vector<uint8_t>{2}));
    EXPECT_FALSE(LoadGameFile(quake, "", "maps/none.bsp"));
    EXPECT_FALSE(LoadGameFile(quake, "", "../id1/maps/loose.bsp"));
    EXPECT_FALSE(LoadGameFile("", "", "maps/loose.bsp"));
    EXPECT_FALSE(LoadGameFile((q / "nowhere").string(), "", "maps/loose.bsp"));
}

TEST(Pak, DirectoryLargerThanAnyRealOneIsRefusedUnread) {
    const auto header = [](uint32_t dirLen) {
        TBytes h = {'P', 'A', 'C', 'K'};
        testdata::Put32(h, 12);
        testdata::Put32(h, dirLen);
        return h;
    };
    uint32_t pos = 0, len = 0;
    EXPECT_TRUE(ParsePakHeader(header(uint32_t(kMaxPakDirectory)), 1ull << 33, pos, len));
    EXPECT_FALSE(ParsePakHeader(header(uint32_t(kMaxPakDirectory + kPakEntrySize)), 1ull << 33, pos, len));
    EXPECT_FALSE(ParsePakHeader(header(0xffffffc0u), 1ull << 33, pos, len));

    // A sparse pak1.pak whose 1 GiB directory starts with an entry that
    // would override pak0's: it is passed over without a byte of it read.
    TTempDir t;
    WriteFile(t.Path / "id1/pak0.pak", testdata::MakePak({{"maps/x.bsp", {7}}}));
    TBytes huge = header(1u << 30);
    char name[56] = "maps/x.bsp";
    huge.insert(huge.end(), name, name + 56);
    testdata::Put32(huge, 0);
    testdata::Put32(huge, 4);
    const fs::path hugePath = t.Path / "id1/pak1.pak";
    WriteFile(hugePath, huge);
    fs::resize_file(hugePath, 12 + (1ull << 30));
    TGameFiles files;
    EXPECT_EQ(files.Load(t.Path.string(), "", "maps/x.bsp"), (std::vector<uint8_t>{7}));
    EXPECT_EQ(files.DirectoryBytesRead(), kPakEntrySize);
}

TEST(GameFiles, PakDirectoriesAreReadOnceAndLookedUpByName) {
    std::vector<std::pair<std::string, TBytes>> entries;
    for (int i = 0; i < 3000; ++i) entries.push_back({"sound/s" + std::to_string(i) + ".wav", {uint8_t(i)}});
    entries.push_back({"SOUND/s5.wav", {0xee}});  // a second of the same name: the first counts
    TTempDir t;
    const fs::path pak = t.Path / "id1/pak0.pak";
    WriteFile(pak, testdata::MakePak(entries));
    const std::string quake = t.Path.string();
    TGameFiles files;
    for (int round = 0; round < 3; ++round) {
        for (int i : {0, 5, 1234, 2999}) {
            const std::string name = "sound/S" + std::to_string(i) + ".WAV";
            EXPECT_EQ(files.Load(quake, "", name), (std::vector<uint8_t>{uint8_t(i)})) << name;
        }
        EXPECT_FALSE(files.Load(quake, "", "sound/s3000.wav"));
        EXPECT_FALSE(files.Load(quake, "", "sound/s"));
    }
    EXPECT_EQ(files.DirectoryBytesRead(), entries.size() * kPakEntrySize);
    // A PAK replaced by another is read again.
    WriteFile(pak, testdata::MakePak({{"sound/s5.wav", {1, 2}}}));
    EXPECT_EQ(files.Load(quake, "", "sound/s5.wav"), (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(files.Load(quake, "", "sound/s0.wav"));
    EXPECT_EQ(files.DirectoryBytesRead(), (entries.size() + 1) * kPakEntrySize);
}

// --- camera --------------------------------------------------------------

TEST(Camera, ArgumentsTurnBackIntoThePlayersView) {
    const TCamera c = TCamera::FromArgs(-100, -30, 50, 90 - 45, 10);
    EXPECT_EQ(c.Origin, (TMapVec{100, 50, 30}));
    EXPECT_FLOAT_EQ(c.Yaw, 45);
    EXPECT_FLOAT_EQ(c.Pitch, 10);
    EXPECT_FLOAT_EQ(c.Eye()[2], 30 + kViewHeight);
}

TEST(Camera, ProjectsAsThePlayerSees) {
    const int w = 400, h = 300;
    struct TCase {
        const char* Name;
        float Yaw, Pitch;
        TMapVec Point;
        float X, Y;  // where it must appear
    };
    const float eye = kViewHeight;
    const TCase cases[] = {
        {"ahead along +x", 0, 0, {100, 0, eye}, 200, 150},
        {"ahead along +y", 90, 0, {0, 100, eye}, 200, 150},
        {"left is +y", 0, 0, {100, 100, eye}, 0, 150},  // 45 degrees: the left edge
        {"right is -y", 0, 0, {100, -100, eye}, 400, 150},
        {"up is +z", 0, 0, {100, 0, eye + 25}, 200, 150 - 25.0f * 200 / 100},
        {"pitch down looks down", 0, 45, {100, 0, eye - 100}, 200, 150},
    };
    for (const TCase& c : cases) {
        TCamera cam;
        cam.Yaw = c.Yaw;
        cam.Pitch = c.Pitch;
        const auto p = cam.Project(c.Point, w, h);
        ASSERT_TRUE(p) << c.Name;
        EXPECT_NEAR((*p)[0], c.X, 0.01) << c.Name;
        EXPECT_NEAR((*p)[1], c.Y, 0.01) << c.Name;
    }
    TCamera cam;
    EXPECT_FALSE(cam.Project({-100, 0, eye}, w, h));  // behind
    // a wider picture keeps the horizontal field: 45 degrees left is still the edge
    EXPECT_NEAR((*cam.Project({100, 100, eye}, 800, 300))[0], 0, 0.01);
}

// --- what a block gives the renderer --------------------------------------

namespace {
void LoadDemo(TDemoDocument& doc, const TByteVec& bytes) {
    // One file per test process: the tests run side by side.
    const fs::path p = fs::temp_directory_path() / ("brv-view3d-scene-" + std::to_string(getpid()) + ".dem");
    SaveBytes(p.string(), bytes);
    TNullHost host;
    ReadDemo(doc, p.string(), host, {});
    fs::remove(p);
}
}  // namespace

TEST(Scene, CameraSoundsAndEntitiesOfABlock) {
    msgs::EntityUpdate player{.entity = 1, .hasX = true, .hasY = true, .hasZ = true, .x = 80, .y = 160, .z = 240};
    msgs::EntityUpdate still{.entity = 2};  // no origin and no baseline: 0, 0, 0
    msgs::EntityUpdate mover{.entity = 3, .hasX = true, .x = 8};
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp"}, {"a.wav", "b.wav"}), msgs::SetView(1)});
    b.Block({msgs::Time(1.5f), msgs::Sound(0, 8, 2, {0, 0, 0}), msgs::Sound(3, 8, 1, {0, 0, 0}),
             msgs::Sound(0, 8, 9, {0, 0, 0}), msgs::UpdateEntity(player), msgs::UpdateEntity(still),
             msgs::UpdateEntity(mover)},
            {10, 45, 0});
    b.Block({msgs::Nop()}, {10, 45, 0});
    TDemoDocument doc;
    LoadDemo(doc, b.Bytes());
    ASSERT_EQ(doc.BlockCount(), 3u);
    const TBlockScene s = SceneOf(doc.Block(1));
    EXPECT_EQ(std::vector<float>(s.Camera, s.Camera + 5), (std::vector<float>{-10, -30, 20, 45, 10}));
    ASSERT_EQ(s.Events.size(), 5u);
    // sounds as Sounds rows (number - 1), the volume and attenuation bytes
    // skipped when the flags say they are there; an unknown number stays
    EXPECT_TRUE(s.Events[0].IsSound);
    EXPECT_EQ(s.Events[0].SoundRow, 1);
    EXPECT_EQ(s.Events[1].SoundRow, 0);
    EXPECT_EQ(s.Events[2].SoundRow, 8);
    EXPECT_FALSE(s.Events[3].IsSound);
    EXPECT_EQ(s.Events[3].Origin, (TVec3{10, 20, 30}));
    EXPECT_EQ(s.Events[4].Origin, (TVec3{1, 0, 0}));
    // a block with no camera update: origin 0, 0, 0 and angles 10, 45, 0
    const TBlockScene z = SceneOf(doc.Block(2));
    EXPECT_EQ(std::vector<float>(z.Camera, z.Camera + 5), (std::vector<float>{-0.0f, -0.0f, 0, 45, 10}));
    EXPECT_TRUE(std::signbit(z.Camera[0]));
}

TEST(Scene, EntitiesCarryTheirModelFrameAndAngles) {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp", "progs/zombie.mdl"}, {"a.wav"}), msgs::SetView(1),
             msgs::SpawnBaseline(2, 2, {8, 8, 8})});
    msgs::EntityUpdate named{
        .entity = 2, .hasX = true, .x = 80, .hasYaw = true, .yaw = 64, .hasFrame = true, .frame = 7};
    msgs::EntityUpdate unnamed{.entity = 5, .hasX = true, .x = 80};
    b.Block({msgs::Time(1.0f), msgs::UpdateEntity(named), msgs::UpdateEntity(unnamed)});
    TDemoDocument doc;
    LoadDemo(doc, b.Bytes());
    const TBlockScene s = SceneOf(doc.Block(1));
    ASSERT_EQ(s.Events.size(), 2u);
    EXPECT_EQ(s.Events[0].Model, "progs/zombie.mdl");
    EXPECT_EQ(s.Events[0].Frame, 7);
    EXPECT_FLOAT_EQ(s.Events[0].Angles[1], 90.0f);
    EXPECT_EQ(s.Events[1].Model, "");
    EXPECT_EQ(s.Events[1].Frame, 0);
}

// The player's weapon of the block's clientdata in each protocol, its
// lightstyle messages, and the level's brush models at 0, 0, 0 kept.
TEST(Scene, WeaponLightStylesAndBrushModels) {
    // protocol 15: bits weapon frame and weapon; 666 adds bit 16, the
    // weapon's high byte, and bit 24, the frame's
    const TByteVec net = {15, 0x00, 0x50, 1, 0, 0, 0, 3, 2, 100, 0, 25, 0, 0, 0, 0, 1};
    const TByteVec fitz = {15, 0x00, 0xd0, 0x81, 0x01, 1, 0, 0, 0, 3, 2, 100, 0, 25, 0, 0, 0, 0, 1, 1, 1};
    for (int protocol : {15, 666}) {
        TDemoBuilder b;
        b.Block({msgs::ServerInfo("box", {"maps/box.bsp", "*1", "progs/v_axe.mdl"}, {"a.wav"}, protocol),
                 msgs::SetView(1), msgs::SpawnBaseline(2, 2, {0, 0, 0})});
        b.Block({msgs::Time(1.0f), protocol == 15 ? net : fitz, msgs::LightStyle(3, "abc"), msgs::LightStyle(0, "m"),
                 msgs::UpdateEntity({.entity = 2}), msgs::UpdateEntity({.entity = 4})});
        TDemoDocument doc;
        LoadDemo(doc, b.Bytes());
        ASSERT_EQ(doc.BlockCount(), 2u);
        const TBlockScene s = SceneOf(doc.Block(1));
        EXPECT_FLOAT_EQ(s.Time, 1.0f);
        ASSERT_TRUE(s.HasClientData) << protocol;
        EXPECT_EQ(s.ViewModel, protocol == 15 ? 2 : 2 + 256) << protocol;
        EXPECT_EQ(s.ViewFrame, protocol == 15 ? 3 : 3 + 256) << protocol;
        EXPECT_EQ(ModelNameOf(s.ViewModel, doc.Models()), protocol == 15 ? "*1" : "");
        EXPECT_EQ(s.LightStyles, (std::vector<std::pair<int32_t, std::string>>{{3, "abc"}, {0, "m"}}));
        ASSERT_EQ(s.Events.size(), 1u);  // the door at rest; the other entity has no place
        EXPECT_EQ(s.Events[0].Model, "*1");
        EXPECT_FALSE(SceneOf(doc.Block(0)).HasClientData);
    }
    // a real demo's weapon is the model the game draws it with
    const fs::path demo = fs::path(BRV_DEMO_DIR) / "e1m3.dem";
    if (!fs::exists(demo)) GTEST_SKIP() << "no demo at " << demo;
    TDemoDocument doc;
    TNullHost host;
    ReadDemo(doc, demo.string(), host);
    const TBlockScene s = SceneOf(doc.Block(365));
    ASSERT_TRUE(s.HasClientData);
    EXPECT_EQ(ModelNameOf(s.ViewModel, doc.Models()).rfind("progs/v_", 0), 0u) << s.ViewModel;
}

// The level as it stands at a block: light styles set by its messages so
// far and the static entities spawned, both cleared by the next level's
// serverinfo, the same whether the blocks come one after the other or out
// of order.
TEST(Scene, LevelStateAtABlock) {
    TDemoBuilder b;
    const auto level = [](const char* map) { return msgs::ServerInfo("box", {map, "progs/flame.mdl"}, {"a.wav"}); };
    b.Block({level("maps/box.bsp"), msgs::SetView(1), msgs::SpawnStatic(2, {80, 160, 240})});  // 0
    b.Block({msgs::LightStyle(3, "abc"), msgs::LightStyle(200, "z")});                         // 1
    b.Block({msgs::Nop()});                                                                    // 2
    b.Block({msgs::LightStyle(3, "z")});                                                       // 3
    b.Block({msgs::LightStyle(4, "q"), level("maps/b.bsp")});                                  // 4: cleared after the 4
    b.Block({msgs::Nop()});                                                                    // 5
    TDemoDocument doc;
    LoadDemo(doc, b.Bytes());
    ASSERT_EQ(doc.BlockCount(), 6u);
    const auto styles = [](std::initializer_list<std::pair<size_t, const char*>> set) {
        std::vector<std::string> v(TLevelState::kStyles);
        for (const auto& [i, p] : set) v[i] = p;
        return v;
    };
    const std::vector<std::string> want[] = {styles({}),
                                             styles({{3, "abc"}, {200, "z"}}),
                                             styles({{3, "abc"}, {200, "z"}}),
                                             styles({{3, "z"}, {200, "z"}}),
                                             styles({}),
                                             styles({})};
    const auto check = [&](TLevelTrack& track, size_t i) {
        const TLevelState& s = track.At(doc, i);
        EXPECT_EQ(s.LightStyles, want[i]) << i;
        ASSERT_EQ(s.Statics.size(), i < 4 ? 1u : 0u) << i;
        if (i < 4) {
            EXPECT_EQ(s.Statics[0].Model, 2);
            EXPECT_EQ(s.Statics[0].Origin, (TVec3{10, 20, 30}));
        }
    };
    TLevelTrack inOrder;
    for (size_t i = 0; i < 6; ++i) check(inOrder, i);
    TLevelTrack jumping;
    for (size_t i : {3u, 1u, 5u, 2u, 2u, 3u, 0u, 4u}) check(jumping, i);
}

TEST(Scene, SoundsAreReadInTheDemosOwnProtocol) {
    // protocol 666: flag 16 makes the sound number a short (300 here), flag 8
    // the entity and channel three bytes
    const TByteVec large = {6, 16 | 8, 8, 0, 0, 44, 1, 0, 0, 0, 0, 0, 0};
    const TByteVec small = {6, 0, 8, 0, 7, 0, 0, 0, 0, 0, 0};
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp"}, {"a.wav"}, 666), msgs::SetView(1)});
    b.Block({msgs::Time(1.0f), large, small});
    TDemoDocument doc;
    LoadDemo(doc, b.Bytes());
    ASSERT_EQ(doc.BlockCount(), 2u);
    const TBlockScene s = SceneOf(doc.Block(1));
    ASSERT_EQ(s.Events.size(), 2u);
    EXPECT_EQ(s.Events[0].SoundRow, 299);
    EXPECT_EQ(s.Events[1].SoundRow, 6);
}

// --- playback timing -----------------------------------------------------

TEST(Playback, WaitsForEachBlockAndDropsOnlyWhenTheNextIsDue) {
    TPlayback p(5000);
    // the first timed block is due at once, the next 100 ms later
    EXPECT_EQ(p.Due(10.0f, 5000), 5000);
    EXPECT_FALSE(p.NextDue(10.1f, 5000));
    EXPECT_EQ(p.Due(10.1f, 5000), 5100);
    // late: at 5230 the block of 10.2 is due, and so is 10.2 plus 0.03
    EXPECT_EQ(p.Due(10.2f, 5230), 5200);
    EXPECT_TRUE(p.NextDue(10.23f, 5230));
    EXPECT_FALSE(p.NextDue(10.3f, 5230));
    // a block without a time is due at once and never keeps another back
    EXPECT_EQ(p.Due(0.0f, 5240), 5240);
    EXPECT_TRUE(p.NextDue(0.0f, 5240));
}

TEST(Playback, TimeRunningBackwardsStartsTheClockAgain) {
    TPlayback p(0);
    p.Due(100.0f, 0);
    EXPECT_EQ(p.Due(101.0f, 1000), 1000);
    // a new level starts at 0.5: due at once, the blocks after it keep pace
    EXPECT_FALSE(p.NextDue(0.5f, 1010));
    EXPECT_EQ(p.Due(0.5f, 1010), 1010);
    EXPECT_EQ(p.Due(0.6f, 1010), 1110);
    EXPECT_FALSE(p.NextDue(0.7f, 1110));
}

TEST(Playback, CaptionStaysThreeSecondsOfDemoTime) {
    TPlayback p(0);
    p.NoteCaption(11.0f, "");
    EXPECT_EQ(p.Caption(), "");
    p.NoteCaption(12.0f, "hello");
    EXPECT_EQ(p.Caption(), "hello");
    p.NoteCaption(15.0f, "");
    EXPECT_EQ(p.Caption(), "hello");
    p.NoteCaption(15.01f, "");
    EXPECT_EQ(p.Caption(), "");
    p.NoteCaption(16.0f, "again");
    EXPECT_EQ(p.Caption(), "again");
}

TEST(Playback, CaptionOfABlockWithoutTimeStaysToo) {
    // printed in a block without a time message, after one at 5 s
    TPlayback p(0);
    p.NoteCaption(5.0f, "");
    p.NoteCaption(0.0f, "You got the Grenade Launcher");
    p.NoteCaption(5.2f, "");
    p.NoteCaption(7.9f, "");
    EXPECT_EQ(p.Caption(), "You got the Grenade Launcher");
    p.NoteCaption(8.1f, "");
    EXPECT_EQ(p.Caption(), "");
    // printed before any block had a time: it counts from the first that has
    TPlayback q(0);
    q.NoteCaption(0.0f, "first");
    q.NoteCaption(2.0f, "");
    q.NoteCaption(4.9f, "");
    EXPECT_EQ(q.Caption(), "first");
    q.NoteCaption(5.1f, "");
    EXPECT_EQ(q.Caption(), "");
}

TEST(Playback, SpeedScalesTheWaitsAndAChangeKeepsThePresentMoment) {
    // blocks 100 ms of demo time apart, at each speed
    const int64_t expected[kPlaySpeedCount] = {400, 200, 100, 50, 25};
    for (int i = 0; i < kPlaySpeedCount; ++i) {
        TPlayback p(0, 0, kPlaySpeeds[i]);
        EXPECT_EQ(p.Due(1.0f, 0), 0);
        EXPECT_EQ(p.Due(1.1f, 0), expected[i]) << kPlaySpeeds[i];
    }
    // halfway through the wait for 1.2 s (due at 200) the speed goes to 4x:
    // the 100 ms of demo time left take 25 ms now
    TPlayback p(0);
    p.Due(1.0f, 0);
    p.Due(1.2f, 0);
    p.SetSpeed(4.0, 100);
    EXPECT_EQ(p.LastDue(), 125);
    EXPECT_EQ(p.Due(1.4f, 125), 175);
    EXPECT_FALSE(p.NextDue(1.45f, 175));
    p.SetSpeed(-1, 175);  // not a speed
    EXPECT_EQ(p.Speed(), 4.0);
}

TEST(Playback, PauseHoldsStepsMoveOneBlockAndAPickStartsAfresh) {
    TPlayback p(0, 3);
    p.Take();
    EXPECT_EQ(p.Due(2.0f, 0), 0);
    p.Advance();
    EXPECT_EQ(p.Row(), 4);
    p.Take();
    p.Due(2.5f, 100);
    // steps only while paused
    EXPECT_FALSE(p.Step(1, 10));
    p.Pause();
    EXPECT_TRUE(p.Step(1, 10));
    EXPECT_TRUE(p.Moved());
    EXPECT_EQ(p.Row(), 5);
    p.Advance();  // a moved playback shows the block it was moved to first
    EXPECT_EQ(p.Row(), 5);
    p.Take();
    EXPECT_FALSE(p.Moved());
    EXPECT_EQ(p.Due(3.0f, 9000), 9000);  // the step's block is due at once
    EXPECT_TRUE(p.Step(-1, 10));
    EXPECT_TRUE(p.Step(-1, 10));
    EXPECT_EQ(p.Row(), 3);
    p.Take();
    p.Due(2.0f, 9500);
    // resumed a second later, the next block comes 500 ms after that
    p.Resume(10500);
    p.Advance();
    EXPECT_EQ(p.Due(2.5f, 10500), 11000);
    // no step past either end
    TPlayback q(0, 0);
    q.Pause();
    EXPECT_FALSE(q.Step(-1, 2));
    EXPECT_TRUE(q.Step(1, 2));
    EXPECT_FALSE(q.Step(1, 2));
    // a pick moves playback while it runs: due at once, the caption goes
    TPlayback r(0, 0);
    r.NoteCaption(1.0f, "hello");
    r.Due(1.0f, 0);
    r.Due(1.5f, 0);
    r.MoveTo(8);
    EXPECT_EQ(r.Caption(), "");
    EXPECT_EQ(r.Row(), 8);
    EXPECT_EQ(r.Due(9.0f, 300), 300);
    EXPECT_EQ(r.Due(9.5f, 300), 800);
}

// --- sounds --------------------------------------------------------------

TEST(Wave, ReadsPcmAndKeepsInsideACutFile) {
    TWave w;
    ASSERT_TRUE(ParseWave(testdata::MakeWave(11025, 8, 100, 100), w));
    EXPECT_EQ(w.Rate, 11025);
    EXPECT_EQ(w.Channels, 1);
    EXPECT_EQ(w.Bits, 8);
    EXPECT_EQ(w.Samples.size(), 100u);
    // the data chunk claims 1000 frames; 100 are there
    const TBytes cut = testdata::MakeWave(22050, 16, 100, 1000);
    ASSERT_TRUE(ParseWave(cut, w));
    EXPECT_EQ(w.Samples.size(), 200u);
    EXPECT_EQ(w.Samples.data() + w.Samples.size(), cut.data() + cut.size());
    // half a 16-bit frame at the end is left out
    TBytes odd = cut;
    odd.push_back(1);
    ASSERT_TRUE(ParseWave(odd, w));
    EXPECT_EQ(w.Samples.size(), 200u);

    TBytes format = testdata::MakeWave(11025, 8, 10, 10);
    format[20] = 3;  // not PCM
    TBytes bits = testdata::MakeWave(11025, 8, 10, 10);
    bits[34] = 12;
    for (const TBytes& b : {format, bits, TBytes{}, TBytes(cut.begin(), cut.begin() + 30)})
        EXPECT_FALSE(ParseWave(b, w));
    for (size_t n = 0; n < cut.size(); ++n) {
        if (ParseWave({cut.data(), n}, w)) {
            EXPECT_LE(w.Samples.data() + w.Samples.size(), cut.data() + n);
        }
    }
}
