#pragma once
// Game data made by the tests: a closed box room as a version-29 level, PAK
// archives and RIFF WAVE sounds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testdata {

using TBytes = std::vector<uint8_t>;

inline void Put32(TBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put16(TBytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutF(TBytes& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}
inline void Patch32(TBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The six inner faces of the box lo..hi, each facing into the room. Half of
// the edges are stored reversed and used through negative surfedges, as a
// level compiler shares them.
// What a box room is drawn with beyond its faces: textures and light.
struct TBoxLook {
    // Two 16 x 16 textures: "wall", its left half (texels 0-7) in colour
    // kWallLeft and its right half in kWallRight, on the four walls; and
    // "floor" all in kFloorColour, on the floor and ceiling. A texel covers
    // 32 units, so a wall's texture starts again at its middle: looking
    // along +x, the front wall (x = hi) shows kWallLeft left of y = 0.
    bool Textures = true;
    // One brightness for each face's light map (128 is the texture as it
    // is), in the order of the faces: -x side, +x side, -y, +y, floor, ceiling.
    bool Light = true;
    std::array<uint8_t, 6> Brightness{128, 128, 128, 128, 128, 128};
    // Each face's light style, and a second one (255 none) whose map has
    // the same brightness again.
    std::array<uint8_t, 6> Styles{0, 0, 0, 0, 0, 0};
    std::array<uint8_t, 6> SecondStyles{255, 255, 255, 255, 255, 255};
    // The second texture's name: "floor"; "sky..." makes the floor and
    // ceiling sky (its front layer, texels 0-7, kWallLeft in rows 0-7 and
    // see-through below, over the back layer in kFloorColour), "*..." liquid.
    std::string FloorName = "floor";
    // Brush models after the world: boxes lo..hi, all in the floor texture
    // at this brightness.
    std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> Submodels;
    uint8_t SubmodelBrightness = 64;
    // The world's tree and visibility: one node on the plane of the floor,
    // holding the floor, the room in front of it (leaf 1, which sees itself
    // and the world's six faces), solid behind it (leaf 0).
    bool Visibility = false;
};
enum : uint8_t { kWallLeft = 1, kWallRight = 2, kFloorColour = 3, kModelColour = 4 };

// A palette (gfx/palette.lmp) giving the box's colours.
inline TBytes MakeBoxPalette() {
    TBytes p(768, 0);
    const uint8_t colours[5][3] = {{0, 0, 0}, {200, 60, 40}, {40, 80, 220}, {60, 200, 90}, {240, 220, 30}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c) p[size_t(i) * 3 + size_t(c)] = colours[i][c];
    return p;
}

inline TBytes MakeBoxMap(std::array<float, 3> worldLo, std::array<float, 3> worldHi, const TBoxLook* look = nullptr) {
    std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> boxes{{worldLo, worldHi}};
    if (look) boxes.insert(boxes.end(), look->Submodels.begin(), look->Submodels.end());
    TBytes planes, verts, faces, edges, surf, models, texinfo, textures, lighting, visibility, nodes, leafs, marks;
    if (look && look->Visibility) {
        Put32(nodes, 4);                              // the floor's plane
        Put16(nodes, uint16_t(-2));                   // in front: leaf 1
        Put16(nodes, uint16_t(-1));                   // behind: leaf 0
        for (int i = 0; i < 6; ++i) Put16(nodes, 0);  // bounds
        Put16(nodes, 4);                              // its face: the floor
        Put16(nodes, 1);
        for (int leaf = 0; leaf < 2; ++leaf) {
            Put32(leafs, uint32_t(leaf ? -1 : -2));       // contents: empty, solid
            Put32(leafs, uint32_t(leaf ? 0 : -1));        // its row of the visibility
            for (int i = 0; i < 6; ++i) Put16(leafs, 0);  // bounds
            Put16(leafs, 0);                              // its faces
            Put16(leafs, uint16_t(leaf ? 6 : 0));
            Put32(leafs, 0);  // ambient sounds
        }
        for (uint16_t f = 0; f < 6; ++f) Put16(marks, f);
        visibility.push_back(1);  // leaf 1 sees leaf 1
    }
    Put16(edges, 0);  // edge 0 is never used
    Put16(edges, 0);
    uint16_t edgeCount = 1;
    for (size_t box = 0; box < boxes.size(); ++box) {
        const auto [lo, hi] = boxes[box];
        std::vector<std::array<float, 3>> v;
        for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
        struct TSide {
            std::array<int, 4> Corners;
            std::array<float, 3> Normal;
            float Dist;
        };
        const TSide sides[6] = {
            {{0, 2, 6, 4}, {1, 0, 0}, lo[0]},   {{1, 5, 7, 3}, {-1, 0, 0}, -hi[0]}, {{0, 4, 5, 1}, {0, 1, 0}, lo[1]},
            {{2, 3, 7, 6}, {0, -1, 0}, -hi[1]}, {{0, 1, 3, 2}, {0, 0, 1}, lo[2]},   {{4, 6, 7, 5}, {0, 0, -1}, -hi[2]},
        };
        const uint16_t firstVert = uint16_t(verts.size() / 12);
        const uint16_t firstFace = uint16_t(faces.size() / 20);
        for (const auto& p : v)
            for (float f : p) PutF(verts, f);
        for (int s = 0; s < 6; ++s) {
            const uint16_t face = uint16_t(firstFace + s);
            for (float f : sides[s].Normal) PutF(planes, f);
            PutF(planes, sides[s].Dist);
            Put32(planes, 0);
            const uint32_t firstSurf = uint32_t(surf.size() / 4);
            for (size_t k = 0; k < 4; ++k) {
                const uint16_t a = uint16_t(firstVert + sides[s].Corners[k]),
                               b = uint16_t(firstVert + sides[s].Corners[(k + 1) % 4]);
                if (k % 2) {
                    Put16(edges, b);
                    Put16(edges, a);
                    Put32(surf, uint32_t(-int32_t(edgeCount)));
                } else {
                    Put16(edges, a);
                    Put16(edges, b);
                    Put32(surf, edgeCount);
                }
                ++edgeCount;
            }
            Put16(faces, face);  // plane
            Put16(faces, 0);     // side
            Put32(faces, firstSurf);
            Put16(faces, 4);
            if (look) {
                // walls: s along y or x, t down; floor and ceiling: s along x, t along y
                const float k = 1.0f / 32;
                const bool flat = s >= 4 || box > 0;
                const std::array<float, 4> vs = flat    ? std::array<float, 4>{k, 0, 0, 0}
                                                : s < 2 ? std::array<float, 4>{0, k, 0, 0}
                                                        : std::array<float, 4>{k, 0, 0, 0};
                const std::array<float, 4> vt =
                    flat ? std::array<float, 4>{0, k, 0, 0} : std::array<float, 4>{0, 0, -k, 0};
                for (float f : vs) PutF(texinfo, f);
                for (float f : vt) PutF(texinfo, f);
                Put32(texinfo, flat ? 1 : 0);  // miptex
                Put32(texinfo, 0);             // flags
                // the light map's size, as the light compiler works it out
                uint32_t size[2];
                for (int a = 0; a < 2; ++a) {
                    const auto& vec = a == 0 ? vs : vt;
                    float mn = 1e9f, mx = -1e9f;
                    for (int c : sides[s].Corners) {
                        float d = vec[3];
                        for (int i = 0; i < 3; ++i) d += v[size_t(c)][size_t(i)] * vec[size_t(i)];
                        mn = std::min(mn, d);
                        mx = std::max(mx, d);
                    }
                    size[a] = uint32_t(std::ceil(mx / 16) - std::floor(mn / 16) + 1);
                }
                Put16(faces, face);  // texinfo
                const uint8_t style = box ? 0 : look->Styles[size_t(s)],
                              second = box ? 255 : look->SecondStyles[size_t(s)];
                for (uint8_t st : {style, second, uint8_t(255), uint8_t(255)}) faces.push_back(st);
                Put32(faces, uint32_t(lighting.size()));
                const uint8_t bright = box ? look->SubmodelBrightness : look->Brightness[size_t(s)];
                lighting.insert(lighting.end(), size_t(size[0]) * size[1] * (second == 255 ? 1 : 2), bright);
            } else {
                Put16(faces, 0);  // texinfo
                Put32(faces, 0);  // styles
                Put32(faces, 0xffffffffu);
            }
        }
        for (float f : lo) PutF(models, f);
        for (float f : hi) PutF(models, f);
        for (int i = 0; i < 3; ++i) PutF(models, 0);
        for (int i = 0; i < 4; ++i) Put32(models, 0);
        Put32(models, box == 0 && look && look->Visibility ? 1 : 0);  // visleafs
        Put32(models, firstFace);
        Put32(models, 6);  // faces
    }
    if (look && look->Textures) {
        const uint32_t count = 2, headerLen = 4 + 4 * count;
        Put32(textures, count);
        const uint32_t mipLen = 40 + 256 + 64 + 16 + 4;
        for (uint32_t i = 0; i < count; ++i) Put32(textures, headerLen + i * mipLen);
        for (uint32_t i = 0; i < count; ++i) {
            char name[16] = {};
            std::strncpy(name, i == 0 ? "wall" : look->FloorName.c_str(), 15);
            const bool sky = i == 1 && look->FloorName.rfind("sky", 0) == 0;
            textures.insert(textures.end(), name, name + 16);
            Put32(textures, 16);
            Put32(textures, 16);
            Put32(textures, 40);
            Put32(textures, 40 + 256);
            Put32(textures, 40 + 256 + 64);
            Put32(textures, 40 + 256 + 64 + 16);
            for (uint32_t side : {16u, 8u, 4u, 2u})
                for (uint32_t y = 0; y < side; ++y)
                    for (uint32_t x = 0; x < side; ++x)
                        textures.push_back(sky && x < side / 2 ? (y < side / 2 ? kWallLeft : 0)
                                           : i == 1            ? kFloorColour
                                           : x < side / 2      ? kWallLeft
                                                               : kWallRight);
        }
    }
    if (look && !look->Light) lighting.clear();

    TBytes out;
    Put32(out, 29);
    const size_t dir = out.size();
    out.resize(dir + 15 * 8, 0);
    const TBytes* lumps[15] = {};
    lumps[1] = &planes;
    lumps[2] = &textures;
    lumps[3] = &verts;
    lumps[4] = &visibility;
    lumps[5] = &nodes;
    lumps[10] = &leafs;
    lumps[11] = &marks;
    lumps[6] = &texinfo;
    lumps[7] = &faces;
    lumps[8] = &lighting;
    lumps[12] = &edges;
    lumps[13] = &surf;
    lumps[14] = &models;
    for (int i = 0; i < 15; ++i) {
        Patch32(out, dir + size_t(i) * 8, uint32_t(out.size()));
        Patch32(out, dir + size_t(i) * 8 + 4, lumps[i] ? uint32_t(lumps[i]->size()) : 0);
        if (lumps[i]) out.insert(out.end(), lumps[i]->begin(), lumps[i]->end());
    }
    return out;
}

// The room the view tests look into: 512 wide and deep, 256 high.
inline TBytes MakeBoxRoom(const TBoxLook* look = nullptr) {
    return MakeBoxMap({-256, -256, -64}, {256, 256, 192}, look);
}

// An alias model (progs/*.mdl) of one square, 32 units wide (y -16..16)
// in the plane x = ahead (0 to 200), skin all kModelColour: in frame 0 it
// stands from z = 0 to 32, in frame 1 from -60 to -28.
inline TBytes MakeQuadModel(int ahead = 0) {
    TBytes b = {'I', 'D', 'P', 'O'};
    Put32(b, 6);
    for (float f : {1.0f, 1.0f, 1.0f, -16.0f, -16.0f, -64.0f}) PutF(b, f);  // scale, origin
    for (int i = 0; i < 4; ++i) PutF(b, 0);                                 // radius, eye
    for (uint32_t v : {1u, 2u, 2u, 4u, 2u, 2u, 0u, 0u}) Put32(b, v);  // skins, 2x2, verts, tris, frames, sync, flags
    PutF(b, 0);                                                       // size
    Put32(b, 0);                                                      // a single skin
    for (int i = 0; i < 4; ++i) b.push_back(kModelColour);
    for (int v = 0; v < 4; ++v) {  // on seam, s, t
        Put32(b, 0);
        Put32(b, uint32_t(v & 1));
        Put32(b, uint32_t(v >> 1));
    }
    for (std::array<uint32_t, 3> t : {std::array<uint32_t, 3>{0, 1, 3}, std::array<uint32_t, 3>{0, 3, 2}}) {
        Put32(b, 1);  // faces front
        for (uint32_t v : t) Put32(b, v);
    }
    for (int f = 0; f < 2; ++f) {
        Put32(b, 0);                                  // a single frame
        for (int i = 0; i < 8; ++i) b.push_back(0);   // bounds
        for (int i = 0; i < 16; ++i) b.push_back(0);  // name
        const uint8_t lo = f == 0 ? 64 : 4;
        for (int v = 0; v < 4; ++v) {
            b.push_back(uint8_t(16 + ahead));            // x = ahead
            b.push_back(v & 1 ? 32 : 0);                 // y
            b.push_back(uint8_t(v & 2 ? lo + 32 : lo));  // z
            b.push_back(0);                              // normal
        }
    }
    return b;
}

// A sprite (progs/*.spr) of two 16 x 16 frames centred on its origin:
// frame 0 all kModelColour, frame 1 kFloorColour on its left half and
// see-through (colour 255) on its right.
inline TBytes MakeSprite() {
    TBytes b = {'I', 'D', 'S', 'P'};
    Put32(b, 1);   // version
    Put32(b, 2);   // type: facing the eye
    PutF(b, 12);   // radius
    Put32(b, 16);  // largest width and height
    Put32(b, 16);
    Put32(b, 2);  // frames
    PutF(b, 0);   // beam length
    Put32(b, 0);  // sync type
    for (int f = 0; f < 2; ++f) {
        Put32(b, 0);             // a single frame
        Put32(b, uint32_t(-8));  // left
        Put32(b, 8);             // up
        Put32(b, 16);
        Put32(b, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) b.push_back(f == 0 ? kModelColour : x < 8 ? kFloorColour : 255);
    }
    return b;
}

inline TBytes MakePak(const std::vector<std::pair<std::string, TBytes>>& files) {
    TBytes out = {'P', 'A', 'C', 'K'};
    Put32(out, 0);
    Put32(out, 0);
    std::vector<uint32_t> at;
    for (const auto& f : files) {
        at.push_back(uint32_t(out.size()));
        out.insert(out.end(), f.second.begin(), f.second.end());
    }
    const uint32_t dirPos = uint32_t(out.size());
    for (size_t i = 0; i < files.size(); ++i) {
        char name[56] = {};
        std::strncpy(name, files[i].first.c_str(), 55);
        out.insert(out.end(), name, name + 56);
        Put32(out, at[i]);
        Put32(out, uint32_t(files[i].second.size()));
    }
    Patch32(out, 4, dirPos);
    Patch32(out, 8, uint32_t(files.size() * 64));
    return out;
}

// A mono PCM sound of frames samples; the data chunk declares declared
// frames (more than there are makes a file cut short).
inline TBytes MakeWave(int rate, int bits, size_t frames, size_t declared) {
    const size_t bytesPer = size_t(bits / 8);
    TBytes out = {'R', 'I', 'F', 'F'};
    Put32(out, uint32_t(36 + declared * bytesPer));
    for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate) * uint32_t(bytesPer));
    Put16(out, uint16_t(bytesPer));
    Put16(out, uint16_t(bits));
    for (char c : std::string("data")) out.push_back(uint8_t(c));
    Put32(out, uint32_t(declared * bytesPer));
    for (size_t i = 0; i < frames * bytesPer; ++i) out.push_back(uint8_t(0x80 + (i % 16)));
    return out;
}

}  // namespace testdata
