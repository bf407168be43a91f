#pragma once
// The occupancy layer: which tiles are free or built over, the building records by id and
// the anchor cell of each building. A building is found by tile only through its anchor.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"

namespace Logic {

class CMBuildingInfo {
public:
    // rect is the caller's object, kept by reference.
    CMBuildingInfo(int64_t id, std::shared_ptr<CMRect> rect, bool isPathBlock)
        : m_ID(id), m_Rect(std::move(rect)), m_IsPathBlock(isPathBlock) {}

    int64_t ID() const { return m_ID; }
    const std::shared_ptr<CMRect>& Rect() const { return m_Rect; }
    // The building is an obstacle for walking.
    bool IsPathBlock() const { return m_IsPathBlock; }

private:
    int64_t m_ID;
    std::shared_ptr<CMRect> m_Rect;
    bool m_IsPathBlock;
};

using CMBuildingInfoPtr = std::shared_ptr<CMBuildingInfo>;
using CMRectList = std::vector<std::shared_ptr<CMRect>>;

class CMBuildingGrid {
public:
    static constexpr int32_t TNone = 0;  // only read for points outside
    static constexpr int32_t TSpace = 1;
    static constexpr int32_t TBuilding = 2;

    // Records in the order their ids were first added.
    using BuildingMapType = Qvn::InsertionOrderedMap<int64_t, CMBuildingInfoPtr>;

    virtual ~CMBuildingGrid() = default;

    // Sizes below 1 log an error and fail; otherwise every tile becomes TSpace.
    bool Init(int32_t width, int32_t height);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    const BuildingMapType& BuildingMap() const { return m_BuildingMap; }

    int32_t GetCellType(int64_t x, int64_t y) const;
    bool IsBuilding(int64_t x, int64_t y) const { return GetCellType(x, y) == TBuilding; }
    // Every tile of rect not inside exclude (when given) is TSpace.
    bool IsAllSpaceInRect(const CMRect& rect, const CMRect* exclude) const;
    // Every tile of rect inside none of the listed rectangles is TSpace.
    bool IsAllSpaceInRectExcludeList(const CMRect& rect, const CMRectList& excludeList) const;

    // The id anchored at the tile, or -1.
    int64_t GetBuildingId(int32_t x, int32_t y) const;
    CMBuildingInfoPtr GetBuildingInfo(int32_t x, int32_t y) const;
    CMBuildingInfoPtr GetBuildingInfo(int64_t id) const;

    // Enters the record (moving a building already entered under its id) and paints its
    // footprint TBuilding. False for null, a record without a rectangle, or a footprint
    // not wholly inside (the record then stays entered, its tiles unpainted).
    bool AddBuilding(const CMBuildingInfoPtr& info);
    // False for an unknown id; otherwise the result of painting the footprint TSpace.
    bool RemoveBuilding(int64_t id);
    // The first path-blocking record whose rectangle equals rect.
    bool IsSwapBuildingRect(const CMRect& rect, int64_t& id) const;
    // Exchanges two buildings of equal size: info1 (carrying b's old rectangle) is entered
    // under id1 and info2 under id2, the anchors follow; tiles stay painted.
    bool SwapBuilding(int64_t id1, int64_t id2, const CMBuildingInfoPtr& info1,
                      const CMBuildingInfoPtr& info2);
    // Paints the rectangle TSpace; records and anchors stay.
    void ClearGird(const CMRect& rect);

private:
    std::optional<int64_t> FindAnchor(int32_t x, int32_t y) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::unique_ptr<CMDyeableGrid> m_Grid;
    BuildingMapType m_BuildingMap;
    std::unordered_map<int32_t, int64_t> m_AnchorMap;
};

}  // namespace Logic
