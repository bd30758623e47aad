#include "view3d/render/bsp.h"

#include <algorithm>
#include <cmath>

#include "document/bytereader.h"

namespace {

enum { kPlanes = 1, kVertexes = 3, kFaces = 7, kEdges = 12, kSurfEdges = 13, kModels = 14, kLumps = 15 };
constexpr size_t kPlaneSize = 20, kVertexSize = 12, kFaceSize = 20, kEdgeSize = 4, kSurfEdgeSize = 4,
                 kModelSize = 64;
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

}  // namespace

bool LoadBsp(std::span<const uint8_t> bytes, TMapMesh& mesh, std::string& error) {
    mesh = {};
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
    TLump lumps[kLumps];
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
    const TTable planes = Table(bytes, lumps[kPlanes], kPlaneSize);
    const TTable verts = Table(bytes, lumps[kVertexes], kVertexSize);
    const TTable faces = Table(bytes, lumps[kFaces], kFaceSize);
    const TTable edges = Table(bytes, lumps[kEdges], kEdgeSize);
    const TTable surf = Table(bytes, lumps[kSurfEdges], kSurfEdgeSize);
    const TTable models = Table(bytes, lumps[kModels], kModelSize);

    size_t first = 0, count = faces.Count;
    if (models.Count > 0) {
        ByteReader m = models.At(0);
        m.skip(56);
        const uint32_t f = m.u32(), n = m.u32();
        first = std::min<size_t>(f, faces.Count);
        count = std::min<size_t>(n, faces.Count - first);
    }

    struct TFaceRef {
        uint16_t PlaneNum = 0, Side = 0, NumEdges = 0;
        uint32_t FirstEdge = 0;
    };
    // The face's fields; false when it is left out as junk.
    const auto readFace = [&](size_t fi, TFaceRef& ref) {
        ByteReader f = faces.At(fi);
        ref.PlaneNum = f.u16();
        ref.Side = f.u16();
        ref.FirstEdge = f.u32();
        ref.NumEdges = f.u16();
        return f.ok() && ref.NumEdges >= 3 && ref.NumEdges <= kMaxFaceEdges && ref.PlaneNum < planes.Count &&
               ref.FirstEdge <= surf.Count && ref.NumEdges <= surf.Count - ref.FirstEdge;
    };
    // Every face could name the same surfedges: the corners they make in all
    // are counted first, so that a file that would multiply itself in memory
    // is refused before anything is built.
    uint64_t uses = 0, used = 0;
    TFaceRef ref;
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
        mesh.Faces.push_back({uint32_t(start), numEdges, n});
        for (size_t k = start; k < mesh.Verts.size(); ++k) {
            const TMapVec& v = mesh.Verts[k];
            for (size_t a = 0; a < 3; ++a) {
                if (!any || v[a] < mesh.Mins[a]) mesh.Mins[a] = v[a];
                if (!any || v[a] > mesh.Maxs[a]) mesh.Maxs[a] = v[a];
            }
            any = true;
        }
    }
    if (mesh.Faces.empty()) {
        error = "the level has no faces";
        return false;
    }
    return true;
}
