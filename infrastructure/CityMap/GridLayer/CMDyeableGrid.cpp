/*
 * Stores one colour per tile in a flat array and paints, copies, counts or sums rectangles of it.
 * Each rectangle method passes through CheckRect first, so the index arithmetic behind it runs
 * without further bounds tests. The walking methods can ignore WalkRect's result: a checked
 * rectangle lies within a grid of at most 16 Mi cells, well under the 64 Mi walk limit.
 */
#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"

#include "engine/Log.hpp"

namespace Logic {

bool RectTooLargeToWalk(const CMRect& rect) {
    if (rect.CellCount() <= kMaxRectWalkCells) return false;
    Engine::Log::Error("[CityMap] rectangle too large to walk: " + rect.ToString());
    return true;
}

CMDyeableGrid::CMDyeableGrid(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        Engine::Log::Error("CMDyeableGrid init failed : width le 0 or height le 0.");
        return;
    }
    // The product is taken in 64 bits because 65536 x 65536 would overflow 32. Returning here
    // leaves both sizes 0 and no cells.
    if (int64_t{width} * height > kMaxGridCells) {
        Engine::Log::Error("CMDyeableGrid init failed : grid too large.");
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), InvalidGridType);
}

int32_t CMDyeableGrid::GetCellIndex(int32_t x, int32_t y) const {
    // Unsigned arithmetic keeps an overflow defined. With Height 5, tile (2, 3) gives 3 + 2 * 5 =
    // 13.
    const uint32_t index =
        static_cast<uint32_t>(y) + static_cast<uint32_t>(x) * static_cast<uint32_t>(m_Height);
    return static_cast<int32_t>(index);
}

bool CMDyeableGrid::DrawOneCell(int64_t x, int64_t y, int32_t color) {
    if (!IsInside(x, y)) return false;
    m_Cells[IndexOf(x, y)] = color;
    return true;
}

int32_t CMDyeableGrid::GetOneCell(int64_t x, int64_t y) const {
    if (!IsInside(x, y)) return InvalidGridType;
    return m_Cells[IndexOf(x, y)];
}

// Checking two opposite corners is enough, since positive sizes put every other tile between them.
bool CMDyeableGrid::CheckRect(const CMRect* rect) const {
    return rect && rect->Width > 0 && rect->Height > 0 && IsInside(rect->X, rect->Y) &&
           IsInside(rect->XEnd(), rect->YEnd());
}

bool CMDyeableGrid::DrawRect(const CMRect* rect, int32_t color) {
    if (!CheckRect(rect)) return false;
    for (int64_t x = rect->X; x <= rect->XEnd(); ++x) {
        // A column is contiguous, so only its first tile needs an index and k then runs along y.
        int32_t* column = &m_Cells[IndexOf(x, rect->Y)];
        for (int32_t k = 0; k < rect->Height; ++k) column[k] = color;
    }
    return true;
}

bool CMDyeableGrid::CopyRect(std::span<const int32_t> values, const CMRect* rect) {
    if (values.empty() || !CheckRect(rect)) return false;
    if (static_cast<int64_t>(values.size()) != rect->CellCount()) return false;
    size_t k = 0;
    WalkRect(*rect, [&](int64_t x, int64_t y) {
        m_Cells[IndexOf(x, y)] = values[k++];
        return true;
    });
    return true;
}

std::optional<std::vector<int32_t>> CMDyeableGrid::GetRect(const CMRect* rect) const {
    if (!CheckRect(rect)) return std::nullopt;
    std::vector<int32_t> values;
    values.reserve(static_cast<size_t>(rect->CellCount()));
    WalkRect(*rect, [&](int64_t x, int64_t y) {
        values.push_back(m_Cells[IndexOf(x, y)]);
        return true;
    });
    return values;
}

int32_t CMDyeableGrid::GetValueNum(const CMRect* rect, int32_t value) const {
    if (!CheckRect(rect)) return -1;
    int32_t count = 0;
    WalkRect(*rect, [&](int64_t x, int64_t y) {
        if (m_Cells[IndexOf(x, y)] == value) ++count;
        return true;
    });
    return count;
}

int32_t CMDyeableGrid::GetSum(const CMRect* rect) const {
    if (!CheckRect(rect)) return -1;
    // Summed unsigned because signed overflow would be undefined.
    uint32_t sum = 0;
    WalkRect(*rect, [&](int64_t x, int64_t y) {
        sum += static_cast<uint32_t>(m_Cells[IndexOf(x, y)]);
        return true;
    });
    return static_cast<int32_t>(sum);
}

// IsInside tests for cells before it looks at the sizes, which is what turns later accesses away
// although the sizes stay.
void CMDyeableGrid::Clear() {
    m_Cells.clear();
    m_Cells.shrink_to_fit();
}

}  // namespace Logic
