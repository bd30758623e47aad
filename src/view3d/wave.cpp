/*
 * Walks the chunks of a RIFF WAVE file up to the first data chunk, taking the format on the way;
 * Samples points into the caller's bytes, which must outlive the TWave.
 */
#include "view3d/wave.h"

#include <algorithm>
#include <cstring>

#include "document/bytereader.h"

namespace {
bool Tag(ByteReader& r, const char* tag) {
    if (r.remaining() < 4) return false;
    const bool same = std::memcmp(r.data() + r.pos(), tag, 4) == 0;
    r.skip(4);
    return same;
}
}  // namespace

bool ParseWave(std::span<const uint8_t> bytes, TWave& wave) {
    // A false return can still leave format fields filled in.
    wave = {};
    ByteReader r(bytes.data(), bytes.size());
    if (!Tag(r, "RIFF")) return false;
    r.u32();
    if (!Tag(r, "WAVE")) return false;
    bool haveFormat = false;
    while (r.remaining() >= 8) {
        const size_t at = r.pos();
        const bool fmt = std::memcmp(r.data() + at, "fmt ", 4) == 0;
        const bool data = std::memcmp(r.data() + at, "data", 4) == 0;
        r.skip(4);
        const uint32_t len = r.u32();
        // A declared length beyond the end is cut to the bytes present.
        const size_t avail = std::min<size_t>(len, r.remaining());
        if (fmt) {
            ByteReader f(r.data() + r.pos(), avail);
            const uint16_t format = f.u16();
            wave.Channels = f.u16();
            wave.Rate = int32_t(f.u32());
            f.u32();
            f.u16();
            wave.Bits = f.u16();
            if (!f.ok() || format != 1 || wave.Channels < 1 || wave.Channels > 2 || wave.Rate < 1000 ||
                wave.Rate > 192000 || (wave.Bits != 8 && wave.Bits != 16))
                return false;
            haveFormat = true;
        } else if (data) {
            // Without a format the frame size would be 0 and the remainder below would divide by
            // zero.
            if (!haveFormat) return false;
            const size_t frame = size_t(wave.Channels) * size_t(wave.Bits / 8);
            // Drops a partial last frame: 16-bit stereo has 4-byte frames, so 10 bytes give 8.
            wave.Samples = {r.data() + r.pos(), avail - avail % frame};
            return !wave.Samples.empty();
        }
        // chunks are padded to an even length
        if (!r.skip(avail + (len & 1 && avail == len ? 1 : 0))) break;
    }
    return false;
}
