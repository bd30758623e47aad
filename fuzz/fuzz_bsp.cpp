// Level files through the BSP reader. Whatever the bytes, the load ends
// without a fault; a level it accepts has faces of at least three corners
// lying in its vertex list one after the other, every corner finite and
// inside the bounds, and no more corners than twice the surfedges the file
// can hold (the mesh is bounded by the file).
#include <cmath>

#include "fuzzcheck.h"
#include "view3d/render/bsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMapMesh mesh;
    std::string error;
    if (!LoadBsp({data, size}, mesh, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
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
    return 0;
}
