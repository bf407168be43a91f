#pragma once
// A search node of the A* over the walk grid. Nodes come from a per-thread pool and go
// back to it: the search releases the nodes it does not return, and the caller releases
// the returned chain with Dispose.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Logic {

class CMPathFindGrid;

class CMPathNode : public std::enable_shared_from_this<CMPathNode> {
public:
    int32_t X = 0;
    int32_t Y = 0;
    float G = 0;  // cost from the start
    float H = 0;  // estimate to the end
    std::shared_ptr<CMPathNode> Prev;
    bool IsOpen = false;

    CMPathNode() { ++s_Count; }
    virtual ~CMPathNode() = default;
    CMPathNode(const CMPathNode&) = delete;
    CMPathNode& operator=(const CMPathNode&) = delete;

    float F() const { return H + G; }

    // -1 when this node's F is greater, 1 when smaller, 0 when equal: the heap's greatest
    // element is the lowest F.
    virtual int CompareTo(const CMPathNode& other) const {
        const float f = F(), o = other.F();
        if (f > o) return -1;
        if (f < o) return 1;
        return 0;
    }
    // Releases this node and every node along its Prev chain to the pool.
    virtual void Dispose();

    // A pooled node at (x, y) with G 0, the given H, open and without a predecessor.
    static std::shared_ptr<CMPathNode> Create(int32_t x, int32_t y, float h);
    // x + y * walk width.
    static int32_t GenKey(int32_t x, int32_t y, const CMPathFindGrid& grid);
    // Node objects ever constructed.
    static int Count() { return s_Count.load(); }

private:
    static inline std::atomic<int> s_Count{0};
};

using CMPathNodePtr = std::shared_ptr<CMPathNode>;

}  // namespace Logic
