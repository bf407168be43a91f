/*
 * Ties the terrain, building, hotspot and walk layers of one city together and answers placement
 * and path questions from them. Reset builds the layers and connects them with callbacks, through
 * which the hotspot and walk layers read terrain and buildings. Placing, removing and clearing
 * change the building layer first and then mark the walk layer stale. Reset has to come first:
 * without layers, edits are refused or ignored.
 */
#include "infrastructure/CityMap/CityGridMap.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"

namespace Logic {

bool CityGridMap::Init(int32_t width, int32_t height, const std::vector<int32_t>* gridList,
                       PostProcess postProcess) {
    // A failure logs twice: Reset reports the cause, then this line adds the general message.
    if (!Reset(width, height, gridList, std::move(postProcess))) {
        Engine::Log::Error("CMCtrl Init failed.");
        return false;
    }
    return true;
}

// Reset gets its layers only through these virtual functions, so a subclass can supply its own
// types. A null return is allowed and makes Reset fail.
std::shared_ptr<CMRawGrid> CityGridMap::NewRawGrid() { return std::make_shared<CMRawGrid>(); }
std::shared_ptr<CMBuildingGrid> CityGridMap::NewBuildingGrid() { return std::make_shared<CMBuildingGrid>(); }
std::shared_ptr<CMHotspotGrid> CityGridMap::NewHotspotGrid() { return std::make_shared<CMHotspotGrid>(); }
std::shared_ptr<CMPathFindGrid> CityGridMap::NewPathFindGrid() { return std::make_shared<CMPathFindGrid>(); }
std::shared_ptr<CMPathFinder> CityGridMap::NewPathFinder() { return std::make_shared<CMPathFinder>(); }

bool CityGridMap::Reset(int32_t width, int32_t height, const std::vector<int32_t>* gridData,
                        PostProcess postProcess) {
    // The first failed test picks the message, and the order matters. Each tile takes 2 x 2 walk
    // cells, hence the factor 4: a 100 x 50 map needs 5000 terrain values and 20000 walk cells.
    // The count test comes before that multiplication, so the product is bounded by a list that
    // really exists and cannot overflow 64 bits.
    const char* argError = nullptr;
    if (width < 1) {
        argError = "width le 0.";
    } else if (height < 1) {
        argError = "height le 0.";
    } else if (!gridData) {
        argError = "pGridList is null.";
    } else if (static_cast<int64_t>(gridData->size()) != int64_t{width} * height) {
        argError = "pGridList count not equal width * height";
    } else if (int64_t{width} * height * 4 > kMaxGridCells) {
        argError = "map too large.";
    }
    if (argError) {
        Engine::Log::Error(argError);
        Qvn::D::Error("Failed to reset city grid map, illegal arguments");
        return false;
    }

    // Bad arguments have left the previous map untouched. From here on members are replaced one by
    // one, so a failing layer ends Reset with the new size and the layers built so far.
    m_MapWidth = width;
    m_MapHeight = height;

    m_RawGrid = NewRawGrid();
    if (!m_RawGrid || !m_RawGrid->Init(width, height, *gridData)) {
        Engine::Log::Error("[CMCtrl] Reset failed. m_RawGrid init error.");
        return false;
    }
    m_BuildingGrid = NewBuildingGrid();
    if (!m_BuildingGrid || !m_BuildingGrid->Init(width, height)) {
        Engine::Log::Error("[CMCtrl] Reset failed. m_BuildingGrid init error.");
        return false;
    }
    m_HotspotGrid = NewHotspotGrid();
    if (!m_HotspotGrid || !m_HotspotGrid->Init(width, height)) {
        Engine::Log::Error("[CMCtrl] Reset failed. m_HotspotGrid init error.");
        return false;
    }
    m_PathFindGrid = NewPathFindGrid();
    if (!m_PathFindGrid || !m_PathFindGrid->Init(width, height)) {
        Engine::Log::Error("[CMCtrl] Reset failed. m_PathFindGrid init error.");
        return false;
    }
    // Comes last because the finder is initialised with the walk layer built just above.
    m_PathFinder = NewPathFinder();
    if (!m_PathFinder || !m_PathFinder->Init(m_PathFindGrid)) {
        Engine::Log::Error("[CMCtrl] Reset failed. m_PathFinder init error.");
        return false;
    }

    // The rules hold the layers they read, so a later failed reset that replaces some
    // layers leaves none of them reading a freed one.
    std::shared_ptr<CMRawGrid> raw = m_RawGrid;
    std::shared_ptr<CMBuildingGrid> buildings = m_BuildingGrid;
    m_HotspotGrid->AddCellValidation(
        [raw](int32_t x, int32_t y) { return raw->GetCellType(x, y) == CMRawGrid::TCommon; });
    m_HotspotGrid->AddCellValidation(
        [buildings](int32_t x, int32_t y) { return buildings->GetCellType(x, y) == CMBuildingGrid::TSpace; });
    m_PathFindGrid->AddCellValidation(
        [raw](int32_t x, int32_t y) { return raw->GetCellType(x, y) == CMRawGrid::TDeadSpace; });
    m_PathFindGrid->AddObstacleRectItor([buildings]() -> CMPathFindGrid::ObstacleNext {
        // The pass works on the records as they were when it started.
        auto blocks = std::make_shared<std::vector<std::shared_ptr<const CMRect>>>();
        for (const auto& [id, info] : buildings->BuildingMap()) {
            if (info->IsPathBlock()) blocks->push_back(info->Rect());
        }
        // Hands out one footprint per call and null at the end. The position belongs to this
        // closure, so each pass starts at the first footprint, and the shared pointers keep
        // footprints alive if a building is removed meanwhile.
        return [blocks, next = size_t{0}]() mutable -> std::shared_ptr<const CMRect> {
            return next < blocks->size() ? (*blocks)[next++] : nullptr;
        };
    });
    // The walk layer is new on each Reset, so hooks from an earlier Reset do not pile up.
    if (postProcess) m_PathFindGrid->AddPostProcess(std::move(postProcess));
    return true;
}

// Only sets a flag, so several edits in a row do not each pay for a rebuild.
void CityGridMap::MarkDirty() {
    if (m_PathFindGrid) m_PathFindGrid->NeedUpdate = true;
}

// The exclusion applies to buildings, not to terrain. Moving a 2 x 2 building from (0, 0) to (1,
// 0), tiles (1, 0) and (1, 1) count as free because they are its own, while (2, 0) and (2, 1) must
// be empty; all four must be TCommon.
bool CityGridMap::IsPlaceableOver(const CMRect& newRect, const CMRect* exclude) const {
    if (!m_RawGrid || !m_BuildingGrid) return false;
    return m_RawGrid->IsAllTypeInRect(CMRawGrid::TCommon, newRect) &&
           m_BuildingGrid->IsAllSpaceInRect(newRect, exclude);
}

// An unmoved footprint passes without a look at the layers. A null oldRect excludes nothing, as
// for a building not yet on the map.
bool CityGridMap::CanPlaceRect(const CMRect* oldRect, const CMRect* newRect) {
    if (SameRect(oldRect, newRect)) return true;
    return newRect && IsPlaceableOver(*newRect, oldRect);
}

bool CityGridMap::CanPlaceBuilding(const CMRect* oldRect, const CMRect* newRect) {
    return CanPlaceRect(oldRect, newRect);
}

// Looks at buildings only; terrain is not considered, unlike in CanPlaceRect.
bool CityGridMap::IsSpaceInRect(const CMRect& rect, const CMRect* excludeRect) {
    return m_BuildingGrid && m_BuildingGrid->IsAllSpaceInRect(rect, excludeRect);
}

// Tests moving a group at once. All old footprints are excluded for every new one, so a building
// may take tiles another member of the group is leaving. The lists need equal lengths but are not
// matched by index, and one null or blocked new rectangle refuses the whole group.
bool CityGridMap::CanPlaceRectArray(const CMRectList& oldRectList, const CMRectList& newRectList) {
    if (oldRectList.size() != newRectList.size()) return false;
    if (!m_RawGrid || !m_BuildingGrid) return false;
    for (const auto& rect : newRectList) {
        if (!rect) return false;
        if (!m_RawGrid->IsAllTypeInRect(CMRawGrid::TCommon, *rect)) return false;
        if (!m_BuildingGrid->IsAllSpaceInRectExcludeList(*rect, oldRectList)) return false;
    }
    return true;
}

// True with buildingID 0 means the footprint has not moved and no partner is needed. Otherwise
// true requires a path-blocking building with exactly the rectangle newRect, whose id is returned;
// partial overlap is not enough.
bool CityGridMap::CanSwapBuildingRect(const CMRect* oldRect, const CMRect* newRect, int64_t& buildingID) {
    buildingID = 0;
    if (SameRect(oldRect, newRect)) return true;
    if (!newRect || !m_RawGrid || !m_BuildingGrid) return false;
    if (!m_RawGrid->IsAllTypeInRect(CMRawGrid::TCommon, *newRect)) return false;
    return m_BuildingGrid->IsSwapBuildingRect(*newRect, buildingID);
}

CMPlaceholderPtr CityGridMap::GetRecommendPlace(const CMRect* hotspot, const CMRect* buildingRect,
                                                const CMRect* viewRect) {
    return m_HotspotGrid ? m_HotspotGrid->GetRecommendPlace(hotspot, buildingRect, viewRect) : nullptr;
}

bool CityGridMap::PlaceBuilding(int64_t buildingID, std::shared_ptr<CMRect> rect,
                                BuildingCollisionClass collisionClass,
                                BuildingPathFindingClass pathFindingClass, bool ignoreCollision) {
    // ignoreCollision overrides both this refusal and the placement test below.
    if (collisionClass == BuildingCollisionClass::DoNot && !ignoreCollision) return false;
    if (!m_BuildingGrid) return false;
    // An id already on the map is being moved, so its present footprint must not block the new
    // one. AddBuilding later replaces the old record.
    const CMBuildingInfoPtr current = m_BuildingGrid->GetBuildingInfo(buildingID);
    if (!ignoreCollision && !CanPlaceBuilding(current ? current->Rect().get() : nullptr, rect.get()))
        return false;
    auto info = std::make_shared<CMBuildingInfo>(buildingID, std::move(rect),
                                                 pathFindingClass == BuildingPathFindingClass::Do);
    // Also catches a null rect, which the skipped placement test would let through when
    // ignoreCollision is set.
    if (!m_BuildingGrid->AddBuilding(info)) return false;
    MarkDirty();
    return true;
}

bool CityGridMap::SwapBuilding(int64_t id1, int64_t id2, const CMBuildingInfoPtr& info1,
                               const CMBuildingInfoPtr& info2) {
    if (m_BuildingGrid && m_BuildingGrid->SwapBuilding(id1, id2, info1, info2)) return true;
    Engine::Log::Error(Engine::Format("[CMCtrl] SwapBuilding failed. id1={0} id2={1}", id1, id2));
    return false;
}

bool CityGridMap::RemoveBuilding(int64_t buildingID) {
    if (!m_BuildingGrid || !m_BuildingGrid->RemoveBuilding(buildingID)) return false;
    MarkDirty();
    return true;
}

bool CityGridMap::RemoveBuilding(const CMBuildingInfoPtr& info) { return info && RemoveBuilding(info->ID()); }

void CityGridMap::ClearRect(const CMRect& rect) {
    if (!m_BuildingGrid) return;
    m_BuildingGrid->ClearGird(rect);
    MarkDirty();
}

void CityGridMap::FindPath(Qvn::Vector2Int start, Qvn::Vector2Int end,
                           std::vector<Qvn::Vector2Int>* pathsResult) {
    FindPath(start.x, start.y, end.x, end.y, pathsResult);
}

void CityGridMap::FindPath(int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                           std::vector<Qvn::Vector2Int>* pathsResult) {
    if (!pathsResult || !m_PathFinder) return;
    auto onMap = [this](int32_t x, int32_t y) {
        return x >= 0 && x < m_MapWidth && y >= 0 && y < m_MapHeight;
    };
    if (!onMap(startX, startY) || !onMap(endX, endY)) return;
    // Each tile is represented by its lowest walk cell: tile (3, 5) becomes cell (6, 10). The
    // results stay in walk cells and are not halved back.
    m_PathFinder->FindPath(2 * startX, 2 * startY, 2 * endX, 2 * endY, *pathsResult);
}

int32_t CityGridMap::GetBuildingGridType(int32_t x, int32_t y) const {
    return m_RawGrid ? m_RawGrid->GetCellType(x, y) : InvalidGridType;
}

bool CityGridMap::IsGridWalkable(int32_t x, int32_t y) {
    return m_PathFindGrid && m_PathFindGrid->IsWalkableInGridPos(x, y);
}

bool CityGridMap::TryFindWalkableGridPos(int32_t x, int32_t y, Qvn::Vector2Int& result) {
    result = {x, y};
    // The tile itself is tried first, so a walkable input is returned unchanged. For a blocked (5,
    // 5) the next candidates are (4, 5) and (4, 6).
    for (const auto& offset : m_GridOffset) {
        // Added in 64 bits because a neighbour of an extreme coordinate would overflow int32_t:
        // -2147483648 with offset -1 gives -2147483649, which does not survive the cast and is
        // skipped.
        const int64_t nx = int64_t{x} + offset[0];
        const int64_t ny = int64_t{y} + offset[1];
        // Past the 32-bit range is off every map.
        if (nx != static_cast<int32_t>(nx) || ny != static_cast<int32_t>(ny)) continue;
        if (IsGridWalkable(static_cast<int32_t>(nx), static_cast<int32_t>(ny))) {
            result = {static_cast<int32_t>(nx), static_cast<int32_t>(ny)};
            return true;
        }
    }
    return false;
}

}  // namespace Logic
