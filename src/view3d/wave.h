#pragma once
// RIFF WAVE sounds as the game keeps them (PCM, 8 or 16 bits), read through
// the bounds-checked reader. A file cut short keeps the samples that are
// there; nothing is read past the bytes given.
#include <cstdint>
#include <span>

struct TWave {
    int32_t Rate = 0;
    int32_t Channels = 0;
    int32_t Bits = 0;                  // 8 (unsigned) or 16 (signed)
    std::span<const uint8_t> Samples;  // whole frames only, inside the bytes given
};

bool ParseWave(std::span<const uint8_t> bytes, TWave& wave);
