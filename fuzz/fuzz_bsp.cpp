// Level files through the BSP reader, and the same bytes as an alias model
// and as a sprite. Whatever the bytes, the load ends
// without a fault; a level it accepts has faces of at least three corners
// lying in its vertex list one after the other, every corner finite and
// inside the bounds, and no more corners than twice the surfedges the file
// can hold (the mesh is bounded by the file). Its textures and light then
// read without a fault either, within the bytes of their tables: no more
// texels than the file has bytes, no more luxels than twice that, each
// face's light map inside the luxels.
#include <cmath>

#include "fuzzcheck.h"
#include "view3d/render/alias.h"
#include "view3d/render/bsp.h"
#include "view3d/render/sprite.h"

namespace {

// The same bytes as an alias model: a model it accepts has every frame
// whole, every corner on a vertex of it, skins of the size it says, and at
// most a few times the file's size in all.
void CheckAlias(const uint8_t* data, size_t size, const std::vector<uint8_t>& palette) {
    TAliasModel m;
    std::string error;
    if (!LoadAlias({data, size}, palette, m, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(!m.Frames.empty() && !m.Skins.empty() && !m.Triangles.empty());
    FUZZ_CHECK(uint64_t(m.Frames.size()) * m.VertexCount * 4 <= size);
    for (const auto& f : m.Frames) FUZZ_CHECK(f.size() == m.VertexCount);
    for (const auto& s : m.Skins) FUZZ_CHECK(s.size() == size_t(m.SkinWidth) * m.SkinHeight * 4);
    FUZZ_CHECK(uint64_t(m.Skins.size()) * m.SkinWidth * m.SkinHeight <= size);
    for (const auto& t : m.Triangles)
        for (const TAliasCorner& c : t) FUZZ_CHECK(c.Vertex < m.VertexCount);
}

// The same bytes as a sprite: one it accepts has frames of the size they
// say, all together no more pixels than the file has bytes.
void CheckSprite(const uint8_t* data, size_t size, const std::vector<uint8_t>& palette) {
    TSpriteModel sp;
    std::string error;
    if (!LoadSprite({data, size}, palette, sp, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(!sp.Frames.empty());
    uint64_t pixels = 0;
    for (const TSpriteFrame& f : sp.Frames) {
        FUZZ_CHECK(f.Width >= 1 && f.Height >= 1 && f.Rgba.size() == size_t(f.Width) * f.Height * 4);
        pixels += uint64_t(f.Width) * f.Height;
    }
    FUZZ_CHECK(pixels <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> palette(kPaletteSize);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i);
    CheckAlias(data, size, palette);
    CheckSprite(data, size, palette);
    TMapMesh mesh;
    std::string error;
    if (!LoadBsp({data, size}, mesh, error, true)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    // the models' runs of faces one after the other, the world's first
    FUZZ_CHECK(!mesh.Models.empty() && mesh.Models[0].FirstFace == 0 && mesh.Models[0].FaceCount > 0);
    uint32_t run = 0;
    for (const TMapModel& m : mesh.Models) {
        FUZZ_CHECK(m.FirstFace == run);
        run += m.FaceCount;
    }
    FUZZ_CHECK(run == mesh.Faces.size());
    // the visibility: a walk down the tree ends, a leaf sees only faces of the world
    TMapVisibility vis;
    if (LoadVisibility({data, size}, mesh, vis)) {
        FUZZ_CHECK(vis.Vis.size() <= size && vis.Nodes.size() <= size / 24 && vis.MarkFaces.size() <= size / 2);
        std::vector<uint32_t> seen(mesh.Faces.size(), 0);
        for (const TMapVec& p : {mesh.Mins, mesh.Maxs, TMapVec{0, 0, 0}}) {
            const int32_t leaf = vis.LeafAt(p);
            FUZZ_CHECK(leaf >= -1 && leaf < int32_t(vis.VisOfs.size()));
            vis.Seen(leaf, seen, 1);
            // the walk to the face below ends, trying faces of the mesh only
            int tries = 0;
            vis.FaceBelow(p, [&](uint32_t f, const TMapVec&) {
                FUZZ_CHECK(f < mesh.Faces.size());
                return ++tries > 3;
            });
            FUZZ_CHECK(tries <= TMapVisibility::kWalkBudget);
        }
        for (size_t f = mesh.Models[0].FaceCount; f < seen.size(); ++f) FUZZ_CHECK(seen[f] == 0);
    }
    FUZZ_CHECK(!mesh.Faces.empty());
    FUZZ_CHECK(mesh.Verts.size() <= 2 * (size / 4));
    FUZZ_CHECK(mesh.Faces.size() <= size / 20);
    size_t next = 0;
    for (const TMapFace& f : mesh.Faces) {
        FUZZ_CHECK(f.First == next && f.Count >= 3);
        next = size_t(f.First) + f.Count;
        FUZZ_CHECK(next <= mesh.Verts.size());
        for (float n : f.Normal) FUZZ_CHECK(std::isfinite(n));
    }
    FUZZ_CHECK(next == mesh.Verts.size());
    for (const TMapVec& v : mesh.Verts)
        for (size_t a = 0; a < 3; ++a) FUZZ_CHECK(std::isfinite(v[a]) && mesh.Mins[a] <= v[a] && v[a] <= mesh.Maxs[a]);

    TMapSurfaces surf;
    if (!LoadSurfaces({data, size}, mesh, palette, surf, error)) {
        FUZZ_CHECK(!error.empty() && surf.Textures.empty());
        return 0;
    }
    size_t texels = 0;
    for (const TMapTexture& t : surf.Textures) {
        FUZZ_CHECK(!t.Levels.empty() && t.Width > 0 && t.Height > 0);
        FUZZ_CHECK(t.Levels[0].size() == size_t(t.Width) * t.Height * 4);
        texels += size_t(t.Width) * t.Height;
    }
    FUZZ_CHECK(texels <= size);
    FUZZ_CHECK(surf.Luxels.size() <= 2 * size);
    FUZZ_CHECK(surf.Faces.size() == mesh.Faces.size() && surf.TexCoords.size() == mesh.Verts.size());
    for (const TFaceSurface& f : surf.Faces) {
        FUZZ_CHECK(f.Texture < int32_t(surf.Textures.size()));
        FUZZ_CHECK(f.LightW <= kMaxLightSide && f.LightH <= kMaxLightSide);
        FUZZ_CHECK(f.StyleCount <= 4 && (f.LightW == 0 || f.StyleCount >= 1));
        FUZZ_CHECK(f.LightAt + size_t(f.LightW) * f.LightH * f.StyleCount <= surf.Luxels.size());
    }
    return 0;
}
