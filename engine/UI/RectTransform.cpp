/*
 * Turns anchors, pivot, anchored position and size delta into a rectangle and a local position on
 * the scene object. Most setters store their value and call Recalculate, which reads the parent's
 * stored rect, moves the object and, when its own rect changed, notifies it and descends to the
 * children. A parent must therefore be up to date before its children are computed.
 * OnLocalPositionSet goes the other way, deriving the anchored position from a moved object, and
 * m_placing keeps the two directions from feeding each other.
 */
#include "engine/UI/RectTransform.hpp"

#include "engine/SceneObject.hpp"

namespace Engine {

// The driver and the m_computed flag are not copied, so the copy's first Recalculate counts as a
// change even if the rect comes out the same.
RectTransform::RectTransform(const RectTransform& other)
    : Component(other),
      m_anchorMin(other.m_anchorMin),
      m_anchorMax(other.m_anchorMax),
      m_pivot(other.m_pivot),
      m_anchoredPosition(other.m_anchoredPosition),
      m_sizeDelta(other.m_sizeDelta),
      m_rect(other.m_rect) {}

// Looks at the direct parent only. With a zero rect the anchors contribute nothing, and size delta
// and anchored position alone decide the result.
Rect RectTransform::ParentRect() const {
    const SceneObject* o = GetSceneObject();
    const SceneObject* parent = o ? o->Parent() : nullptr;
    const RectTransform* pr = parent ? parent->GetRectTransform() : nullptr;
    return pr ? pr->m_rect : Rect{};
}

// The point in the parent from which the anchored position is measured. For a parent spanning -50
// to 50, anchors 0.25 and 0.75 and pivot 0, it is -50 + 0.25 * 100 = -25.
Vector2 RectTransform::AnchorReference(const Rect& parent) const {
    const Vector2 anchor = m_anchorMin + Vector2::Scale(m_anchorMax - m_anchorMin, m_pivot);
    return parent.Min() + Vector2::Scale(anchor, parent.Size());
}

void RectTransform::OnLocalPositionSet() {
    const SceneObject* o = GetSceneObject();
    // While this class places the object itself, the anchored position is already right; deriving
    // it again could only add rounding error.
    if (!o || m_placing) return;
    const Vector3 lp = o->LocalPosition();
    m_anchoredPosition = Vector2{lp.x, lp.y} - AnchorReference(ParentRect());
}

void RectTransform::Recalculate() {
    SceneObject* o = GetSceneObject();
    if (!o) return;
    const Rect parent = ParentRect();
    // In a parent 200 wide, anchors 0 and 1 with a size delta of -20 give 180.
    const Vector2 size = Vector2::Scale(m_anchorMax - m_anchorMin, parent.Size()) + m_sizeDelta;
    const Rect r{-m_pivot.x * size.x, -m_pivot.y * size.y, size.x, size.y};
    const Vector2 ref = AnchorReference(parent) + m_anchoredPosition;
    Vector3 lp = o->LocalPosition();
    if (lp.x != ref.x || lp.y != ref.y) {
        lp.x = ref.x;
        lp.y = ref.y;
        m_placing = true;
        o->SetLocalPosition(lp);
        m_placing = false;
    }
    const bool changed = !m_computed || !(r == m_rect);
    m_rect = r;
    m_computed = true;
    // A mere move ends here: children are placed relative to this object and depend only on its
    // rect.
    if (!changed) return;
    o->Notify(SceneHook::RectTransformDimensionsChange);
    auto children = o->Children();
    // The hook or an earlier child may have moved a child to another parent, hence the check.
    for (const auto& child : children)
        if (child->Parent() == o)
            if (auto* rt = child->GetRectTransform()) rt->Recalculate();
}

void RectTransform::ForceUpdateRectTransforms() {
    // Makes the next pass count as a change, so the children are recalculated even if this rect is
    // the same; they descend further only where their own rect changes.
    m_computed = false;
    Recalculate();
}

void RectTransform::SetAnchorMin(Vector2 v) {
    if (v.ExactlyEquals(m_anchorMin)) return;
    m_anchorMin = v;
    Recalculate();
}

void RectTransform::SetAnchorMax(Vector2 v) {
    if (v.ExactlyEquals(m_anchorMax)) return;
    m_anchorMax = v;
    Recalculate();
}

// The anchored position is kept, so the rectangle shifts: at width 100, going from pivot 0.5 to 0
// moves the rect's x from -50 to 0.
void RectTransform::SetPivot(Vector2 v) {
    if (v.ExactlyEquals(m_pivot)) return;
    m_pivot = v;
    Recalculate();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    if (v.ExactlyEquals(m_anchoredPosition)) return;
    m_anchoredPosition = v;
    Recalculate();
}

Vector3 RectTransform::AnchoredPosition3D() const {
    const SceneObject* o = GetSceneObject();
    return {m_anchoredPosition.x, m_anchoredPosition.y, o ? o->LocalPosition().z : 0.0f};
}

// Writes z first; the x and y step then rereads the local position and preserves it.
void RectTransform::SetAnchoredPosition3D(Vector3 v) {
    if (SceneObject* o = GetSceneObject()) {
        Vector3 lp = o->LocalPosition();
        if (lp.z != v.z) {
            lp.z = v.z;
            m_placing = true;
            o->SetLocalPosition(lp);
            m_placing = false;
        }
    }
    SetAnchoredPosition({v.x, v.y});
}

void RectTransform::SetSizeDelta(Vector2 v) {
    if (v.ExactlyEquals(m_sizeDelta)) return;
    m_sizeDelta = v;
    Recalculate();
}

Vector2 RectTransform::OffsetMin() const { return m_anchoredPosition - Vector2::Scale(m_sizeDelta, m_pivot); }

Vector2 RectTransform::OffsetMax() const {
    return m_anchoredPosition + Vector2::Scale(m_sizeDelta, Vector2::One() - m_pivot);
}

// Moves the lower-left corner and leaves OffsetMax alone. With pivot 0.25, position 10 and size
// delta 40 the offsets are 0 and 40; setting the minimum to 8 gives size delta 32 and position 16,
// so the maximum is still 40.
void RectTransform::SetOffsetMin(Vector2 v) {
    const Vector2 offset = v - OffsetMin();
    m_sizeDelta -= offset;
    m_anchoredPosition += Vector2::Scale(offset, Vector2::One() - m_pivot);
    Recalculate();
}

// The mirror case: the size delta grows by the offset and the position by its pivot share, which
// holds OffsetMin still.
void RectTransform::SetOffsetMax(Vector2 v) {
    const Vector2 offset = v - OffsetMax();
    m_sizeDelta += offset;
    m_anchoredPosition += Vector2::Scale(offset, m_pivot);
    Recalculate();
}

void RectTransform::GetLocalCorners(Vector3 (&corners)[4]) const {
    const float x0 = m_rect.x, y0 = m_rect.y, x1 = m_rect.x + m_rect.width, y1 = m_rect.y + m_rect.height;
    corners[0] = {x0, y0, 0};
    corners[1] = {x0, y1, 0};
    corners[2] = {x1, y1, 0};
    corners[3] = {x1, y0, 0};
}

// Without a scene object the corners stay in local space.
void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const {
    GetLocalCorners(corners);
    const SceneObject* o = GetSceneObject();
    if (!o) return;
    const Matrix4x4& m = o->LocalToWorldMatrix();
    for (auto& c : corners) c = m.MultiplyPoint3x4(c);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Vector3 c[4];
    GetLocalCorners(c);
    return {c[0], c[1], c[2], c[3]};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    Vector3 c[4];
    GetWorldCorners(c);
    return {c[0], c[1], c[2], c[3]};
}

// Only the size delta is stored, so stretched anchors still follow the parent: size 150 in a
// parent 200 wide stores -50, and a parent of 300 then gives 250.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = static_cast<int>(axis);
    const Rect parent = ParentRect();
    const float span = (m_anchorMax[i] - m_anchorMin[i]) * parent.Size()[i];
    Vector2 sd = m_sizeDelta;
    sd[i] = size - span;
    SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    const float anchor = end ? 1.0f : 0.0f;
    m_anchorMin[axis] = anchor;
    m_anchorMax[axis] = anchor;
    m_sizeDelta[axis] = size;
    // Inward is negative from the top and right edges. Right with inset 10, size 40 and pivot 0.5
    // gives -30, which puts the right side 10 inside the parent. The other axis is untouched.
    m_anchoredPosition[axis] = end ? -inset - size * (1 - m_pivot[axis]) : inset + size * m_pivot[axis];
    Recalculate();
}

// Only records who drives what; the setters here do not consult it. The driver is a plain pointer
// and is not owned.
void RectTransform::SetDriven(const Component* driver, DrivenTransformProperties properties) {
    m_driver = driver;
    m_driven = driver ? properties : DrivenTransformProperties::None;
}

}  // namespace Engine
