/*
 * Answers terrain type queries from a flat copy of the values; both rectangle queries read through
 * GetGridType, so tiles outside count as None and each one visited logs an error.
 */
#include "infrastructure/CityMap/GridLayer/CMGrid.hpp"

#include "engine/Log.hpp"
#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"

namespace Logic {

CMGrid::CMGrid(int32_t width, int32_t height, std::span<const int32_t> values)
    : m_Width(width), m_Height(height) {
    m_Types.reserve(values.size());
    // Values are cast without a range check, so a number outside the enumerators is kept as it is.
    for (int32_t v : values) m_Types.push_back(static_cast<CMGridType>(v));
}

CMGridType CMGrid::GetGridType(int64_t x, int64_t y) const {
    if (x >= 0 && x < m_Width && y >= 0 && y < m_Height) {
        // The list may be shorter than the sizes claim.
        const int64_t index = y + x * m_Height;
        if (index < static_cast<int64_t>(m_Types.size())) return m_Types[static_cast<size_t>(index)];
    }
    Engine::Log::Error("out of bounds.");
    return CMGridType::None;
}

bool CMGrid::HasSpecTypeInRect(CMGridType type, const CMRect& rect) const {
    return AnyCellInRect(rect, [&](int64_t x, int64_t y) { return GetGridType(x, y) == type; });
}

// Stops at the first mismatch. A rectangle without tiles answers true, one too large to walk
// false.
bool CMGrid::IsAllTypeInRect(CMGridType type, const CMRect& rect) const {
    return WalkRect(rect, [&](int64_t x, int64_t y) { return GetGridType(x, y) == type; });
}

}  // namespace Logic
