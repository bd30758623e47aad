#pragma once
// Points and angles of the game world.
#include <array>

using TVec3 = std::array<float, 3>;

// An entity's baseline position (also a scratch point for the camera effect).
struct TPos {
    TVec3 Origin{};
    TVec3 Angles{};
};
