#pragma once
// Angle arithmetic in degrees.

#include "engine/Math.hpp"

namespace Qvn {

class AngleTool {
public:
    // Heading in the horizontal plane: 0 along +z, 90 along +x, in -180..180.
    static float DirToAngle(Engine::Vector3 v);
    // The signed shortest turn from `from` to `to`, above -180 and at most 180.
    static float AngleOffset(float from, float to);
    // `from` turned towards `to` by at most `step`; not wrapped into 0..360.
    static float AngleStep(float from, float to, float step);
};

}  // namespace Qvn
