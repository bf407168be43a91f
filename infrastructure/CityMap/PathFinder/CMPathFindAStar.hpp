#pragma once
// A* over the walk grid with eight neighbours: straight steps cost 1, diagonal steps 1.4,
// the estimate is the Manhattan distance (so the route is not always the shortest). A
// diagonal step may pass between two wall cells. A node's cost lowered while it waits in
// the heap keeps its heap position. Ties follow the foundation heap's fixed rules.
//
// The search state is per thread and reused between searches; a search must not start
// another one on the same thread (nothing in it calls out).

#include <cstdint>

#include "infrastructure/CityMap/PathFinder/CMPathFindGrid.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathNode.hpp"

namespace Logic {

class CMPathFindAStar {
public:
    static constexpr int DirNum = 8;
    static constexpr int32_t Dir[DirNum][2] = {{0, 1}, {1, 0},  {0, -1}, {-1, 0},
                                               {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static constexpr float DirG[DirNum] = {1.0f, 1.0f, 1.0f, 1.0f, 1.4f, 1.4f, 1.4f, 1.4f};

    // The end node with its Prev chain (the caller disposes it), or null when there is no
    // path: the end is a wall or cut off, or a point lies off the grid.
    static CMPathNodePtr FindPath(const CMPathFindGrid* grid, int32_t startX, int32_t startY, int32_t endX,
                                  int32_t endY);

    // Nodes expanded by this thread's last search.
    static int64_t LastExpandedNodes();
};

}  // namespace Logic
