#pragma once
// Quake sprites (progs/*.spr, version 1): flat pictures the game turns to
// face the eye, one picture per frame, read through the bounds-checked
// reader. A broken file gives an error text, never a read outside its
// bytes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TSpriteFrame {
    uint32_t Width = 0, Height = 0;
    // The picture's top left corner from the entity's origin: Left units
    // along the eye's right, Up units along its up.
    int32_t Left = 0, Up = 0;
    std::vector<uint8_t> Rgba;  // colour 255 see-through
};

struct TSpriteModel {
    // Each frame; of a frame group its first.
    std::vector<TSpriteFrame> Frames;
};

constexpr int32_t kSpriteVersion = 1;
// Larger than any sprite the game makes: such a file is junk.
constexpr uint32_t kMaxSpriteSide = 1024;

// Reads a sprite coloured through palette (kPaletteSize bytes). Every
// picture lies inside the file, so the frames take at most 4 bytes for each
// of its bytes.
bool LoadSprite(std::span<const uint8_t> bytes, std::span<const uint8_t> palette, TSpriteModel& sprite,
                std::string& error);
