#pragma once
// A region quad tree over rectangles for narrowing collision candidates. A rectangle is
// kept in the deepest node whose quadrant holds it whole; one that straddles a midline
// stays in the node. Child order: 0 upper right, 1 upper left, 2 lower left, 3 lower
// right ("upper" is larger y); odd sizes lose their last column or row to no child.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMRect.hpp"

namespace Logic {

class CMQuadTree {
public:
    static constexpr int MAX_OBJECTS = 10;
    static constexpr int MAX_LEVELS = 5;

    CMQuadTree(int32_t level, const CMRect& bounds);

    // Null is ignored.
    void Insert(std::shared_ptr<CMRect> rect);
    // Appends every stored rectangle that may collide with rect: those of the nodes whose
    // quadrants rect reaches, the deepest first and this node's last.
    void Retrieve(std::vector<std::shared_ptr<CMRect>>& returnObjs, const CMRect& rect) const;
    // Removes the first stored rectangle equal to rect (X, Y, Width, Height).
    bool Remove(const CMRect& rect);
    void Clear();
    // Appends four children (four more when it already has some).
    void Split();

    int32_t Level() const { return m_Level; }
    const CMRect& Bounds() const { return m_Bounds; }
    const std::vector<std::shared_ptr<CMRect>>& Objects() const { return m_ObjRectList; }
    const std::vector<std::unique_ptr<CMQuadTree>>& Nodes() const { return m_Nodes; }

private:
    // 0..3 when rect lies wholly in one quadrant, else -1.
    int GetIndex(const CMRect& rect) const;

    int32_t m_Level;
    CMRect m_Bounds;
    std::vector<std::shared_ptr<CMRect>> m_ObjRectList;
    std::vector<std::unique_ptr<CMQuadTree>> m_Nodes;
};

}  // namespace Logic
