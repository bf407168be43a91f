#pragma once
// How deeply a JSON text nests objects and arrays, counted outside strings, before it is
// parsed: readers of outside JSON refuse deep texts this way (a recursive parser or a
// recursive writer would otherwise run out of stack). An unmatched closing bracket counts
// nothing; the walk stops as soon as the depth passes `stopAbove`.

#include <cstddef>
#include <limits>
#include <string_view>

namespace Engine {

size_t JsonNestingDepth(std::string_view text, size_t stopAbove = std::numeric_limits<size_t>::max());

}  // namespace Engine
