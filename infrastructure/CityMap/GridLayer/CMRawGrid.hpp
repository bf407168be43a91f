#pragma once
// The terrain layer: one value per tile, given column by column (index y + x * height).

#include <cstdint>
#include <memory>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"

namespace Logic {

class CMRawGrid {
public:
    static constexpr int32_t TNone = 0;
    static constexpr int32_t TCommon = 1;       // buildable ground
    static constexpr int32_t TNoPlacement = 2;  // walkable, not buildable
    static constexpr int32_t TDeadSpace = 3;    // neither

    virtual ~CMRawGrid() = default;

    // Sizes below 1 log an error and fail; otherwise the result of copying gridData
    // (width * height values) over the whole grid.
    bool Init(int32_t width, int32_t height, std::span<const int32_t> gridData);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }

    // The raw cell, -1 outside (or before Init).
    int32_t GetCellType(int64_t x, int64_t y) const;
    bool HasSpecialTypeInRect(int32_t type, const CMRect& rect) const;
    // True for an empty rectangle; a cell outside reads -1 and so differs from any type
    // but -1.
    bool IsAllTypeInRect(int32_t type, const CMRect& rect) const;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::unique_ptr<CMDyeableGrid> m_Grid;
};

}  // namespace Logic
