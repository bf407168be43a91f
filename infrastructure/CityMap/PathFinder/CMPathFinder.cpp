/*
 * Refreshes the walk layer, runs the A* on it and unrolls the returned node chain into the
 * caller's vector, for which Init must first have supplied a grid, since without one FindPath
 * returns with the vector untouched.
 */
#include "infrastructure/CityMap/PathFinder/CMPathFinder.hpp"

#include <algorithm>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"

namespace Logic {

bool CMPathFinder::Init(std::shared_ptr<CMPathFindGrid> grid) {
    if (!grid) {
        Qvn::D::Error("[CMPathFinder] Init failed. pPathFindGrid is null.");
        return false;
    }
    m_CMPathFindGrid = std::move(grid);
    return true;
}

void CMPathFinder::FindPath(int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                            std::vector<Qvn::Vector2Int>& pathsResult) {
    if (startX == endX && startY == endY) return;
    if (!m_CMPathFindGrid) return;
    m_CMPathFindGrid->Update();
    CMPathNodePtr end = CMPathFindAStar::FindPath(m_CMPathFindGrid.get(), startX, startY, endX, endY);
    if (!end) {
        if (auto* d = Qvn::D::I()) {
            d->Warning(
                Engine::Format("[CMPathFinder] FindPath : no valid path. start({0}, {1}) end({2}, {3}) "
                               "path is null? {4}",
                               startX, startY, endX, endY, true),
                "FindPath");
        }
        return;
    }
    pathsResult.clear();
    // Prev links lead from the end back to the start, so the points are gathered backwards and
    // then reversed.
    for (const CMPathNode* n = end.get(); n; n = n->Prev.get()) pathsResult.push_back({n->X, n->Y});
    std::reverse(pathsResult.begin(), pathsResult.end());
    // Releasing cuts the Prev links, so this must follow the copying of the points.
    end->Dispose();
}

}  // namespace Logic
