#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"

#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/Log.hpp"

namespace Logic {

namespace {

std::atomic<int64_t> g_MaxExpanded{CMPathFindAStar::kDefaultMaxExpandedNodes};

// A cell's search node; valid only when its Stamp is the current search's.
struct Cell {
    uint32_t Stamp = 0;
    float G = 0;  // cost from the start
    float H = 0;  // estimate to the end
    int32_t Prev = -1;
    bool IsOpen = false;
};

struct SearchState {
    // Nodes by key (x + y * width), grown to the largest grid searched; a new search takes
    // the next stamp instead of clearing them.
    std::vector<Cell> Cells;
    uint32_t Stamp = 0;
    // The open set: a binary heap of keys with the foundation heap's exact moves and tie
    // rules, comparing the live F = H + G (a cost lowered in the heap keeps its position).
    std::vector<int32_t> Heap;
    int64_t LastExpanded = 0;

    float F(int32_t key) const {
        const Cell& c = Cells[static_cast<size_t>(key)];
        return c.H + c.G;
    }
    void Push(int32_t key) {
        size_t pos = Heap.size();
        Heap.push_back(key);
        while (pos != 0) {
            const size_t parent = (pos - 1) / 2;
            if (!(F(Heap[pos]) < F(Heap[parent]))) return;
            std::swap(Heap[pos], Heap[parent]);
            pos = parent;
        }
    }
    int32_t Pop() {
        const size_t count = Heap.size() - 1;
        std::swap(Heap[0], Heap[count]);
        const int32_t top = Heap[count];
        Heap.pop_back();
        size_t pos = 0;
        while (pos < count / 2) {
            size_t child = 2 * pos + 1;
            const size_t right = child + 1;
            if (right < count && F(Heap[right]) < F(Heap[child])) child = right;
            if (F(Heap[pos]) < F(Heap[child])) break;
            std::swap(Heap[pos], Heap[child]);
            pos = child;
        }
        return top;
    }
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
    if (s.Cells.size() < cells) s.Cells.resize(cells);
    if (++s.Stamp == 0) {
        for (Cell& c : s.Cells) c.Stamp = 0;
        s.Stamp = 1;
    }
    const uint32_t stamp = s.Stamp;
    if (s.Heap.capacity() < cells) s.Heap.reserve(cells);
    s.Heap.clear();
    const int64_t maxExpanded = g_MaxExpanded.load();
    const int32_t endKey = endX + endY * width;
    // The walk cells read straight from the layer (column by column), as GetGridType reads
    // them: off the grid, or before the first rebuild, a cell is a wall.
    const int32_t* walk = grid->IsBuilt() ? grid->Grid()->Cells().data() : nullptr;
    auto isWall = [&](int32_t x, int32_t y) {
        return !walk || x < 0 || y < 0 || x >= width || y >= height ||
               walk[static_cast<size_t>(y) + static_cast<size_t>(x) * static_cast<size_t>(height)] ==
                   CMPathFindGrid::TWall;
    };

    auto add = [&](int32_t key, float g, float h, int32_t prev) {
        Cell& c = s.Cells[static_cast<size_t>(key)];
        c.Stamp = stamp;
        c.G = g;
        c.H = h;
        c.Prev = prev;
        c.IsOpen = true;
        s.Push(key);
    };
    add(startX + startY * width, 0, Manhattan(startX, startY, endX, endY), -1);

    int32_t found = -1;
    while (!s.Heap.empty()) {
        const int32_t current = s.Pop();
        Cell& cur = s.Cells[static_cast<size_t>(current)];
        cur.IsOpen = false;
        if (current == endKey) {
            found = current;
            break;
        }
        if (++s.LastExpanded > maxExpanded) {
            Engine::Log::Warning("[CMPathFindAStar] FindPath : search limit of " +
                                 std::to_string(maxExpanded) + " nodes reached.");
            break;
        }
        const int32_t x = current % width;
        const int32_t y = current / width;
        const float curG = cur.G;
        for (int k = 0; k < DirNum; ++k) {
            const int32_t nx = x + Dir[k][0];
            const int32_t ny = y + Dir[k][1];
            if (isWall(nx, ny)) continue;
            const float g = curG + DirG[k];
            const int32_t key = nx + ny * width;
            Cell& known = s.Cells[static_cast<size_t>(key)];
            if (known.Stamp == stamp) {
                if (known.IsOpen && g < known.G) {
                    known.Prev = current;
                    known.G = g;
                }
                continue;
            }
            add(key, g, Manhattan(nx, ny, endX, endY), current);
        }
    }
    if (found < 0) return nullptr;
    // The route leaves the search as a chain of pooled nodes, end first.
    CMPathNodePtr result;
    CMPathNode* last = nullptr;
    for (int32_t key = found; key >= 0;) {
        const Cell& c = s.Cells[static_cast<size_t>(key)];
        CMPathNodePtr node = CMPathNode::Create(key % width, key / width, c.H);
        node->G = c.G;
        node->IsOpen = false;
        CMPathNode* raw = node.get();
        if (last)
            last->Prev = std::move(node);
        else
            result = std::move(node);
        last = raw;
        key = c.Prev;
    }
    return result;
}

}  // namespace Logic
