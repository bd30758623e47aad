#pragma once
// The camera of the 3D view. The view hands the renderer the recording
// player's position in the form of its five camera arguments (the negated
// x and z, then y of the Quake origin; 90 minus the yaw; the pitch); the
// camera turns them back into an eye and the matrices that show the level
// as the player saw it: the eye at the player's view height, a horizontal
// field of view of 90 degrees, the vertical one following the aspect.
#include <array>
#include <optional>

#include "view3d/render/bsp.h"

using TMatrix = std::array<float, 16>;  // column-major, as OpenGL takes it

constexpr float kViewHeight = 22.0f;   // eye above the player's origin
constexpr float kFieldOfView = 90.0f;  // horizontal, degrees
constexpr float kNearPlane = 4.0f;
constexpr float kFarPlane = 16384.0f;

struct TCamera {
    TMapVec Origin{};  // Quake coordinates of the player
    float Yaw = 0;     // degrees, counter-clockwise from +x
    float Pitch = 0;   // degrees, positive looking down

    static TCamera FromArgs(float a, float b, float c, float yaw90, float pitch);
    TMapVec Eye() const { return {Origin[0], Origin[1], Origin[2] + kViewHeight}; }
    TMatrix View() const;
    static TMatrix Projection(int width, int height);
    // Where a point of the level appears in a width x height picture
    // (pixels from the top left); nothing when it is behind the eye.
    std::optional<std::array<float, 2>> Project(const TMapVec& p, int width, int height) const;
};
