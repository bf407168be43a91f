#pragma once
// A standalone typed terrain grid for the gameplay: one CMGridType per tile, column by
// column as the terrain data.

#include <cstdint>
#include <span>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMRect.hpp"

namespace Logic {

enum class CMGridType : int32_t { None = 0, Common = 1, NoPlacement = 2, DeadSpace = 3 };

class CMGrid {
public:
    // Keeps one entry per value, in list order; sizes are taken as given.
    CMGrid(int32_t width, int32_t height, std::span<const int32_t> values);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }

    // The tile's type; a point outside (or past the end of the list) logs "out of bounds."
    // and reads None.
    CMGridType GetGridType(int64_t x, int64_t y) const;
    bool HasSpecTypeInRect(CMGridType type, const CMRect& rect) const;
    bool IsAllTypeInRect(CMGridType type, const CMRect& rect) const;

private:
    int32_t m_Width;
    int32_t m_Height;
    std::vector<CMGridType> m_Types;
};

}  // namespace Logic
