#pragma once
// Game data made by the tests: a closed box room as a version-29 level, PAK
// archives and RIFF WAVE sounds.
#include <array>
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
inline TBytes MakeBoxMap(std::array<float, 3> lo, std::array<float, 3> hi) {
    std::vector<std::array<float, 3>> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
    struct TSide {
        std::array<int, 4> Corners;
        std::array<float, 3> Normal;
        float Dist;
    };
    const TSide sides[6] = {
        {{0, 2, 6, 4}, {1, 0, 0}, lo[0]},  {{1, 5, 7, 3}, {-1, 0, 0}, -hi[0]},
        {{0, 4, 5, 1}, {0, 1, 0}, lo[1]},  {{2, 3, 7, 6}, {0, -1, 0}, -hi[1]},
        {{0, 1, 3, 2}, {0, 0, 1}, lo[2]},  {{4, 6, 7, 5}, {0, 0, -1}, -hi[2]},
    };
    TBytes planes, verts, faces, edges, surf, models;
    for (const auto& p : v)
        for (float f : p) PutF(verts, f);
    Put16(edges, 0);  // edge 0 is never used
    Put16(edges, 0);
    uint16_t edgeCount = 1;
    for (int s = 0; s < 6; ++s) {
        for (float f : sides[s].Normal) PutF(planes, f);
        PutF(planes, sides[s].Dist);
        Put32(planes, 0);
        const uint32_t firstSurf = uint32_t(surf.size() / 4);
        for (size_t k = 0; k < 4; ++k) {
            const uint16_t a = uint16_t(sides[s].Corners[k]), b = uint16_t(sides[s].Corners[(k + 1) % 4]);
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
        Put16(faces, uint16_t(s));  // plane
        Put16(faces, 0);            // side
        Put32(faces, firstSurf);
        Put16(faces, 4);
        Put16(faces, 0);  // texinfo
        Put32(faces, 0);  // styles
        Put32(faces, 0xffffffffu);
    }
    for (float f : lo) PutF(models, f);
    for (float f : hi) PutF(models, f);
    for (int i = 0; i < 3; ++i) PutF(models, 0);
    for (int i = 0; i < 4; ++i) Put32(models, 0);
    Put32(models, 0);  // visleafs
    Put32(models, 0);  // first face
    Put32(models, 6);  // faces

    TBytes out;
    Put32(out, 29);
    const size_t dir = out.size();
    out.resize(dir + 15 * 8, 0);
    const TBytes* lumps[15] = {};
    lumps[1] = &planes;
    lumps[3] = &verts;
    lumps[7] = &faces;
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
inline TBytes MakeBoxRoom() { return MakeBoxMap({-256, -256, -64}, {256, 256, 192}); }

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
