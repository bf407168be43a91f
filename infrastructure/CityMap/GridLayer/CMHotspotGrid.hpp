#pragma once
// The weight layer behind recommended placement: tiles that may take a building are
// weighted by their squared distance from a hotspot tile, and the footprint with the
// highest weight sum inside the view wins.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"

namespace Logic {

class CMPlaceholder {
public:
    CMPlaceholder(bool isPlaceable, std::shared_ptr<CMRect> placeRect)
        : m_IsPlaceable(isPlaceable), m_PlaceRect(std::move(placeRect)) {}
    bool IsPlaceable() const { return m_IsPlaceable; }
    // For a placeable answer its Value holds the footprint's score.
    const std::shared_ptr<CMRect>& PlaceRect() const { return m_PlaceRect; }

private:
    bool m_IsPlaceable;
    std::shared_ptr<CMRect> m_PlaceRect;
};

using CMPlaceholderPtr = std::shared_ptr<CMPlaceholder>;

class CMHotspotGrid {
public:
    static constexpr int32_t TDeadPlace = -1;
    static constexpr int32_t TNormal = 0;
    static constexpr int32_t HotspotWeight = 100000;

    // True when the tile may take a building.
    using CellValidation = std::function<bool(int32_t x, int32_t y)>;

    virtual ~CMHotspotGrid() = default;

    bool Init(int32_t width, int32_t height);
    void AddCellValidation(CellValidation rule);

    int32_t Width() const { return m_Grid ? m_Grid->Width() : 0; }
    int32_t Height() const { return m_Grid ? m_Grid->Height() : 0; }
    // The weights of the last request (TDeadPlace where a rule refused the tile).
    const CMDyeableGrid* Grid() const { return m_Grid.get(); }

    // hotspot gives its anchor, buildingRect its sizes, viewRect the area the footprint
    // must lie in. Null when an argument is missing or painting fails; otherwise the best
    // footprint (ties: the first in column-by-column anchor order), or a holder that is
    // not placeable with (hotspot.X, hotspot.Y, width, height).
    CMPlaceholderPtr GetRecommendPlace(const CMRect* hotspot, const CMRect* buildingRect,
                                       const CMRect* viewRect);

    // The weight of a tile at squared distance r (single precision, two roundings).
    static int32_t WeightValue(int32_t r);

private:
    // Prefix sums over the painted grid (32-bit wrapping, as GetSum) so that each
    // footprint costs four reads rather than one per tile.
    void BuildPrefixSums();
    uint32_t AreaSum(const std::vector<uint32_t>& table, const CMRect& f) const;

    std::unique_ptr<CMDyeableGrid> m_Grid;
    CMRect m_Rect;
    std::vector<CellValidation> cellValidationList;
    std::vector<uint32_t> m_SumTable;
    std::vector<uint32_t> m_DeadTable;
};

}  // namespace Logic
