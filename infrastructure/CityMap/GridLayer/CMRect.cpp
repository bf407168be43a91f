/*
 * Converts tile rectangles to and from floats and compares them by overlap, containment and
 * distance; corner tests use the 64-bit inclusive ends, while distances stay in 32 bits.
 */
#include "infrastructure/CityMap/GridLayer/CMRect.hpp"

#include <cmath>
#include <limits>

namespace Logic {

namespace {

int32_t TruncateToInt(float v) {
    if (std::isnan(v)) return 0;
    // Casting an out-of-range float to an integer is undefined, so both limits are tested first.
    // The bound is 2^31, which a float holds exactly; 2147483647 would round up to it.
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

CMRect::CMRect(const CMFloatRect& rect)
    : X(TruncateToInt(rect.x)),
      Y(TruncateToInt(rect.y)),
      Width(TruncateToInt(rect.width)),
      Height(TruncateToInt(rect.height)) {}

int64_t CMRect::CellCount() const {
    if (Width <= 0 || Height <= 0) return 0;
    return int64_t{Width} * Height;
}

void CMRect::Set(int32_t x, int32_t y, int32_t width, int32_t height) {
    X = x;
    Y = y;
    Width = width;
    Height = height;
}

void CMRect::Update(const CMRect* rect) {
    if (rect) Set(rect->X, rect->Y, rect->Width, rect->Height);
}

CMFloatRect CMRect::ToRect() const {
    return {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Width),
            static_cast<float>(Height)};
}

std::string CMRect::ToString() const {
    return "{X:" + std::to_string(X) + ", Y:" + std::to_string(Y) + ", Width:" + std::to_string(Width) +
           ", Height:" + std::to_string(Height) + ", Value:" + std::to_string(Value) + "}";
}

bool CMRect::IsInCollision(const CMRect& rect) const {
    // Width 2 at X = 0 ends at column 1, so a neighbour at X = 2 fails 2 <= 1, while one at X = 1
    // shares column 1.
    return X <= rect.XEnd() && rect.X <= XEnd() && Y <= rect.YEnd() && rect.Y <= YEnd();
}

bool CMRect::IsContained(const CMRect* rect) const {
    if (!rect) return false;
    return rect->X >= X && rect->Y >= Y && rect->XEnd() <= XEnd() && rect->YEnd() <= YEnd();
}

int32_t CMRect::DistanceSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Unsigned arithmetic wraps where the signed form would be undefined.
    const uint32_t dx = static_cast<uint32_t>(x1) - static_cast<uint32_t>(x2);
    const uint32_t dy = static_cast<uint32_t>(y1) - static_cast<uint32_t>(y2);
    // A difference of -3 wraps to 2^32 - 3 and still squares to 9. A difference of 46341 alone
    // passes the signed range and returns -2147479015.
    return static_cast<int32_t>(dx * dx + dy * dy);
}

int32_t CMRect::DistanceSquare(const CMRect* rect) const {
    // No real distance clashes with -1: a sum of two squares, even wrapped, never leaves 3 modulo
    // 4.
    if (!rect) return -1;
    return DistanceSquare(rect->X, rect->Y);
}

bool SameRect(const CMRect* a, const CMRect* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

}  // namespace Logic
