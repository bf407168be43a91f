#pragma once
// A Width x Height grid of 32-bit cells painted over rectangles, stored column by column:
// cell (x, y) lives at index y + x * Height. Points outside read InvalidGridType (-1) and
// cannot be written.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMRect.hpp"

namespace Logic {

inline constexpr int32_t InvalidGridType = -1;

// Largest grid made: 16 Mi cells (64 MiB). Larger sizes are refused like sizes below 1.
inline constexpr int64_t kMaxGridCells = int64_t{1} << 24;
// Largest rectangle the layers walk cell by cell. Every cell beyond the grid reads the
// same outside value, so a larger rectangle only turns a typo into minutes of work: it is
// refused with an error and its query answers false.
inline constexpr int64_t kMaxRectWalkCells = int64_t{1} << 26;

// Calls visit(x, y) for every cell of rect, x outer and y inner, until visit returns
// false. True when every cell was visited; false when visit stopped the walk or the
// rectangle holds more than kMaxRectWalkCells cells (then nothing is visited and an error
// is logged). A rectangle with a size below 1 has no cells.
bool RectTooLargeToWalk(const CMRect& rect);
template <class Visit>
bool WalkRect(const CMRect& rect, Visit&& visit) {
    if (RectTooLargeToWalk(rect)) return false;
    const int64_t xEnd = rect.XEnd();
    const int64_t yEnd = rect.YEnd();
    for (int64_t x = rect.X; x <= xEnd; ++x) {
        for (int64_t y = rect.Y; y <= yEnd; ++y) {
            if (!visit(x, y)) return false;
        }
    }
    return true;
}

// True at the first cell of rect (in walk order) for which pred holds.
template <class Pred>
bool AnyCellInRect(const CMRect& rect, Pred&& pred) {
    bool found = false;
    WalkRect(rect, [&](int64_t x, int64_t y) {
        found = pred(x, y);
        return !found;
    });
    return found;
}

class CMDyeableGrid {
public:
    // Sizes below 1 (or above kMaxGridCells cells) log an error and give a grid without
    // cells, where every point is outside.
    CMDyeableGrid(int32_t width, int32_t height);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    bool HasCells() const { return !m_Cells.empty(); }

    bool IsInside(int64_t x, int64_t y) const {
        return !m_Cells.empty() && x >= 0 && x < m_Width && y >= 0 && y < m_Height;
    }
    // y + x * Height without a bounds test (32-bit, wrapping).
    int32_t GetCellIndex(int32_t x, int32_t y) const;

    bool DrawOneCell(int64_t x, int64_t y, int32_t color);
    int32_t GetOneCell(int64_t x, int64_t y) const;

    // Rectangle operations pass only for a present rectangle with positive sizes whose
    // anchor and far corner are both inside; otherwise they fail without touching a cell.
    bool DrawRect(const CMRect* rect, int32_t color);
    // Writes values in walk order; fails for an empty list or a count other than
    // rect.Width * rect.Height.
    bool CopyRect(std::span<const int32_t> values, const CMRect* rect);
    // The values in walk order, nullopt when the check fails.
    std::optional<std::vector<int32_t>> GetRect(const CMRect* rect) const;
    // Cells equal to value, -1 when the check fails.
    int32_t GetValueNum(const CMRect* rect, int32_t value) const;
    // Sum in 32-bit arithmetic (wrapping), -1 when the check fails.
    int32_t GetSum(const CMRect* rect) const;
    // Drops every cell (the sizes stay): afterwards every point reads -1 and every write
    // fails.
    void Clear();

    // The cells in storage order (column by column).
    std::span<const int32_t> Cells() const { return m_Cells; }

private:
    bool CheckRect(const CMRect* rect) const;
    size_t IndexOf(int64_t x, int64_t y) const { return static_cast<size_t>(y + x * m_Height); }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<int32_t> m_Cells;
};

}  // namespace Logic
