/*
 * Sorts rectangles into nested quadrants so that a collision query looks at fewer of them. Insert
 * sends a rectangle down as far as GetIndex finds one quadrant for it and splits a node once its
 * list exceeds MAX_OBJECTS. Retrieve uses the same midlines to gather candidates, which the caller
 * must still test, so GetIndex, Split and Retrieve have to agree on midlines and child order.
 * Rectangles are shared and placed by their coordinates at insertion; moving one while it is
 * stored does not re-sort it.
 */
#include "infrastructure/CityMap/GridLayer/CMQuadTree.hpp"

namespace Logic {

CMQuadTree::CMQuadTree(int32_t level, const CMRect& bounds) : m_Level(level), m_Bounds(bounds) {}

namespace {

struct Midlines {
    int64_t vx;
    int64_t hy;
};

Midlines MidlinesOf(const CMRect& b) { return {int64_t{b.X} + b.Width / 2, int64_t{b.Y} + b.Height / 2}; }

}  // namespace

// Only the midlines are tested, not the outer bounds. In a 10 x 10 node at (0, 0) both lie at 5: a
// rectangle with X 6 is right, X 3 with Width 2 is left (3 + 2 <= 5), and X 5 is neither, so it
// stays in the node.
int CMQuadTree::GetIndex(const CMRect& rect) const {
    const Midlines m = MidlinesOf(m_Bounds);
    const bool top = rect.Y > m.hy;
    const bool bottom = int64_t{rect.Y} + rect.Height <= m.hy;
    const bool right = rect.X > m.vx;
    const bool left = int64_t{rect.X} + rect.Width <= m.vx;
    if (right && top) return 0;
    if (left && top) return 1;
    if (left && bottom) return 2;
    if (right && bottom) return 3;
    return -1;
}

// The push order fixes the indices that GetIndex returns. Insert splits only a childless node,
// since only the first four children are addressed by index.
void CMQuadTree::Split() {
    const int32_t w = m_Bounds.Width / 2;
    const int32_t h = m_Bounds.Height / 2;
    const int32_t x = m_Bounds.X;
    const int32_t y = m_Bounds.Y;
    m_Nodes.push_back(std::make_unique<CMQuadTree>(m_Level + 1, CMRect(x + w, y + h, w, h)));
    m_Nodes.push_back(std::make_unique<CMQuadTree>(m_Level + 1, CMRect(x, y + h, w, h)));
    m_Nodes.push_back(std::make_unique<CMQuadTree>(m_Level + 1, CMRect(x, y, w, h)));
    m_Nodes.push_back(std::make_unique<CMQuadTree>(m_Level + 1, CMRect(x + w, y, w, h)));
}

void CMQuadTree::Insert(std::shared_ptr<CMRect> rect) {
    if (!rect) return;
    if (!m_Nodes.empty()) {
        const int index = GetIndex(*rect);
        if (index != -1) {
            m_Nodes[static_cast<size_t>(index)]->Insert(std::move(rect));
            return;
        }
    }
    m_ObjRectList.push_back(std::move(rect));
    // The eleventh rectangle triggers the sorting; at level MAX_LEVELS the list just grows.
    if (static_cast<int>(m_ObjRectList.size()) > MAX_OBJECTS && m_Level < MAX_LEVELS) {
        if (m_Nodes.empty()) Split();
        for (size_t i = 0; i < m_ObjRectList.size();) {
            const int index = GetIndex(*m_ObjRectList[i]);
            if (index == -1) {
                ++i;
                continue;
            }
            std::shared_ptr<CMRect> moved = std::move(m_ObjRectList[i]);
            // i stays put after the erase, as the next rectangle has moved into its slot.
            m_ObjRectList.erase(m_ObjRectList.begin() + static_cast<std::ptrdiff_t>(i));
            m_Nodes[static_cast<size_t>(index)]->Insert(std::move(moved));
        }
    }
}

void CMQuadTree::Retrieve(std::vector<std::shared_ptr<CMRect>>& returnObjs, const CMRect& rect) const {
    if (!m_Nodes.empty()) {
        // A query that straddles a midline visits every child on the sides it reaches, so
        // no stored rectangle that collides with it is missed. Rectangles of a right child
        // start beyond vx, those of a left child end before it (likewise in y).
        const Midlines m = MidlinesOf(m_Bounds);
        const bool reachesRight = rect.XEnd() > m.vx;
        const bool reachesLeft = rect.X < m.vx;
        const bool reachesTop = rect.YEnd() > m.hy;
        const bool reachesBottom = rect.Y < m.hy;
        const bool reach[4] = {reachesRight && reachesTop, reachesLeft && reachesTop,
                               reachesLeft && reachesBottom, reachesRight && reachesBottom};
        for (size_t k = 0; k < 4; ++k) {
            if (reach[k]) m_Nodes[k]->Retrieve(returnObjs, rect);
        }
    }
    returnObjs.insert(returnObjs.end(), m_ObjRectList.begin(), m_ObjRectList.end());
}

// Searches by value through the nodes without using GetIndex. One of several equal rectangles goes
// per call, and emptied children stay.
bool CMQuadTree::Remove(const CMRect& rect) {
    for (auto it = m_ObjRectList.begin(); it != m_ObjRectList.end(); ++it) {
        if (**it == rect) {
            m_ObjRectList.erase(it);
            return true;
        }
    }
    for (const auto& node : m_Nodes) {
        if (node->Remove(rect)) return true;
    }
    return false;
}

// Level and bounds stay, so the tree can be filled again.
void CMQuadTree::Clear() {
    m_ObjRectList.clear();
    for (const auto& node : m_Nodes) node->Clear();
    m_Nodes.clear();
}

}  // namespace Logic
