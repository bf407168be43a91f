#pragma once
// Ties the walk layer and the A* together and turns a found route into walk-cell points.

#include <memory>
#include <vector>

#include "core/Runtime/Utils/CommonMath.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindGrid.hpp"

namespace Logic {

class CMPathFinder {
public:
    virtual ~CMPathFinder() = default;

    // False (and an error through D) for a null grid.
    bool Init(std::shared_ptr<CMPathFindGrid> grid);

    // Walk-cell coordinates. Rebuilds the walk layer if marked, then searches. On success
    // pathsResult holds the route from start to end, both included; without a route (or
    // when start equals end) it keeps its contents.
    void FindPath(int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                  std::vector<Qvn::Vector2Int>& pathsResult);

private:
    std::shared_ptr<CMPathFindGrid> m_CMPathFindGrid;
};

}  // namespace Logic
