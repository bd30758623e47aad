#include "view3d/render/bsp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "document/bytereader.h"

namespace {

enum {
    kPlanes = 1,
    kTextures = 2,
    kVertexes = 3,
    kVisibility = 4,
    kNodes = 5,
    kTexInfo = 6,
    kFaces = 7,
    kLighting = 8,
    kLeafs = 10,
    kMarkSurfaces = 11,
    kEdges = 12,
    kSurfEdges = 13,
    kModels = 14,
    kLumps = 15
};
constexpr size_t kTexInfoSize = 40, kMipTexHeader = 40;
constexpr size_t kPlaneSize = 20, kVertexSize = 12, kFaceSize = 20, kEdgeSize = 4, kSurfEdgeSize = 4, kModelSize = 64;
// More corners than any compiler makes for one face: such a face is junk.
constexpr uint32_t kMaxFaceEdges = 1024;
// A compiler gives each face surfedges of its own, so the world's faces use
// at most as many as the file holds. Faces may name the same ones again,
// but not more than this many times over in all: the mesh stays within a
// few times the file's size.
constexpr uint64_t kMaxSurfEdgeUses = 2;

struct TLump {
    size_t Pos = 0, Len = 0;
};

// A table of fixed-size records inside the file.
struct TTable {
    const uint8_t* Data = nullptr;
    size_t Count = 0;
    size_t Size = 0;
    ByteReader At(size_t i) const { return i < Count ? ByteReader(Data + i * Size, Size) : ByteReader(); }
};

TTable Table(std::span<const uint8_t> bytes, const TLump& l, size_t recSize) {
    return {bytes.data() + l.Pos, l.Len / recSize, recSize};
}

TMapVec ReadVec(ByteReader& r) {
    TMapVec v;
    for (float& f : v) f = r.f32();
    return v;
}

bool Finite(const TMapVec& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The header's tables, each checked to lie inside the file.
bool ReadLumps(std::span<const uint8_t> bytes, TLump (&lumps)[kLumps], std::string& error) {
    ByteReader r(bytes.data(), bytes.size());
    const int32_t version = r.i32();
    if (!r.ok()) {
        error = "the file is too short for a level";
        return false;
    }
    if (version != kBspVersion) {
        error = "not a version 29 level (version " + std::to_string(version) + ")";
        return false;
    }
    for (TLump& l : lumps) {
        const uint32_t pos = r.u32(), len = r.u32();
        if (!r.ok()) {
            error = "the level's header is cut short";
            return false;
        }
        if (pos > bytes.size() || len > bytes.size() - pos) {
            error = "a table of the level lies outside the file";
            return false;
        }
        l = {pos, len};
    }
    return true;
}

}  // namespace

bool LoadBsp(std::span<const uint8_t> bytes, TMapMesh& mesh, std::string& error, bool allModels) {
    mesh = {};
    TLump lumps[kLumps];
    if (!ReadLumps(bytes, lumps, error)) return false;
    const TTable planes = Table(bytes, lumps[kPlanes], kPlaneSize);
    const TTable verts = Table(bytes, lumps[kVertexes], kVertexSize);
    const TTable faces = Table(bytes, lumps[kFaces], kFaceSize);
    const TTable edges = Table(bytes, lumps[kEdges], kEdgeSize);
    const TTable surf = Table(bytes, lumps[kSurfEdges], kSurfEdgeSize);
    const TTable models = Table(bytes, lumps[kModels], kModelSize);

    // The face ranges of the models read: the world's, and with allModels
    // those of the brush models while they visit at most twice the faces.
    std::vector<std::pair<size_t, size_t>> ranges;
    if (models.Count == 0) {
        ranges.emplace_back(0, faces.Count);
    } else {
        uint64_t visits = 0;
        const size_t wanted = allModels ? models.Count : 1;
        for (size_t mi = 0; mi < wanted; ++mi) {
            ByteReader m = models.At(mi);
            m.skip(56);
            const uint32_t f = m.u32(), n = m.u32();
            const size_t first = std::min<size_t>(f, faces.Count);
            const size_t count = std::min<size_t>(n, faces.Count - first);
            if (mi > 0 && visits + count > 2 * uint64_t(faces.Count)) break;
            visits += count;
            ranges.emplace_back(first, count);
        }
    }

    struct TFaceRef {
        uint16_t PlaneNum = 0, Side = 0, NumEdges = 0, TexInfo = 0;
        uint32_t FirstEdge = 0;
        std::array<uint8_t, 4> Styles{};
        int32_t LightOfs = -1;
    };
    // The face's fields; false when it is left out as junk.
    const auto readFace = [&](size_t fi, TFaceRef& ref) {
        ByteReader f = faces.At(fi);
        ref.PlaneNum = f.u16();
        ref.Side = f.u16();
        ref.FirstEdge = f.u32();
        ref.NumEdges = f.u16();
        ref.TexInfo = f.u16();
        for (uint8_t& st : ref.Styles) st = f.u8();
        ref.LightOfs = f.i32();
        return f.ok() && ref.NumEdges >= 3 && ref.NumEdges <= kMaxFaceEdges && ref.PlaneNum < planes.Count &&
               ref.FirstEdge <= surf.Count && ref.NumEdges <= surf.Count - ref.FirstEdge;
    };
    // Every face could name the same surfedges: the corners they make in all
    // are counted first, so that a file that would multiply itself in memory
    // is refused before anything is built.
    uint64_t uses = 0, used = 0;
    TFaceRef ref;
    for (const auto& [first, count] : ranges)
        for (size_t fi = first; fi < first + count; ++fi)
            if (readFace(fi, ref)) {
                uses += ref.NumEdges;
                ++used;
            }
    if (uses > kMaxSurfEdgeUses * surf.Count) {
        error = "the level's faces use " + std::to_string(uses) + " edges, more than " +
                std::to_string(kMaxSurfEdgeUses) + " times the " + std::to_string(surf.Count) + " it holds";
        return false;
    }
    mesh.Verts.reserve(size_t(uses));
    mesh.Faces.reserve(size_t(used));

    bool any = false;
    mesh.Models.reserve(ranges.size());
    for (const auto& [first, count] : ranges) {
        mesh.Models.push_back({uint32_t(mesh.Faces.size()), 0});
        for (size_t fi = first; fi < first + count; ++fi) {
            if (!readFace(fi, ref)) continue;
            const uint16_t numEdges = ref.NumEdges;
            ByteReader p = planes.At(ref.PlaneNum);
            TMapVec n = ReadVec(p);
            if (!Finite(n)) continue;
            if (ref.Side) n = {-n[0], -n[1], -n[2]};

            const size_t start = mesh.Verts.size();
            bool good = true;
            for (uint32_t e = 0; e < numEdges && good; ++e) {
                ByteReader s = surf.At(ref.FirstEdge + e);
                const int32_t se = s.i32();
                const uint32_t ei = se < 0 ? uint32_t(-int64_t(se)) : uint32_t(se);
                ByteReader er = edges.At(ei);
                const uint16_t v0 = er.u16(), v1 = er.u16();
                const uint16_t vi = se < 0 ? v1 : v0;
                if (!s.ok() || !er.ok() || vi >= verts.Count) {
                    good = false;
                    break;
                }
                ByteReader vr = verts.At(vi);
                const TMapVec v = ReadVec(vr);
                if (!Finite(v)) good = false;
                else mesh.Verts.push_back(v);
            }
            if (!good) {
                mesh.Verts.resize(start);
                continue;
            }
            mesh.Faces.push_back({uint32_t(start), numEdges, n, ref.TexInfo, ref.Styles, ref.LightOfs, uint32_t(fi)});
            for (size_t k = start; k < mesh.Verts.size(); ++k) {
                const TMapVec& v = mesh.Verts[k];
                for (size_t a = 0; a < 3; ++a) {
                    if (!any || v[a] < mesh.Mins[a]) mesh.Mins[a] = v[a];
                    if (!any || v[a] > mesh.Maxs[a]) mesh.Maxs[a] = v[a];
                }
                any = true;
            }
        }
        mesh.Models.back().FaceCount = uint32_t(mesh.Faces.size()) - mesh.Models.back().FirstFace;
    }
    if (mesh.Models.empty() || mesh.Models[0].FaceCount == 0) {
        error = "the level has no faces";
        return false;
    }
    return true;
}

bool LoadVisibility(std::span<const uint8_t> bytes, const TMapMesh& mesh, TMapVisibility& out) {
    out = {};
    TLump lumps[kLumps];
    std::string error;
    if (!ReadLumps(bytes, lumps, error) || mesh.Models.empty()) return false;
    constexpr size_t kNodeSize = 24, kLeafSize = 28;
    const TTable planes = Table(bytes, lumps[kPlanes], kPlaneSize);
    const TTable nodes = Table(bytes, lumps[kNodes], kNodeSize);
    const TTable leafs = Table(bytes, lumps[kLeafs], kLeafSize);
    const TTable marks = Table(bytes, lumps[kMarkSurfaces], 2);
    const TTable models = Table(bytes, lumps[kModels], kModelSize);
    if (nodes.Count == 0 || leafs.Count == 0 || models.Count == 0 || lumps[kVisibility].Len == 0) return false;
    ByteReader m = models.At(0);
    m.skip(36);
    out.Head = m.i32();
    m.skip(12);
    out.VisLeafs = m.u32();
    if (!m.ok() || out.Head < 0 || size_t(out.Head) >= nodes.Count || out.VisLeafs >= leafs.Count) return false;
    out.Nodes.resize(nodes.Count);
    for (size_t i = 0; i < nodes.Count; ++i) {
        ByteReader r = nodes.At(i);
        const uint32_t plane = r.u32();
        TMapVisibility::TNode& n = out.Nodes[i];
        for (int32_t& c : n.Children) {
            const int16_t v = r.i16();
            // a child node must lie further down the table, so that a walk ends
            c = v >= 0 && size_t(v) > i && size_t(v) < nodes.Count ? v : v < 0 ? v : -1;
        }
        r.skip(12);  // bounds
        n.FirstFace = r.u16();
        n.FaceCount = r.u16();
        ByteReader pr = planes.At(plane);
        n.Normal = ReadVec(pr);
        n.Dist = pr.f32();
        if (!pr.ok() || !Finite(n.Normal) || !std::isfinite(n.Dist)) {
            n.Normal = {};
            n.Dist = 0;
        }
    }
    // the mesh's world faces by their number in the file
    std::vector<uint32_t> faceOf(Table(bytes, lumps[kFaces], kFaceSize).Count, TMapVisibility::kNoFace);
    for (uint32_t f = mesh.Models[0].FirstFace; f < mesh.Models[0].FirstFace + mesh.Models[0].FaceCount; ++f)
        if (mesh.Faces[f].FileIndex < faceOf.size()) faceOf[mesh.Faces[f].FileIndex] = f;
    out.MarkFaces.resize(marks.Count);
    for (size_t i = 0; i < marks.Count; ++i) {
        ByteReader r = marks.At(i);
        const uint16_t f = r.u16();
        out.MarkFaces[i] = f < faceOf.size() ? faceOf[f] : TMapVisibility::kNoFace;
    }
    // each node's faces, as far as they lie in the file's face table
    // (real levels give each face to one node: nodes naming the same faces
    // over and over get at most twice the table in all)
    for (TMapVisibility::TNode& n : out.Nodes) {
        const uint32_t first = uint32_t(out.NodeFaces.size());
        const size_t end = std::min<size_t>(size_t(n.FirstFace) + n.FaceCount, faceOf.size());
        if (end > n.FirstFace && out.NodeFaces.size() + (end - n.FirstFace) > 2 * faceOf.size()) {
            n.FirstFace = first;
            n.FaceCount = 0;
            continue;
        }
        for (size_t f = n.FirstFace; f < end; ++f) out.NodeFaces.push_back(faceOf[f]);
        n.FirstFace = first;
        n.FaceCount = uint32_t(out.NodeFaces.size()) - first;
    }
    out.VisOfs.resize(leafs.Count);
    out.Marks.resize(leafs.Count);
    const size_t visLen = lumps[kVisibility].Len;
    for (size_t i = 0; i < leafs.Count; ++i) {
        ByteReader r = leafs.At(i);
        r.skip(4);  // contents
        const int32_t ofs = r.i32();
        r.skip(12);  // bounds
        const uint32_t first = r.u16(), count = r.u16();
        out.VisOfs[i] = ofs >= 0 && size_t(ofs) < visLen ? ofs : -1;
        out.Marks[i] = first <= marks.Count ? std::pair<uint32_t, uint32_t>(
                                                  first, std::min<uint32_t>(count, uint32_t(marks.Count) - first))
                                            : std::pair<uint32_t, uint32_t>(0, 0);
    }
    const uint8_t* vis = bytes.data() + lumps[kVisibility].Pos;
    out.Vis.assign(vis, vis + visLen);
    return true;
}

int32_t TMapVisibility::LeafAt(const TMapVec& p) const {
    int32_t n = Head;
    // every step goes further down the table: at most Nodes.size() of them
    while (n >= 0 && size_t(n) < Nodes.size()) {
        const TNode& node = Nodes[size_t(n)];
        const float d = node.Normal[0] * p[0] + node.Normal[1] * p[1] + node.Normal[2] * p[2] - node.Dist;
        n = node.Children[d >= 0 ? 0 : 1];
    }
    const int32_t leaf = -1 - n;
    return n < 0 && size_t(leaf) < VisOfs.size() ? leaf : -1;
}

namespace {

// The game's walk down the tree along the line from start to end: the
// nearer side first, then the faces of the node where the line crosses its
// plane, then the farther side.
// A real level's line meets a few dozen nodes and faces; budget counts the
// nodes and faces a walk may still try, so that no tree makes it run long.
bool Below(const TMapVisibility& v, int32_t node, const TMapVec& start, const TMapVec& end, int depth, int& budget,
           const std::function<bool(uint32_t, const TMapVec&)>& takes) {
    if (node < 0 || size_t(node) >= v.Nodes.size() || depth > TMapVisibility::kMaxDepth || --budget < 0) return false;
    const TMapVisibility::TNode& n = v.Nodes[size_t(node)];
    const auto dist = [&](const TMapVec& p) {
        return n.Normal[0] * p[0] + n.Normal[1] * p[1] + n.Normal[2] * p[2] - n.Dist;
    };
    const float front = dist(start), back = dist(end);
    const int side = front < 0;
    if ((back < 0) == bool(side)) return Below(v, n.Children[side], start, end, depth + 1, budget, takes);
    const float frac = front / (front - back);
    const TMapVec mid{start[0] + (end[0] - start[0]) * frac, start[1] + (end[1] - start[1]) * frac,
                      start[2] + (end[2] - start[2]) * frac};
    if (Below(v, n.Children[side], start, mid, depth + 1, budget, takes)) return true;
    for (uint32_t k = n.FirstFace; k < n.FirstFace + n.FaceCount; ++k) {
        if (--budget < 0) return false;
        if (v.NodeFaces[k] != TMapVisibility::kNoFace && takes(v.NodeFaces[k], mid)) return true;
    }
    return Below(v, n.Children[1 - side], mid, end, depth + 1, budget, takes);
}

}  // namespace

bool TMapVisibility::FaceBelow(const TMapVec& p, const std::function<bool(uint32_t, const TMapVec&)>& takes) const {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    int budget = kWalkBudget;
    return Below(*this, Head, p, {p[0], p[1], p[2] - 2048}, 0, budget, takes);
}

bool TMapVisibility::Seen(int32_t leaf, std::vector<uint32_t>& seen, uint32_t stamp) const {
    if (leaf <= 0 || size_t(leaf) >= VisOfs.size() || VisOfs[size_t(leaf)] < 0) return false;
    // Real levels give each leaf faces of its own; leaves naming the same
    // ones over and over may mark at most twice the table in all, or the
    // level tells nothing.
    uint64_t budget = 2 * uint64_t(MarkFaces.size());
    const auto mark = [&](size_t l) {
        const auto [first, count] = Marks[l];
        if (count > budget) return false;
        budget -= count;
        for (uint32_t k = first; k < first + count; ++k)
            if (MarkFaces[k] != kNoFace && MarkFaces[k] < seen.size()) seen[MarkFaces[k]] = stamp;
        return true;
    };
    if (!mark(size_t(leaf))) return false;
    // the packed row: a byte of eight leaves, or 0 and a count of empty bytes
    size_t at = size_t(VisOfs[size_t(leaf)]);
    for (size_t l = 1; l <= VisLeafs && at < Vis.size();) {
        const uint8_t b = Vis[at++];
        if (b == 0) {
            if (at >= Vis.size()) break;
            l += size_t(Vis[at++]) * 8;
            continue;
        }
        for (int bit = 0; bit < 8 && l <= VisLeafs; ++bit, ++l)
            if ((b & (1 << bit)) && !mark(l)) return false;
    }
    return true;
}

namespace {

constexpr uint32_t kTexSpecial = 1;  // texinfo flag: sky or liquid, drawn without light
constexpr int kMipLevels = 4;
constexpr float kLuxelSize = 16.0f;  // texels a luxel covers along each axis

bool StartsWith(std::string_view s, std::string_view p) {
    if (s.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
    return true;
}

// The texture at off in the texture table, in colour; false when its
// pixels do not lie inside the table or the budget of texels is spent.
bool ReadMipTex(std::span<const uint8_t> lump, size_t off, std::span<const uint8_t> palette, uint64_t& budget,
                TMapTexture& t) {
    if (off >= lump.size()) return false;
    const size_t size = lump.size() - off;
    ByteReader r(lump.data() + off, size);
    char name[16];
    r.bytes(name, sizeof name);
    const uint32_t w = r.u32(), h = r.u32();
    uint32_t at[kMipLevels];
    for (uint32_t& a : at) a = r.u32();
    if (!r.ok() || w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide) return false;
    const uint64_t texels = uint64_t(w) * h;
    if (texels > budget) return false;
    t.Name.assign(name, strnlen(name, sizeof name));
    const bool sky = StartsWith(t.Name, "sky") && w >= 2 && w % 2 == 0;
    // a sky holds two layers side by side: the front one on the left, the
    // back one on the right
    const uint32_t x0 = sky ? w / 2 : 0;
    if (sky && (at[0] > size || texels > size - at[0])) return false;
    if (sky) {
        const uint8_t* px = lump.data() + off + at[0];
        t.Front.reserve(size_t(x0) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < x0; ++x) {
                const uint8_t i = px[size_t(y) * w + x];
                const uint8_t* c = palette.data() + size_t(i) * 3;
                t.Front.insert(t.Front.end(), {c[0], c[1], c[2], uint8_t(i == 0 ? 0 : 255)});
            }
    }
    t.Width = w - x0;
    t.Height = h;
    const int levels = (!sky && w % 8 == 0 && h % 8 == 0) ? kMipLevels : 1;
    for (int l = 0; l < levels; ++l) {
        const uint32_t lw = w >> l, lh = h >> l;
        const uint64_t n = uint64_t(lw) * lh;
        if (at[l] > size || n > size - at[l]) {
            if (l == 0) return false;
            break;
        }
        const uint8_t* px = lump.data() + off + at[l];
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t((lw - (x0 >> l)) * lh * 4));
        for (uint32_t y = 0; y < lh; ++y)
            for (uint32_t x = x0 >> l; x < lw; ++x) {
                const uint8_t* c = palette.data() + size_t(px[size_t(y) * lw + x]) * 3;
                rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
            }
        t.Levels.push_back(std::move(rgba));
    }
    budget -= texels;
    return true;
}

}  // namespace

bool LoadSurfaces(std::span<const uint8_t> bytes, const TMapMesh& mesh, std::span<const uint8_t> palette,
                  TMapSurfaces& out, std::string& note) {
    out = {};
    if (palette.size() < kPaletteSize) {
        note = "the palette gfx/palette.lmp is missing or too short";
        return false;
    }
    TLump lumps[kLumps];
    if (!ReadLumps(bytes, lumps, note)) return false;
    const std::span<const uint8_t> texLump = bytes.subspan(lumps[kTextures].Pos, lumps[kTextures].Len);
    const std::span<const uint8_t> light = bytes.subspan(lumps[kLighting].Pos, lumps[kLighting].Len);

    // the textures, by their number in the table
    std::vector<int32_t> byMip;
    {
        ByteReader r(texLump.data(), texLump.size());
        const int32_t n = r.i32();
        const size_t count = n > 0 ? std::min<size_t>(size_t(n), r.remaining() / 4) : 0;
        uint64_t budget = texLump.size();
        byMip.assign(count, -1);
        for (size_t i = 0; i < count; ++i) {
            const int32_t off = r.i32();
            TMapTexture t;
            if (off < 0 || !ReadMipTex(texLump, size_t(off), palette, budget, t)) continue;
            byMip[i] = int32_t(out.Textures.size());
            out.Textures.push_back(std::move(t));
        }
    }
    if (out.Textures.empty()) {
        note = "the level holds no textures";
        out = {};
        return false;
    }
    if (light.empty()) {
        note = "the level has no light";
        out = {};
        return false;
    }

    const TTable texinfo = Table(bytes, lumps[kTexInfo], kTexInfoSize);
    const uint64_t luxelBudget = 2 * uint64_t(light.size());
    out.Faces.reserve(mesh.Faces.size());
    out.TexCoords.resize(mesh.Verts.size());
    out.LightCoords.resize(mesh.Verts.size());
    for (const TMapFace& f : mesh.Faces) {
        TFaceSurface s;
        ByteReader ti = texinfo.At(f.TexInfo);
        float vecs[2][4];
        bool finite = true;
        for (auto& v : vecs)
            for (float& c : v) finite = finite && std::isfinite(c = ti.f32());
        const int32_t mip = ti.i32();
        const uint32_t flags = ti.u32();
        if (!ti.ok() || !finite) {
            out.Faces.push_back(s);
            continue;
        }
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 4; ++c) s.Vecs[size_t(a)][size_t(c)] = vecs[a][c];
        if (mip >= 0 && size_t(mip) < byMip.size()) s.Texture = byMip[size_t(mip)];
        if (s.Texture >= 0) {
            const std::string& name = out.Textures[size_t(s.Texture)].Name;
            if (StartsWith(name, "sky")) s.Kind = TSurfaceKind::Sky;
            else if (StartsWith(name, "*")) s.Kind = TSurfaceKind::Liquid;
        }
        float lo[2] = {0, 0}, hi[2] = {0, 0};
        for (uint32_t k = 0; k < f.Count; ++k) {
            const TMapVec& v = mesh.Verts[f.First + k];
            auto& tc = out.TexCoords[f.First + k];
            for (int a = 0; a < 2; ++a) {
                tc[size_t(a)] = v[0] * vecs[a][0] + v[1] * vecs[a][1] + v[2] * vecs[a][2] + vecs[a][3];
                lo[a] = k == 0 ? tc[size_t(a)] : std::min(lo[a], tc[size_t(a)]);
                hi[a] = k == 0 ? tc[size_t(a)] : std::max(hi[a], tc[size_t(a)]);
            }
        }
        if (s.Kind != TSurfaceKind::Lit || (flags & kTexSpecial)) {
            s.Light = kFullLight;
            out.Faces.push_back(s);
            continue;
        }
        // Unlit unless a light map is found: the light compiler leaves out
        // the maps of faces no light reaches.
        s.Light = 0;
        uint32_t size[2] = {0, 0};
        float minLuxel[2] = {0, 0};
        bool fits = std::isfinite(lo[0]) && std::isfinite(lo[1]) && std::isfinite(hi[0]) && std::isfinite(hi[1]);
        for (int a = 0; a < 2 && fits; ++a) {
            minLuxel[a] = std::floor(lo[a] / kLuxelSize);
            const float span = std::ceil(hi[a] / kLuxelSize) - minLuxel[a] + 1;
            fits = span >= 1 && span <= float(kMaxLightSide);
            if (fits) size[a] = uint32_t(span);
        }
        // one map for each style up to the first 255, as many as the table holds
        const uint64_t n = uint64_t(size[0]) * size[1];
        const uint64_t at = uint64_t(std::max<int64_t>(f.LightOfs, 0));
        uint8_t styles = 0;
        while (styles < 4 && f.Styles[styles] != 255 && at + (styles + 1) * n <= light.size() &&
               out.Luxels.size() + (styles + 1) * n <= luxelBudget)
            ++styles;
        if (fits && f.LightOfs >= 0 && styles > 0) {
            s.LightW = size[0];
            s.LightH = size[1];
            s.MinLuxel = {minLuxel[0], minLuxel[1]};
            s.LightAt = out.Luxels.size();
            s.StyleCount = styles;
            for (uint8_t k = 0; k < styles; ++k) s.Styles[k] = f.Styles[k];
            out.Luxels.insert(out.Luxels.end(), light.begin() + ptrdiff_t(at),
                              light.begin() + ptrdiff_t(at + styles * n));
            for (uint32_t k = 0; k < f.Count; ++k) {
                const auto& tc = out.TexCoords[f.First + k];
                auto& lc = out.LightCoords[f.First + k];
                for (int a = 0; a < 2; ++a) lc[size_t(a)] = tc[size_t(a)] / kLuxelSize - minLuxel[a] + 0.5f;
            }
        }
        out.Faces.push_back(s);
    }
    return true;
}
