#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/Log.hpp"

namespace Logic {

namespace {

// A cell's search node; valid only when its Stamp is the current search's. Cells are
// indexed as the walk layer stores them (column by column: y + x * height), so that a cell
// and its wall flag share an index.
struct Cell {
    uint32_t Stamp = 0;
    float G = 0;           // cost from the start
    int32_t HeapPos = -1;  // its place in the open set; -1 once expanded
};
// The direction a cell was reached by (an index into Dir), kNoPrev for the start.
constexpr uint8_t kNoPrev = 0xFF;

// An open-set entry: the cell and its F = H + G, kept equal to the cell's live F (a cost
// lowered in the heap updates the entry where it stands).
struct Entry {
    float F;
    int32_t Key;
};

struct SearchState {
    // Nodes by key, grown to the largest grid searched; a new search takes the next stamp
    // instead of clearing them.
    std::vector<Cell> Cells;
    std::vector<uint8_t> PrevDir;  // by key, beside the cells: written when reached, read at the end
    uint32_t Stamp = 0;
    // Room for the open set: a cell enters it at most once per search.
    std::vector<Entry> Heap;
    int64_t LastExpanded = 0;
};

// The open set: a binary heap with the foundation heap's exact moves and tie rules (an
// element moves only past one it is strictly better than; a lowered cost keeps its
// position). Elements are shifted into a hole rather than swapped, which places them the
// same way.
struct OpenSet {
    Entry* Heap;
    Cell* Cells;
    size_t Size = 0;

    bool Empty() const { return Size == 0; }
    void Place(size_t pos, const Entry& e) {
        Heap[pos] = e;
        Cells[static_cast<size_t>(e.Key)].HeapPos = static_cast<int32_t>(pos);
    }
    void Push(const Entry& e) {
        size_t pos = Size++;
        while (pos != 0) {
            const size_t parent = (pos - 1) / 2;
            if (!(e.F < Heap[parent].F)) break;
            Place(pos, Heap[parent]);
            pos = parent;
        }
        Place(pos, e);
    }
    int32_t Pop() {
        const int32_t top = Heap[0].Key;
        const size_t count = --Size;
        if (count != 0) {
            const Entry moving = Heap[count];
            size_t pos = 0;
            while (pos < count / 2) {
                size_t child = 2 * pos + 1;
                const size_t right = child + 1;
                if (right < count && Heap[right].F < Heap[child].F) child = right;
                if (moving.F < Heap[child].F) break;
                Place(pos, Heap[child]);
                pos = child;
            }
            Place(pos, moving);
        }
        Cells[static_cast<size_t>(top)].HeapPos = -1;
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
    if (s.Cells.size() < cells) {
        s.Cells.resize(cells);
        s.PrevDir.resize(cells);
    }
    if (++s.Stamp == 0) {
        for (Cell& c : s.Cells) c.Stamp = 0;
        s.Stamp = 1;
    }
    const uint32_t stamp = s.Stamp;
    if (s.Heap.size() < cells) s.Heap.resize(cells);
    OpenSet open{s.Heap.data(), s.Cells.data()};
    Cell* const nodes = s.Cells.data();
    uint8_t* const prevDir = s.PrevDir.data();
    auto keyOf = [height](int32_t x, int32_t y) { return y + x * height; };
    const int32_t endKey = keyOf(endX, endY);
    // The walk cells read straight from the layer, as GetGridType reads them: off the grid,
    // or before the first rebuild, a cell is a wall.
    const int32_t* walk = grid->IsBuilt() ? grid->Grid()->Cells().data() : nullptr;
    int32_t offset[DirNum];
    for (int k = 0; k < DirNum; ++k) offset[k] = Dir[k][1] + Dir[k][0] * height;

    auto add = [&](int32_t key, float g, float h, uint8_t dir) {
        Cell& c = nodes[static_cast<size_t>(key)];
        c.Stamp = stamp;
        c.G = g;
        prevDir[static_cast<size_t>(key)] = dir;
        open.Push({h + g, key});
    };
    const int32_t startKey = keyOf(startX, startY);
    add(startKey, 0, Manhattan(startX, startY, endX, endY), kNoPrev);

    int32_t found = -1;
    while (!open.Empty()) {
        const int32_t current = open.Pop();
        if (current == endKey) {
            found = current;
            break;
        }
        ++s.LastExpanded;
        if (!walk) continue;  // every neighbour is a wall
        const int32_t x = current / height;
        const int32_t y = current % height;
        // Away from the edges every neighbour is on the grid.
        const bool inner = x > 0 && y > 0 && x < width - 1 && y < height - 1;
        const float curG = nodes[static_cast<size_t>(current)].G;
        for (int k = 0; k < DirNum; ++k) {
            const int32_t nx = x + Dir[k][0];
            const int32_t ny = y + Dir[k][1];
            if (!inner && (nx < 0 || ny < 0 || nx >= width || ny >= height)) continue;
            const int32_t key = current + offset[k];
            if (walk[static_cast<size_t>(key)] == CMPathFindGrid::TWall) continue;
            const float g = curG + DirG[k];
            Cell& known = nodes[static_cast<size_t>(key)];
            if (known.Stamp == stamp) {
                if (known.HeapPos >= 0 && g < known.G) {
                    prevDir[static_cast<size_t>(key)] = static_cast<uint8_t>(k);
                    known.G = g;
                    open.Heap[static_cast<size_t>(known.HeapPos)].F = Manhattan(nx, ny, endX, endY) + g;
                }
                continue;
            }
            add(key, g, Manhattan(nx, ny, endX, endY), static_cast<uint8_t>(k));
        }
    }
    if (found < 0) return nullptr;
    // The route leaves the search as a chain of pooled nodes, end first.
    CMPathNodePtr result;
    CMPathNode* last = nullptr;
    for (int32_t key = found; key >= 0;) {
        const Cell& c = s.Cells[static_cast<size_t>(key)];
        const int32_t x = key / height;
        const int32_t y = key % height;
        CMPathNodePtr node = CMPathNode::Create(x, y, Manhattan(x, y, endX, endY));
        node->G = c.G;
        node->IsOpen = false;
        CMPathNode* raw = node.get();
        if (last)
            last->Prev = std::move(node);
        else
            result = std::move(node);
        last = raw;
        const uint8_t dir = prevDir[static_cast<size_t>(key)];
        key = dir == kNoPrev ? -1 : key - offset[dir];
    }
    return result;
}

}  // namespace Logic
