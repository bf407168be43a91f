#pragma once
// The least line renderer the scene effects need: an ordered list of world positions. The
// software renderer does not draw lines; callers and tests read the positions.

#include <cstddef>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Engine {

class LineRenderer : public Component {
public:
    LineRenderer() = default;
    LineRenderer(const LineRenderer& other) = default;

    int PositionCount() const { return static_cast<int>(m_positions.size()); }
    void SetPositionCount(int count) { m_positions.resize(count > 0 ? static_cast<std::size_t>(count) : 0); }
    // Out-of-range indices are ignored.
    void SetPosition(int index, Vector3 position) {
        if (index >= 0 && static_cast<std::size_t>(index) < m_positions.size())
            m_positions[static_cast<std::size_t>(index)] = position;
    }
    const std::vector<Vector3>& Positions() const { return m_positions; }
    int SortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int v) { m_sortingOrder = v; }

private:
    std::vector<Vector3> m_positions;
    int m_sortingOrder = 0;
};

}  // namespace Engine
