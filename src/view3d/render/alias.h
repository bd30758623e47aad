#pragma once
// Quake alias models (progs/*.mdl, version 6): the triangles, the skins in
// colour and the vertex positions of every frame, read through the
// bounds-checked reader. A broken file gives an error text, never a read
// outside its bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "view3d/render/bsp.h"

struct TAliasCorner {
    uint32_t Vertex = 0;
    float S = 0, T = 0;  // on the skin, 0..1
};

struct TAliasModel {
    uint32_t SkinWidth = 0, SkinHeight = 0;
    std::vector<std::vector<uint8_t>> Skins;  // RGBA; of a skin group its first
    std::vector<std::array<TAliasCorner, 3>> Triangles;
    uint32_t VertexCount = 0;
    // Each frame's vertex positions in model space; of a frame group its first.
    std::vector<std::vector<TMapVec>> Frames;
};

constexpr int32_t kAliasVersion = 6;
// Larger than any model the game makes: such a file is junk.
constexpr uint32_t kMaxAliasSkinSide = 2048;

// Reads a model coloured through palette (kPaletteSize bytes). Every count
// is checked against the bytes it needs, so the model takes at most a few
// times the file's size.
bool LoadAlias(std::span<const uint8_t> bytes, std::span<const uint8_t> palette, TAliasModel& model,
               std::string& error);
