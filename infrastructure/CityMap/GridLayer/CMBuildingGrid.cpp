/*
 * Records which tiles buildings occupy, in three structures that must agree: painted cells for
 * occupancy tests, records by id, and an anchor map from the cell index of a building's (X, Y)
 * tile to its id. Adding and removing update all three, while a swap leaves the cells alone. Init
 * must run before buildings can be added.
 */
#include "infrastructure/CityMap/GridLayer/CMBuildingGrid.hpp"

#include "engine/Log.hpp"

namespace Logic {

bool CMBuildingGrid::Init(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        Engine::Log::Error("CMBuildingGrid init failed. args error.");
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_BuildingMap.clear();
    m_Grid = std::make_unique<CMDyeableGrid>(width, height);
    m_AnchorMap.clear();
    const CMRect whole(0, 0, width, height);
    return m_Grid->DrawRect(&whole, TSpace);
}

int32_t CMBuildingGrid::GetCellType(int64_t x, int64_t y) const {
    // Tiles off the map are TNone rather than TSpace, so a rectangle reaching over the edge fails
    // the space tests below.
    if (!m_Grid || !m_Grid->IsInside(x, y)) return TNone;
    return m_Grid->GetOneCell(x, y);
}

bool CMBuildingGrid::IsAllSpaceInRect(const CMRect& rect, const CMRect* exclude) const {
    return WalkRect(rect, [&](int64_t x, int64_t y) {
        if (exclude && exclude->IsContained(x, y)) return true;
        return GetCellType(x, y) == TSpace;
    });
}

bool CMBuildingGrid::IsAllSpaceInRectExcludeList(const CMRect& rect, const CMRectList& excludeList) const {
    return WalkRect(rect, [&](int64_t x, int64_t y) {
        for (const auto& ex : excludeList) {
            if (ex && ex->IsContained(x, y)) return true;
        }
        return GetCellType(x, y) == TSpace;
    });
}

// Matches only the (X, Y) tile of a footprint. A 2 x 2 building at (3, 4) is found at (3, 4) but
// not at (4, 5).
std::optional<int64_t> CMBuildingGrid::FindAnchor(int32_t x, int32_t y) const {
    if (!m_Grid) return std::nullopt;
    auto it = m_AnchorMap.find(m_Grid->GetCellIndex(x, y));
    if (it == m_AnchorMap.end()) return std::nullopt;
    return it->second;
}

int64_t CMBuildingGrid::GetBuildingId(int32_t x, int32_t y) const { return FindAnchor(x, y).value_or(-1); }

CMBuildingInfoPtr CMBuildingGrid::GetBuildingInfo(int32_t x, int32_t y) const {
    const std::optional<int64_t> id = FindAnchor(x, y);
    return id ? GetBuildingInfo(*id) : nullptr;
}

CMBuildingInfoPtr CMBuildingGrid::GetBuildingInfo(int64_t id) const {
    auto it = m_BuildingMap.find(id);
    return it == m_BuildingMap.end() ? nullptr : it->second;
}

bool CMBuildingGrid::AddBuilding(const CMBuildingInfoPtr& info) {
    if (!info || !m_Grid) return false;
    if (!info->Rect()) {
        Engine::Log::Error("[GenBuildingData] rect is null.");
        return false;
    }
    // Removal comes before painting: it frees the old footprint and anchor, and if done afterwards
    // would wipe tiles shared by the old and new footprints.
    if (m_BuildingMap.contains(info->ID())) RemoveBuilding(info->ID());
    const CMRect& rect = *info->Rect();
    m_BuildingMap.InsertOrAssign(info->ID(), info);
    m_AnchorMap[m_Grid->GetCellIndex(rect.X, rect.Y)] = info->ID();
    if (!m_Grid->DrawRect(&rect, TBuilding)) {
        Engine::Log::Error("[GenBuildingData] fill building failed.");
        return false;
    }
    return true;
}

bool CMBuildingGrid::RemoveBuilding(int64_t id) {
    // This local pointer keeps the record, and so rect, alive after the map entry is erased. Its
    // rectangle is non-null because AddBuilding and SwapBuilding refuse records without one.
    CMBuildingInfoPtr info = GetBuildingInfo(id);
    if (!info) return false;
    const CMRect& rect = *info->Rect();
    m_AnchorMap.erase(m_Grid->GetCellIndex(rect.X, rect.Y));
    m_BuildingMap.Erase(id);
    return m_Grid->DrawRect(&rect, TSpace);
}

// Needs an exact match of position and size; id is left unchanged when nothing matches.
bool CMBuildingGrid::IsSwapBuildingRect(const CMRect& rect, int64_t& id) const {
    for (const auto& [key, info] : m_BuildingMap) {
        if (info->IsPathBlock() && *info->Rect() == rect) {
            id = info->ID();
            return true;
        }
    }
    return false;
}

bool CMBuildingGrid::SwapBuilding(int64_t id1, int64_t id2, const CMBuildingInfoPtr& info1,
                                  const CMBuildingInfoPtr& info2) {
    // Null or rectangle-less records would be entered and fail later; refuse them here.
    if (!info1 || !info2 || !info1->Rect() || !info2->Rect()) return false;
    CMBuildingInfoPtr a = GetBuildingInfo(id1);
    CMBuildingInfoPtr b = GetBuildingInfo(id2);
    if (!a || !b) return false;
    // Equal sizes mean the same tiles stay occupied after the swap, so no cell is repainted.
    if (a->Rect()->Width != b->Rect()->Width || a->Rect()->Height != b->Rect()->Height) return false;
    m_BuildingMap.Erase(id1);
    m_BuildingMap.Erase(id2);
    m_BuildingMap.InsertOrAssign(id1, info1);
    m_BuildingMap.InsertOrAssign(id2, info2);
    // a and b still hold the old records, so each old corner passes to the other id: with 1 at (0,
    // 0) and 2 at (4, 0), the anchors become 2 and 1. The caller must pass info1 with b's
    // rectangle and info2 with a's, as this is not checked.
    m_AnchorMap[m_Grid->GetCellIndex(a->Rect()->X, a->Rect()->Y)] = id2;
    m_AnchorMap[m_Grid->GetCellIndex(b->Rect()->X, b->Rect()->Y)] = id1;
    return true;
}

// Repaints cells only; records and anchors stay, so lookups by id still find the buildings.
void CMBuildingGrid::ClearGird(const CMRect& rect) {
    if (m_Grid) m_Grid->DrawRect(&rect, TSpace);
}

}  // namespace Logic
