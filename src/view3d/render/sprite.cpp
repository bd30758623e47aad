/*
 * Turns the bytes of a sprite file into RGBA frames. LoadSprite checks the palette, header and
 * frame count, then walks the frames in file order, while ReadPicture decodes one picture at the
 * reader's current position. Both move the same reader, so a picture must be consumed whole before
 * the next is read.
 */
#include "view3d/render/sprite.h"

#include "document/bytereader.h"
#include "view3d/render/bsp.h"

namespace {

constexpr size_t kHeaderSize = 36;
constexpr uint8_t kSeeThrough = 255;

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// One picture: its corner, size and pixels; false when they do not lie
// inside the file.
bool ReadPicture(ByteReader& r, std::span<const uint8_t> palette, TSpriteFrame& f) {
    f.Left = r.i32();
    f.Up = r.i32();
    const int32_t w = r.i32(), h = r.i32();
    if (!r.ok() || w < 1 || h < 1 || w > int32_t(kMaxSpriteSide) || h > int32_t(kMaxSpriteSide)) return false;
    const size_t n = size_t(w) * size_t(h);
    // The side limit keeps n to 1024 * 1024 at most; testing it before the reserve stops a false
    // size from claiming memory.
    if (n > r.remaining()) return false;
    f.Width = uint32_t(w);
    f.Height = uint32_t(h);
    const uint8_t* px = r.data() + r.pos();
    f.Rgba.reserve(n * 4);
    for (size_t i = 0; i < n; ++i) {
        // A pixel picks three palette bytes: index 255 reads bytes 765 to 767.
        const uint8_t* c = palette.data() + size_t(px[i]) * 3;
        f.Rgba.insert(f.Rgba.end(), {c[0], c[1], c[2], uint8_t(px[i] == kSeeThrough ? 0 : 255)});
    }
    return r.skip(n);
}

}  // namespace

bool LoadSprite(std::span<const uint8_t> bytes, std::span<const uint8_t> palette, TSpriteModel& sprite,
                std::string& error) {
    sprite = {};
    if (palette.size() < kPaletteSize) return Fail(error, "no palette");
    ByteReader r(bytes.data(), bytes.size());
    const uint32_t ident = r.u32();
    const int32_t version = r.i32();
    r.skip(4 + 4 + 8);  // type, radius, largest width and height
    const int32_t numFrames = r.i32();
    r.skip(8);  // beam length, sync type
    if (!r.ok() || r.pos() != kHeaderSize) return Fail(error, "the file is too short for a sprite");
    if (ident != 0x50534449u || version != kSpriteVersion) return Fail(error, "not a version 1 sprite");
    // a frame takes at least its type, corner, size and one pixel
    if (numFrames < 1 || uint64_t(numFrames) * 21 > r.remaining())
        return Fail(error, "the sprite's frame count is out of range");
    sprite.Frames.reserve(size_t(numFrames));
    for (int32_t i = 0; i < numFrames; ++i) {
        const int32_t type = r.i32();
        int32_t count = 1;
        if (type != 0) {
            // A group's pictures each need at least 21 bytes: 4 of interval, 16 of corner and
            // size, 1 pixel.
            count = r.i32();
            if (!r.ok() || count < 1 || uint64_t(count) * (4 + 17) > r.remaining())
                return Fail(error, "the sprite is cut short");
            r.skip(size_t(count) * 4);  // intervals
        }
        for (int32_t k = 0; k < count; ++k) {
            TSpriteFrame f;
            if (!ReadPicture(r, palette, f)) return Fail(error, "the sprite is cut short");
            // A group's later pictures are still read, because the next frame starts where the
            // last of them ends.
            if (k == 0) sprite.Frames.push_back(std::move(f));
        }
    }
    return true;
}
