/*
 * Reads a version 6 alias model from memory into skins, triangles and frames ready for drawing.
 * LoadAlias goes through the bytes once, in file order, with one reader: header, skins, skin
 * coordinates, triangles, frames. Counts are held against the bytes left before they size a list
 * or a skip. Of a group of skins or frames only the first member is kept.
 */
#include "view3d/render/alias.h"

#include <cmath>

#include "document/bytereader.h"

namespace {

// The header's fields add up to this: 8 for ident and version, 24 for scale and origin, 16 for
// radius and eye, 24 for the six counts, 12 for the rest. LoadAlias compares the reader's position
// with it.
constexpr size_t kHeaderSize = 84;
// A frame header here is the 8 bytes of bounds and the 16 of name, without the type number in
// front.
constexpr size_t kStVertSize = 12, kTriangleSize = 16, kTriVertSize = 4, kFrameHeader = 24;

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

}  // namespace

// The model is emptied first and then filled as the reading goes, so after a false result it may
// hold a part of the file and must not be drawn.
bool LoadAlias(std::span<const uint8_t> bytes, std::span<const uint8_t> palette, TAliasModel& model,
               std::string& error) {
    model = {};
    if (palette.size() < kPaletteSize) return Fail(error, "no palette");
    ByteReader r(bytes.data(), bytes.size());
    const uint32_t ident = r.u32();
    const int32_t version = r.i32();
    TMapVec scale, origin;
    for (float& f : scale) f = r.f32();
    for (float& f : origin) f = r.f32();
    r.skip(4 + 12);  // radius, eye position
    const int32_t numSkins = r.i32(), skinW = r.i32(), skinH = r.i32(), numVerts = r.i32(), numTris = r.i32(),
                  numFrames = r.i32();
    r.skip(12);  // sync type, flags, size
    if (!r.ok() || r.pos() != kHeaderSize) return Fail(error, "the file is too short for a model");
    if (ident != 0x4f504449u || version != kAliasVersion) return Fail(error, "not a version 6 model");
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(scale[size_t(a)]) || !std::isfinite(origin[size_t(a)]))
            return Fail(error, "the model's scale is no number");
    // Negative counts have to go before the casts to unsigned below, where they would turn into
    // huge values.
    if (numSkins < 1 || skinW < 1 || skinH < 1 || skinW > int32_t(kMaxAliasSkinSide) ||
        skinH > int32_t(kMaxAliasSkinSide) || numVerts < 3 || numTris < 1 || numFrames < 1)
        return Fail(error, "the model's counts are out of range");
    // Products are made in 64 bits so that large counts cannot wrap round to small ones. Each
    // section is compared by itself with all that remains, which bounds the allocations but does
    // not prove the sections fit together; later checks catch that.
    const uint64_t skinBytes = uint64_t(skinW) * uint64_t(skinH);
    // every count against the bytes that must follow
    if (uint64_t(numSkins) * (4 + skinBytes) > r.remaining() || uint64_t(numVerts) * kStVertSize > r.remaining() ||
        uint64_t(numTris) * kTriangleSize > r.remaining() ||
        uint64_t(numFrames) * (kFrameHeader + uint64_t(numVerts) * kTriVertSize) > r.remaining())
        return Fail(error, "the model is cut short");
    model.SkinWidth = uint32_t(skinW);
    model.SkinHeight = uint32_t(skinH);
    model.VertexCount = uint32_t(numVerts);

    // Reads skinBytes bytes straight from the pointer, past the reader's own checks, so the caller
    // must have tested the remaining length. Colour 255 uses palette bytes 765 to 767.
    const auto colour = [&](const uint8_t* px) {
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t(skinBytes) * 4);
        for (uint64_t i = 0; i < skinBytes; ++i) {
            const uint8_t* c = palette.data() + size_t(px[i]) * 3;
            rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
        }
        return rgba;
    };
    for (int32_t s = 0; s < numSkins; ++s) {
        const int32_t group = r.i32();
        int32_t count = 1;
        if (group != 0) {
            // A group has a count, that many times, then its pictures one after another.
            count = r.i32();
            if (count < 1 || uint64_t(count) * (4 + skinBytes) > r.remaining())
                return Fail(error, "the model is cut short");
            r.skip(size_t(count) * 4);  // times
        }
        if (!r.ok() || skinBytes > r.remaining()) return Fail(error, "the model is cut short");
        model.Skins.push_back(colour(bytes.data() + r.pos()));
        // Passes over the whole group, though one picture was taken: three skins of 64 by 32 skip
        // 6144 bytes.
        r.skip(size_t(skinBytes) * size_t(count));
    }
    struct TSt {
        int32_t OnSeam, S, T;
    };
    std::vector<TSt> st(static_cast<size_t>(numVerts));
    // Braces evaluate their items left to right, which keeps the three reads in file order.
    for (TSt& v : st) v = {r.i32(), r.i32(), r.i32()};
    model.Triangles.reserve(size_t(numTris));
    for (int32_t t = 0; t < numTris; ++t) {
        const int32_t front = r.i32();
        std::array<TAliasCorner, 3> tri;
        bool good = true;
        for (TAliasCorner& c : tri) {
            const int32_t v = r.i32();
            if (v < 0 || v >= numVerts) {
                good = false;
                // The remaining corners are still read, so that the next triangle starts at the
                // right byte; only this one is left out.
                continue;
            }
            const TSt& sv = st[size_t(v)];
            // the back half of the skin lies to the right of the front
            const float s = float(sv.S) + (sv.OnSeam && !front ? float(skinW) / 2 : 0.0f);
            // Half a texel is added to hit its centre. On a skin 64 wide, a seam vertex with S 10
            // in a back triangle moves to 42 and gets 42.5 / 64, about 0.664.
            c = {uint32_t(v), (s + 0.5f) / float(skinW), (float(sv.T) + 0.5f) / float(skinH)};
        }
        if (good) model.Triangles.push_back(tri);
    }
    if (!r.ok()) return Fail(error, "the model is cut short");
    // Positions are stored as bytes: 100 with scale 0.5 and origin -20 becomes 30.
    const auto readFrame = [&](ByteReader& fr) {
        fr.skip(8 + 16);  // bounds, name
        std::vector<TMapVec> verts(static_cast<size_t>(numVerts));
        for (TMapVec& v : verts) {
            for (int a = 0; a < 3; ++a) v[size_t(a)] = float(fr.u8()) * scale[size_t(a)] + origin[size_t(a)];
            fr.u8();  // normal
        }
        return verts;
    };
    for (int32_t f = 0; f < numFrames && r.ok(); ++f) {
        const int32_t type = r.i32();
        if (type == 0) {
            model.Frames.push_back(readFrame(r));
            continue;
        }
        const int32_t count = r.i32();
        r.skip(8);  // bounds
        if (count < 1 || uint64_t(count) * (4 + kFrameHeader + uint64_t(numVerts) * kTriVertSize) > r.remaining())
            return Fail(error, "the model is cut short");
        r.skip(size_t(count) * 4);  // times
        for (int32_t k = 0; k < count; ++k) {
            std::vector<TMapVec> verts = readFrame(r);
            // The other poses are read only to reach the next frame, so each file frame gives
            // exactly one entry and frame numbers stay in step.
            if (k == 0) model.Frames.push_back(std::move(verts));
        }
    }
    // The frame loop also ends when the reader fails, so the number of frames is compared as well.
    // A model whose triangles were all left out is refused here too.
    if (!r.ok() || model.Frames.size() != size_t(numFrames) || model.Triangles.empty())
        return Fail(error, "the model is cut short");
    return true;
}
