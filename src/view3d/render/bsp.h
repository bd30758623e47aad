#pragma once
// Quake level files (BSP version 29): the polygons of the world model,
// read through the program's bounds-checked reader. A broken file gives an
// error text, never a read outside the bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using TMapVec = std::array<float, 3>;

struct TMapFace {
    uint32_t First = 0;   // first vertex in TMapMesh::Verts
    uint32_t Count = 0;   // at least 3
    TMapVec Normal{};     // facing the side the face is seen from
};

struct TMapMesh {
    std::vector<TMapVec> Verts;  // the faces' corners, face after face
    std::vector<TMapFace> Faces;
    TMapVec Mins{}, Maxs{};      // bounds of every corner
};

constexpr int32_t kBspVersion = 29;

// Reads the faces of the world (the first model; every face when the file
// has no models). Faces whose edges point outside the file's tables are
// left out; a file that is no version-29 level, or whose tables lie outside
// it, fails with a reason in error. So does one whose faces together use
// more than twice the surfedges it holds: the mesh takes at most about 7
// bytes for each byte of the file.
bool LoadBsp(std::span<const uint8_t> bytes, TMapMesh& mesh, std::string& error);
