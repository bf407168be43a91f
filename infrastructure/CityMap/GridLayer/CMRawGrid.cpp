/*
 * Holds the terrain values loaded by Init and answers type queries over tiles and rectangles;
 * reads go through GetCellType, so a point outside, or any point before Init, gives -1.
 */
#include "infrastructure/CityMap/GridLayer/CMRawGrid.hpp"

#include "engine/Log.hpp"

namespace Logic {

bool CMRawGrid::Init(int32_t width, int32_t height, std::span<const int32_t> gridData) {
    if (width < 1 || height < 1) {
        Engine::Log::Error("CMRawGrid init failed. args error.");
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Grid = std::make_unique<CMDyeableGrid>(width, height);
    const CMRect whole(0, 0, width, height);
    // The list must hold exactly width * height values, column by column: in a 2 x 3 grid entry 4
    // is tile (1, 1). On a mismatch the cells stay -1.
    return m_Grid->CopyRect(gridData, &whole);
}

int32_t CMRawGrid::GetCellType(int64_t x, int64_t y) const {
    return m_Grid ? m_Grid->GetOneCell(x, y) : InvalidGridType;
}

bool CMRawGrid::HasSpecialTypeInRect(int32_t type, const CMRect& rect) const {
    return AnyCellInRect(rect, [&](int64_t x, int64_t y) { return GetCellType(x, y) == type; });
}

bool CMRawGrid::IsAllTypeInRect(int32_t type, const CMRect& rect) const {
    return WalkRect(rect, [&](int64_t x, int64_t y) { return GetCellType(x, y) == type; });
}

}  // namespace Logic
