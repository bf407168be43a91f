/*
 * Turns directions into headings and finds the shorter way round between two headings.
 */
#include "core/Runtime/Scene/AngleTool.hpp"

#include <algorithm>
#include <cmath>

namespace Qvn {

float AngleTool::DirToAngle(Engine::Vector3 v) { return std::atan2(v.x, v.z) * Engine::Mathf::Rad2Deg; }

float AngleTool::AngleOffset(float from, float to) {
    const float delta = to - from;
    // From 350 to 10, delta is -340 and floor gives -1, so d becomes 20.
    float d = std::clamp(delta - std::floor(delta / 360.0f) * 360.0f, 0.0f, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float AngleTool::AngleStep(float from, float to, float step) {
    const float d = AngleOffset(from, to);
    const float turn = std::min(std::fabs(d), step);
    return d >= 0 ? from + turn : from - turn;
}

}  // namespace Qvn
