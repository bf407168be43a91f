#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Collection/PriorityQueue.hpp"
#include "engine/Log.hpp"

namespace Logic {

namespace {

std::atomic<int64_t> g_MaxExpanded{CMPathFindAStar::kDefaultMaxExpandedNodes};

struct SearchState {
    // The heap grows to the largest grid searched and never shrinks.
    Qvn::PriorityQueue<CMPathNode*> OpenSet{1};
    // Node by key (x + y * width); only the entries of the current search are set.
    std::vector<CMPathNode*> AllSet;
    // Every node made in the current search; a node's m_Slot is its position here.
    std::vector<CMPathNodePtr> Nodes;
    int64_t LastExpanded = 0;
};

SearchState& State() {
    thread_local SearchState state;
    return state;
}

float Manhattan(int32_t x, int32_t y, int32_t endX, int32_t endY) {
    return static_cast<float>(std::abs(x - endX) + std::abs(y - endY));
}

}  // namespace

void CMPathFindAStar::SetMaxExpandedNodes(int64_t limit) {
    g_MaxExpanded.store(limit < 1 ? kDefaultMaxExpandedNodes : limit);
}
int64_t CMPathFindAStar::MaxExpandedNodes() { return g_MaxExpanded.load(); }
int64_t CMPathFindAStar::LastExpandedNodes() { return State().LastExpanded; }

CMPathNodePtr CMPathFindAStar::FindPath(const CMPathFindGrid* grid, int32_t startX, int32_t startY,
                                        int32_t endX, int32_t endY) {
    SearchState& s = State();
    s.LastExpanded = 0;
    if (!grid) {
        Engine::Log::Error("[CMPathFindAStar] FindPath : pGrid is null.");
        return nullptr;
    }
    const int32_t width = grid->Width();
    const int32_t height = grid->Height();
    auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < width && y >= 0 && y < height; };
    // Cells off the grid are walls: no walk starts or ends there. An end on a wall is
    // never entered, so only a search that starts on it can reach it.
    if (!inside(startX, startY) || !inside(endX, endY)) return nullptr;
    const bool startIsEnd = startX == endX && startY == endY;
    if (!startIsEnd && grid->GetGridType(endX, endY) == CMPathFindGrid::TWall) return nullptr;

    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    s.OpenSet.Resize(static_cast<int>(cells));
    if (s.AllSet.size() < cells) s.AllSet.resize(cells, nullptr);
    const int64_t maxExpanded = g_MaxExpanded.load();

    auto add = [&](CMPathNodePtr node) {
        node->m_Slot = static_cast<int32_t>(s.Nodes.size());
        s.AllSet[static_cast<size_t>(node->X + node->Y * width)] = node.get();
        s.OpenSet.Push(node.get());
        s.Nodes.push_back(std::move(node));
    };
    add(CMPathNode::Create(startX, startY, Manhattan(startX, startY, endX, endY)));

    CMPathNodePtr result;
    while (!s.OpenSet.Empty()) {
        CMPathNode* current = s.OpenSet.Pop();
        current->IsOpen = false;
        if (current->X == endX && current->Y == endY) {
            result = s.Nodes[static_cast<size_t>(current->m_Slot)];
            break;
        }
        if (++s.LastExpanded > maxExpanded) {
            Engine::Log::Warning("[CMPathFindAStar] FindPath : search limit of " +
                                 std::to_string(maxExpanded) + " nodes reached.");
            break;
        }
        for (int k = 0; k < DirNum; ++k) {
            const int32_t nx = current->X + Dir[k][0];
            const int32_t ny = current->Y + Dir[k][1];
            if (grid->GetGridType(nx, ny) == CMPathFindGrid::TWall) continue;
            const float g = current->G + DirG[k];
            CMPathNode* known = s.AllSet[static_cast<size_t>(nx + ny * width)];
            if (known) {
                if (known->IsOpen && g < known->G) {
                    known->Prev = s.Nodes[static_cast<size_t>(current->m_Slot)];
                    known->G = g;
                }
                continue;
            }
            CMPathNodePtr node = CMPathNode::Create(nx, ny, Manhattan(nx, ny, endX, endY));
            node->Prev = s.Nodes[static_cast<size_t>(current->m_Slot)];
            node->G = g;
            add(std::move(node));
        }
    }
    // The returned chain leaves the search; every other node goes back to the pool.
    for (CMPathNode* n = result.get(); n; n = n->Prev.get()) n->m_Keep = true;
    for (CMPathNodePtr& node : s.Nodes) {
        s.AllSet[static_cast<size_t>(node->X + node->Y * width)] = nullptr;
        if (node->m_Keep) {
            node->m_Keep = false;
            continue;
        }
        node->Prev = nullptr;
        Qvn::Utility::Pool<CMPathNode>::Release(std::move(node));
    }
    s.Nodes.clear();
    s.OpenSet.Clear();
    return result;
}

}  // namespace Logic
