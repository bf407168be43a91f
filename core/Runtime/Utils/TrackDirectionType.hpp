#pragma once

#include "common/Runtime/Utils/MixedValue.hpp"

namespace Qvn {

// How an object moving along a track is turned.
enum class TrackDirectionType : int { Fixed = 0, Tangent = 1, Target = 2 };

QVN_MIXED_TYPE_NAME(TrackDirectionType, "TrackDirectionType");

}  // namespace Qvn
