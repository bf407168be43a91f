#pragma once
// A player's city: terrain, building, weight and walk layers with the path finder.
// Answers placement questions, places, swaps and removes buildings, recommends a place
// near a hotspot, and finds walkable tiles and paths. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/Runtime/Utils/CommonMath.hpp"
#include "infrastructure/CityMap/GridLayer/CMBuildingGrid.hpp"
#include "infrastructure/CityMap/GridLayer/CMHotspotGrid.hpp"
#include "infrastructure/CityMap/GridLayer/CMRawGrid.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindGrid.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFinder.hpp"

namespace Logic {

enum class BuildingCollisionClass : int32_t { DoNot = 0, Do = 1 };
enum class BuildingPathFindingClass : int32_t { DoNot = 0, Do = 1 };

class CityGridMap {
public:
    using PostProcess = CMPathFindGrid::PostProcess;

    // The offsets TryFindWalkableGridPos tries, in order.
    static constexpr int32_t m_GridOffset[9][2] = {{0, 0}, {-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                                   {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

    virtual ~CityGridMap() = default;

    // Reset; on failure logs "CMCtrl Init failed.".
    bool Init(int32_t width, int32_t height, const std::vector<int32_t>* gridList, PostProcess postProcess);
    // Builds fresh layers from the terrain list (width * height values, column by
    // column). A map whose walk layer would exceed kMaxGridCells cells is refused.
    virtual bool Reset(int32_t width, int32_t height, const std::vector<int32_t>* gridData,
                       PostProcess postProcess);

    int32_t MapWidth() const { return m_MapWidth; }
    int32_t MapHeight() const { return m_MapHeight; }

    // The walk layer is rebuilt before its next query.
    void MarkDirty();

    // Placement tests; false on a map that was never reset.
    virtual bool CanPlaceRect(const CMRect* oldRect, const CMRect* newRect);
    virtual bool IsSpaceInRect(const CMRect& rect, const CMRect* excludeRect);
    virtual bool CanPlaceRectArray(const CMRectList& oldRectList, const CMRectList& newRectList);
    virtual bool CanSwapBuildingRect(const CMRect* oldRect, const CMRect* newRect, int64_t& buildingID);
    virtual bool CanPlaceBuilding(const CMRect* oldRect, const CMRect* newRect);

    CMPlaceholderPtr GetRecommendPlace(const CMRect* hotspot, const CMRect* buildingRect,
                                       const CMRect* viewRect);

    bool PlaceBuilding(int64_t buildingID, std::shared_ptr<CMRect> rect,
                       BuildingCollisionClass collisionClass, BuildingPathFindingClass pathFindingClass,
                       bool ignoreCollision);
    bool SwapBuilding(int64_t id1, int64_t id2, const CMBuildingInfoPtr& info1,
                      const CMBuildingInfoPtr& info2);
    bool RemoveBuilding(int64_t buildingID);
    bool RemoveBuilding(const CMBuildingInfoPtr& info);
    void ClearRect(const CMRect& rect);

    // Tiles in, walk cells out (tile (x, y) is walk cells 2x..2x+1 by 2y..2y+1). Nothing
    // happens for a null list or a point off the map.
    void FindPath(Qvn::Vector2Int start, Qvn::Vector2Int end, std::vector<Qvn::Vector2Int>* pathsResult);
    void FindPath(int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                  std::vector<Qvn::Vector2Int>* pathsResult);

    // The terrain value of the tile, -1 outside.
    int32_t GetBuildingGridType(int32_t x, int32_t y) const;
    bool IsGridWalkable(int32_t x, int32_t y);
    // The first walkable tile among (x, y) and its eight neighbours in m_GridOffset
    // order; false (result (x, y)) when none is.
    bool TryFindWalkableGridPos(int32_t x, int32_t y, Qvn::Vector2Int& result);

    const std::shared_ptr<CMRawGrid>& RawGrid() const { return m_RawGrid; }
    const std::shared_ptr<CMBuildingGrid>& BuildingGrid() const { return m_BuildingGrid; }
    const std::shared_ptr<CMHotspotGrid>& HotspotGrid() const { return m_HotspotGrid; }
    const std::shared_ptr<CMPathFindGrid>& PathFindGrid() const { return m_PathFindGrid; }

protected:
    virtual std::shared_ptr<CMRawGrid> NewRawGrid();
    virtual std::shared_ptr<CMBuildingGrid> NewBuildingGrid();
    virtual std::shared_ptr<CMHotspotGrid> NewHotspotGrid();
    virtual std::shared_ptr<CMPathFindGrid> NewPathFindGrid();
    virtual std::shared_ptr<CMPathFinder> NewPathFinder();

private:
    // Every tile of newRect is buildable terrain and free outside the excluded footprints.
    bool IsPlaceableOver(const CMRect& newRect, const CMRect* exclude) const;

    std::shared_ptr<CMRawGrid> m_RawGrid;
    std::shared_ptr<CMBuildingGrid> m_BuildingGrid;
    std::shared_ptr<CMHotspotGrid> m_HotspotGrid;
    std::shared_ptr<CMPathFindGrid> m_PathFindGrid;
    std::shared_ptr<CMPathFinder> m_PathFinder;
    int32_t m_MapWidth = 0;
    int32_t m_MapHeight = 0;
};

}  // namespace Logic
