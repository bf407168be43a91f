#pragma once
// The rect transform of a UI element: a rectangle placed in its parent's rectangle by
// anchors (fractions of the parent's rect), a pivot (fractions of its own size), an anchored
// position (from the anchor reference point to the pivot) and a size delta (the size beyond
// the anchors' span). With p the parent's rect (zero when the parent has none):
//
//   anchor points  aMin = p.min + anchorMin * p.size,  aMax = p.min + anchorMax * p.size
//   size           (aMax - aMin) + sizeDelta
//   local x, y     lerp(aMin, aMax, pivot) + anchoredPosition
//   rect           (-pivot * size, size), around the pivot
//   offsets        offsetMin = anchoredPosition - sizeDelta * pivot,
//                  offsetMax = anchoredPosition + sizeDelta * (1 - pivot)
//
// Corners come in the engine's order: bottom-left, top-left, top-right, bottom-right.
// A change of size sends OnRectTransformDimensionsChange to the object's components, and
// every child rect is placed again. Main thread only.

#include <array>
#include <cstdint>

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Engine {

// Which values of a rect transform another component sets (layout groups and fitters).
enum class DrivenTransformProperties : std::uint32_t {
    None = 0,
    AnchoredPositionX = 1 << 1,
    AnchoredPositionY = 1 << 2,
    AnchorMinX = 1 << 8,
    AnchorMinY = 1 << 9,
    AnchorMaxX = 1 << 10,
    AnchorMaxY = 1 << 11,
    SizeDeltaX = 1 << 12,
    SizeDeltaY = 1 << 13,
    PivotX = 1 << 14,
    PivotY = 1 << 15,
};
constexpr DrivenTransformProperties operator|(DrivenTransformProperties a, DrivenTransformProperties b) {
    return static_cast<DrivenTransformProperties>(static_cast<std::uint32_t>(a) |
                                                  static_cast<std::uint32_t>(b));
}

class RectTransform : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    RectTransform() = default;
    RectTransform(const RectTransform& other);

    Vector2 AnchorMin() const { return m_anchorMin; }
    void SetAnchorMin(Vector2 v);
    Vector2 AnchorMax() const { return m_anchorMax; }
    void SetAnchorMax(Vector2 v);
    Vector2 Pivot() const { return m_pivot; }
    void SetPivot(Vector2 v);
    Vector2 AnchoredPosition() const { return m_anchoredPosition; }
    void SetAnchoredPosition(Vector2 v);
    // Anchored position with the local z.
    Vector3 AnchoredPosition3D() const;
    void SetAnchoredPosition3D(Vector3 v);
    Vector2 SizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(Vector2 v);
    Vector2 OffsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 OffsetMax() const;
    void SetOffsetMax(Vector2 v);

    // The local rectangle around the pivot.
    const Rect& GetRect() const { return m_rect; }
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;
    void GetLocalCorners(Vector3 (&corners)[4]) const;
    void GetWorldCorners(Vector3 (&corners)[4]) const;

    // Size along one axis, keeping the anchors: sizeDelta = size - parent span.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors both to one parent edge, then the size and the distance from that edge.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // Places this rect and its children again from their parents' rects.
    void ForceUpdateRectTransforms();

    // Driven values (layout); cleared with a driver of nullptr.
    void SetDriven(const Component* driver, DrivenTransformProperties properties);
    DrivenTransformProperties Driven() const { return m_driven; }
    const Component* Driver() const { return m_driver; }

    // The parent's rect, zero when the parent has no rect transform.
    Rect ParentRect() const;

private:
    friend class SceneObject;
    // The object's local position was set: the anchored position follows it.
    void OnLocalPositionSet();
    // Rect and local position from the current values; children follow on a change.
    void Recalculate();
    Vector2 AnchorReference(const Rect& parent) const;

    Vector2 m_anchorMin{0.5f, 0.5f};
    Vector2 m_anchorMax{0.5f, 0.5f};
    Vector2 m_pivot{0.5f, 0.5f};
    Vector2 m_anchoredPosition{};
    Vector2 m_sizeDelta{100, 100};
    Rect m_rect{-50, -50, 100, 100};
    bool m_computed = false;
    bool m_placing = false;
    const Component* m_driver = nullptr;
    DrivenTransformProperties m_driven = DrivenTransformProperties::None;
};

}  // namespace Engine
