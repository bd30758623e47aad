#pragma once
// Quake level files (BSP version 29): the polygons of the world model,
// read through the program's bounds-checked reader. A broken file gives an
// error text, never a read outside the bytes.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

using TMapVec = std::array<float, 3>;

struct TMapFace {
    uint32_t First = 0;                                 // first vertex in TMapMesh::Verts
    uint32_t Count = 0;                                 // at least 3
    TMapVec Normal{};                                   // facing the side the face is seen from
    uint16_t TexInfo = 0;                               // the face's texture placement
    std::array<uint8_t, 4> Styles{255, 255, 255, 255};  // light styles, 255 ends them
    int32_t LightOfs = -1;                              // its light maps in the lighting table, -1 none
    uint32_t FileIndex = 0;                             // its number in the file's face table
};

// A model of the level: its faces, one after the other in TMapMesh::Faces.
// The first model is the world; the others are its brush models ("*1",
// "*2", ...: doors, lifts, platforms), placed by their entities.
struct TMapModel {
    uint32_t FirstFace = 0;
    uint32_t FaceCount = 0;
};

struct TMapMesh {
    std::vector<TMapVec> Verts;  // the faces' corners, face after face
    std::vector<TMapFace> Faces;
    std::vector<TMapModel> Models;  // the world first
    TMapVec Mins{}, Maxs{};         // bounds of every corner
};

constexpr int32_t kBspVersion = 29;

// Reads the faces of the world (the first model; every face when the file
// has no models). Faces whose edges point outside the file's tables are
// left out; a file that is no version-29 level, or whose tables lie outside
// it, fails with a reason in error. So does one whose faces together use
// more than twice the surfedges it holds: the mesh takes at most about 7
// bytes for each byte of the file. With allModels the brush models' faces
// follow the world's, each model in Models; the models together may visit
// at most twice the faces the file holds (real levels give each face to
// one model), later ones are left out.
bool LoadBsp(std::span<const uint8_t> bytes, TMapMesh& mesh, std::string& error, bool allModels = false);

// Which faces of the world can be seen from where, as the level's compiler
// worked it out: the tree that splits the world into leaves, and for each
// leaf the leaves it can see (run-length packed) and the faces it holds.
struct TMapVisibility {
    struct TNode {
        TMapVec Normal{};
        float Dist = 0;
        int32_t Children[2] = {};               // >= 0 a node, else -1 - the leaf
        uint32_t FirstFace = 0, FaceCount = 0;  // its faces, in NodeFaces
    };
    std::vector<TNode> Nodes;
    int32_t Head = 0;
    std::vector<int32_t> VisOfs;                       // per leaf, in Vis; -1 none
    std::vector<std::pair<uint32_t, uint32_t>> Marks;  // per leaf, its run in MarkFaces
    std::vector<uint32_t> MarkFaces;                   // faces of the mesh (kNoFace: none)
    std::vector<uint32_t> NodeFaces;                   // the nodes' faces of the mesh (kNoFace: none)
    std::vector<uint8_t> Vis;
    uint32_t VisLeafs = 0;  // leaves after leaf 0 that the packed rows cover

    static constexpr uint32_t kNoFace = UINT32_MAX;
    // The leaf p lies in; -1 when the tree gives none (a loop, or no tree).
    int32_t LeafAt(const TMapVec& p) const;
    // The world's faces (of the mesh it was read for) that can be seen from
    // leaf: face f visible when seen[f] == stamp. False when the level tells
    // nothing for that leaf (outside the world, no visibility, or leaves
    // that together name more than twice the faces of the table): then all.
    // Time in proportion to the packed row and the table.
    bool Seen(int32_t leaf, std::vector<uint32_t>& seen, uint32_t stamp) const;
    // The first face of the world straight below p (within 2048 units)
    // that takes the point where the line meets its plane (takes(face,
    // point)), as the game finds the light a model stands in; false when
    // none does. The walk goes at most kMaxDepth nodes deep and tries at
    // most kWalkBudget nodes and faces, so a file's tree cannot make it run
    // long.
    static constexpr int kMaxDepth = 256;
    static constexpr int kWalkBudget = 8192;
    bool FaceBelow(const TMapVec& p, const std::function<bool(uint32_t, const TMapVec&)>& takes) const;
};

// Reads the visibility of the world of mesh (as LoadBsp read it); false
// when the level has none usable (every face is then drawn). Every table is
// checked against the file and kept at most once, so it takes at most a
// few times the bytes of its tables.
bool LoadVisibility(std::span<const uint8_t> bytes, const TMapMesh& mesh, TMapVisibility& out);

// What Textured drawing adds to the mesh: the level's own textures in
// colour, where each corner lies on its texture and on its light map, and
// the light maps' brightness.
enum class TSurfaceKind : uint8_t { Lit, Sky, Liquid };

struct TMapTexture {
    std::string Name;
    uint32_t Width = 0, Height = 0;
    // RGBA, level i being (Width >> i) x (Height >> i); the mip levels of
    // the file when they lie inside it, else level 0 alone.
    std::vector<std::vector<uint8_t>> Levels;
    std::vector<uint8_t> Front;  // RGBA, Width x Height; a sky's alone
};

struct TFaceSurface {
    int32_t Texture = -1;  // in TMapSurfaces::Textures, -1 none
    TSurfaceKind Kind = TSurfaceKind::Lit;
    // The face's light maps: LightW x LightH brightness values from LightAt
    // in TMapSurfaces::Luxels, one map for each of its StyleCount light
    // styles (Styles), one after the other; without one (LightW 0) the
    // face has the one brightness Light all over.
    uint32_t LightW = 0, LightH = 0;
    size_t LightAt = 0;
    uint8_t Light = 128;
    std::array<uint8_t, 4> Styles{0, 0, 0, 0};
    uint8_t StyleCount = 0;
    // Where a point of the face lies on its light map: luxel s is
    // Vecs[0] . p + Vecs[0][3], divided by 16, less MinLuxel[0] (t alike).
    std::array<std::array<float, 4>, 2> Vecs{};
    std::array<float, 2> MinLuxel{};
};

struct TMapSurfaces {
    std::vector<TMapTexture> Textures;
    std::vector<TFaceSurface> Faces;  // one for each face of the mesh
    // One for each corner of the mesh: the texel, and the luxel (from the
    // face's light map's top left, centres at .5) it lies on.
    std::vector<std::array<float, 2>> TexCoords, LightCoords;
    // Brightness of the light maps, each style at its normal strength:
    // 128 (kFullLight) shows a texture as it is, 0 black, 255 twice as bright.
    std::vector<uint8_t> Luxels;
};

constexpr uint8_t kFullLight = 128;
constexpr size_t kPaletteSize = 768;  // gfx/palette.lmp: 256 RGB colours
// The largest light map a face may have along either axis; a compiler
// makes at most 18 luxels (256 units). A face with a larger one is dark.
constexpr uint32_t kMaxLightSide = 64;
constexpr uint32_t kMaxTextureSide = 4096;

// Reads the textures and light of the mesh's faces (as LoadBsp read them
// from bytes), coloured through palette. A level with no texture data or
// no lighting, or a palette too short, fails with the reason in note.
// Textures whose pixels lie outside the file are left out; all textures
// together hold at most as many texels as the texture table has bytes and
// all light maps at most twice the luxels of the lighting table, so the
// result stays within a few times the file's size. A sky texture keeps its
// back layer (the right half) in Levels and its front layer (the left
// half, colour 0 see-through) in Front.
bool LoadSurfaces(std::span<const uint8_t> bytes, const TMapMesh& mesh, std::span<const uint8_t> palette,
                  TMapSurfaces& out, std::string& note);
