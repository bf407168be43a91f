/*
 * Hands out pooled search nodes with their search fields freshly set, and returns whole chains to
 * the pool.
 */
#include "infrastructure/CityMap/PathFinder/CMPathNode.hpp"

#include "common/Runtime/Collection/ListPool.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindGrid.hpp"

namespace Logic {

void CMPathNode::Dispose() {
    CMPathNodePtr node = shared_from_this();
    while (node) {
        // The link is taken before the release, which would otherwise lose the rest of the chain.
        CMPathNodePtr prev = std::move(node->Prev);
        node->Prev = nullptr;
        Qvn::Utility::Pool<CMPathNode>::Release(std::move(node));
        node = std::move(prev);
    }
}

CMPathNodePtr CMPathNode::Create(int32_t x, int32_t y, float h) {
    CMPathNodePtr node = Qvn::Utility::Pool<CMPathNode>::Get();
    node->X = x;
    node->Y = y;
    node->G = 0;
    node->H = h;
    node->IsOpen = true;
    node->Prev = nullptr;
    return node;
}

int32_t CMPathNode::GenKey(int32_t x, int32_t y, const CMPathFindGrid& grid) {
    // Unsigned arithmetic wraps instead of overflowing; with width 200, (3, 2) gives 403.
    const uint32_t key =
        static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(grid.Width());
    return static_cast<int32_t>(key);
}

}  // namespace Logic
