#pragma once
// An integer rectangle of city tiles: anchor (X, Y) at the lowest corner, sizes in tiles,
// and a scratch Value (a placement candidate's score). Equality looks at X, Y, Width and
// Height only. Shared by reference (std::shared_ptr) where a layer keeps the caller's
// object.

#include <cstdint>
#include <string>

namespace Logic {

// A rectangle in floating-point tile units (the engine's float rectangle).
struct CMFloatRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const CMFloatRect&, const CMFloatRect&) = default;
};

class CMRect {
public:
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Value = 0;

    CMRect() = default;
    CMRect(int32_t x, int32_t y, int32_t width, int32_t height) : X(x), Y(y), Width(width), Height(height) {}
    // A copy takes X, Y, Width and Height; its Value starts at 0. A move hands the same
    // rectangle on, Value included (a scored candidate moved into its answer keeps its score).
    CMRect(const CMRect& other) : X(other.X), Y(other.Y), Width(other.Width), Height(other.Height) {}
    CMRect& operator=(const CMRect& other) {
        Set(other.X, other.Y, other.Width, other.Height);
        Value = 0;
        return *this;
    }
    CMRect(CMRect&&) noexcept = default;
    CMRect& operator=(CMRect&&) noexcept = default;
    // Each component truncated toward zero; NaN reads 0 and values beyond the 32-bit range
    // are clamped to it.
    explicit CMRect(const CMFloatRect& rect);

    // Inclusive far corner. 64-bit so that a huge size cannot wrap into range.
    int64_t XEnd() const { return int64_t{X} + Width - 1; }
    int64_t YEnd() const { return int64_t{Y} + Height - 1; }
    // Number of cells covered (0 for a non-positive size).
    int64_t CellCount() const;

    void Set(int32_t x, int32_t y, int32_t width, int32_t height);
    // Copies X, Y, Width and Height; nothing for null.
    void Update(const CMRect* rect);

    CMFloatRect ToRect() const;
    // "{X:1, Y:2, Width:3, Height:4, Value:0}"
    std::string ToString() const;

    // The inclusive column ranges overlap and the inclusive row ranges overlap (touching
    // edges do not; one shared cell does).
    bool IsInCollision(const CMRect& rect) const;
    // `rect` lies wholly inside this one; false for null.
    bool IsContained(const CMRect* rect) const;
    bool IsContained(int64_t x, int64_t y) const { return X <= x && x <= XEnd() && Y <= y && y <= YEnd(); }

    // (x1 - x2)^2 + (y1 - y2)^2 in 32-bit arithmetic, wrapping on overflow.
    static int32_t DistanceSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // From this anchor.
    int32_t DistanceSquare(int32_t x, int32_t y) const { return DistanceSquare(X, Y, x, y); }
    // Anchor to anchor; -1 for null.
    int32_t DistanceSquare(const CMRect* rect) const;

    friend bool operator==(const CMRect& a, const CMRect& b) {
        return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
    }
};

// Same object, or both present and equal; two nulls are equal.
bool SameRect(const CMRect* a, const CMRect* b);

}  // namespace Logic
