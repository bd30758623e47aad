/*
 * Turns the recording player's position and angles into column-major OpenGL matrices, and level
 * points into picture pixels. Project multiplies Projection by View on each call, so a marker
 * placed with it agrees with a scene drawn through the same two matrices.
 */
#include "view3d/render/camera.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
float Rad(float deg) { return deg * kPi / 180.0f; }

// Gives a * b: applied to a column vector, b acts first, then a.
TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
    TMatrix m{};
    for (size_t c = 0; c < 4; ++c)
        for (size_t r = 0; r < 4; ++r) {
            float s = 0;
            for (size_t k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            m[c * 4 + r] = s;
        }
    return m;
}

}  // namespace

TCamera TCamera::FromArgs(float a, float b, float c, float yaw90, float pitch) {
    TCamera cam;
    cam.Origin = {-a, c, -b};
    cam.Yaw = 90.0f - yaw90;
    cam.Pitch = pitch;
    return cam;
}

// The rows are right, up and minus forward, as OpenGL looks along -z. With Yaw and Pitch 0, f is
// (1,0,0), r is (0,-1,0) and u is (0,0,1).
TMatrix TCamera::View() const {
    const float y = Rad(Yaw), p = Rad(Pitch);
    const TMapVec f{std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    const TMapVec r{std::sin(y), -std::cos(y), 0.0f};
    const TMapVec u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const TMapVec e = Eye();
    auto dot = [](const TMapVec& a, const TMapVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    return {r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0, -dot(r, e), -dot(u, e), dot(f, e), 1};
}

TMatrix TCamera::Projection(int width, int height) {
    const float w = float(width > 0 ? width : 1), h = float(height > 0 ? height : 1);
    const float tx = std::tan(Rad(kFieldOfView) / 2);
    const float ty = tx * h / w;
    const float n = kNearPlane, fr = kFarPlane;
    return {1 / tx, 0, 0, 0, 0, 1 / ty, 0, 0, 0, 0, -(fr + n) / (fr - n), -1, 0, 0, -2 * fr * n / (fr - n), 0};
}

std::optional<std::array<float, 2>> TCamera::Project(const TMapVec& p, int width, int height) const {
    const TMatrix m = Multiply(Projection(width, height), View());
    float clip[4];
    for (size_t r = 0; r < 4; ++r) clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    // clip[3] is the distance along the view direction; zero or less would divide by zero or
    // mirror the point.
    if (clip[3] <= 0) return std::nullopt;
    const float x = clip[0] / clip[3], yy = clip[1] / clip[3];
    return std::array<float, 2>{(x + 1) * 0.5f * float(width), (1 - yy) * 0.5f * float(height)};
}
