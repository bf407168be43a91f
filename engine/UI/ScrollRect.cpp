/*
 * Moves a content rect inside a view rect and keeps the scrollbars, the velocity and the
 * value-changed event in step with it. The drag, wheel and frame steps refresh the two cached
 * bounds, ask CalculateOffset how far the content lies outside the view, and write the result
 * through SetContentAnchoredPosition. Normalized positions are read from and turned back into the
 * same bounds, which is how a scrollbar and the content drive one another. The cached bounds are
 * as fresh as the last UpdateBounds call, so that call has to come before an offset or a size is
 * used. LateUpdate finds out whether something moved by comparing against the copies
 * UpdatePrevData took.
 */
#include "engine/UI/ScrollRect.hpp"

#include <cmath>
#include <limits>

#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Slider.hpp"

namespace Engine {

// Copies the settings and references. Velocity, drag state, bounds, the hooked bars and their
// listener handles start from their defaults, and the copy gets an event of its own, so listeners
// of the source are not called for it. Its scrollbar listeners are added in OnEnable.
ScrollRect::ScrollRect(const ScrollRect& other)
    : Component(other),
      m_content(other.m_content),
      m_viewport(other.m_viewport),
      m_horizontal(other.m_horizontal),
      m_vertical(other.m_vertical),
      m_movementType(other.m_movementType),
      m_elasticity(other.m_elasticity),
      m_inertia(other.m_inertia),
      m_decelerationRate(other.m_decelerationRate),
      m_scrollSensitivity(other.m_scrollSensitivity),
      m_horizontalScrollbar(other.m_horizontalScrollbar),
      m_verticalScrollbar(other.m_verticalScrollbar),
      m_hVisibility(other.m_hVisibility),
      m_vVisibility(other.m_vVisibility),
      m_hSpacing(other.m_hSpacing),
      m_vSpacing(other.m_vSpacing) {}

// The registry was handed this object in OnEnable, so the entry is dropped here as well as in
// OnDisable.
ScrollRect::~ScrollRect() { CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this); }

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* v = m_viewport.Get()) return v;
    return GetRectTransform();
}

void ScrollRect::SetViewport(RectTransform* viewport) {
    m_viewport = viewport;
    SetDirty();
}

// The old listener comes off the bar in m_hookedH, which is where it was added, before the new bar
// is hooked. On a disabled view just the reference changes and OnEnable does the hooking. A null
// bar leaves the axis without a listener.
void ScrollRect::SetHorizontalScrollbar(Scrollbar* bar) {
    if (IsActiveAndEnabled()) UnhookScrollbar(m_hookedH.Get(), m_hBarHandle);
    m_horizontalScrollbar = bar;
    if (IsActiveAndEnabled()) HookScrollbar(bar, 0);
    SetDirty();
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* bar) {
    if (IsActiveAndEnabled()) UnhookScrollbar(m_hookedV.Get(), m_vBarHandle);
    m_verticalScrollbar = bar;
    if (IsActiveAndEnabled()) HookScrollbar(bar, 1);
    SetDirty();
}

void ScrollRect::SetHorizontalScrollbarVisibility(ScrollbarVisibility v) {
    m_hVisibility = v;
    SetDirty();
}

void ScrollRect::SetVerticalScrollbarVisibility(ScrollbarVisibility v) {
    m_vVisibility = v;
    SetDirty();
}

// The listener outlives neither check nor object: it holds a weak reference and tests it before
// touching `this`, because the bar may live longer than the scroll view. The handle and the bar
// are stored together, since UnhookScrollbar needs both to find the listener again.
void ScrollRect::HookScrollbar(Scrollbar* bar, int axis) {
    if (!bar) return;
    std::weak_ptr<Object> self = weak_from_this();
    auto handle = bar->OnValueChanged().AddListener([self, this, axis](float v) {
        if (IsAlive(self.lock())) SetNormalizedPosition(v, axis);
    });
    if (axis == 0) {
        m_hBarHandle = handle;
        m_hookedH = bar;
    } else {
        m_vBarHandle = handle;
        m_hookedV = bar;
    }
}

// A handle of 0 means no listener. Clearing it even when the bar is gone makes a second call do
// nothing.
void ScrollRect::UnhookScrollbar(Scrollbar* bar, EventHandle& handle) {
    if (bar && handle) bar->OnValueChanged().RemoveListener(handle);
    handle = 0;
}

void ScrollRect::OnEnable() {
    HookScrollbar(m_horizontalScrollbar.Get(), 0);
    HookScrollbar(m_verticalScrollbar.Get(), 1);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this, std::weak_ptr<void>(weak_from_this()));
    SetDirty();
}

// Besides leaving the registry and the bars, this drops the drag and the speed, so a view enabled
// again starts at rest. Clearing m_hasRebuiltLayout makes the next use run the layout first, as
// sizes may have changed meanwhile.
void ScrollRect::OnDisable() {
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    UnhookScrollbar(m_hookedH.Get(), m_hBarHandle);
    UnhookScrollbar(m_hookedV.Get(), m_vBarHandle);
    m_dragging = false;
    m_scrolling = false;
    m_hasRebuiltLayout = false;
    m_velocity = {};
    SetDirty();
}

void ScrollRect::SetDirty() {
    if (!IsActiveAndEnabled()) return;
    if (RectTransform* rt = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// Other stages are ignored because the rects have their final sizes after layout. Taking the
// previous-frame copies here means that a change made by the layout alone does not count as
// movement in the next LateUpdate and raises no event.
void ScrollRect::Rebuild(CanvasUpdate executing) {
    if (executing != CanvasUpdate::PostLayout) return;
    UpdateBounds();
    UpdateScrollbars({});
    UpdatePrevData();
    m_hasRebuiltLayout = true;
}

// The second test keeps a call made during a layout rebuild from starting another one inside it.
void ScrollRect::EnsureLayoutHasRebuilt() {
    if (!m_hasRebuiltLayout && !CanvasUpdateRegistry::IsRebuildingLayout()) Canvas::ForceUpdateCanvases();
}

// ---- drags and the wheel ---------------------------------------------------------------

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    // Cleared before a drag has begun, so a press stops coasting content even when no drag
    // follows.
    m_velocity = {};
}

// Stores the cursor and the content position at the start; OnDrag measures from this fixed pair
// instead of adding up steps, so rounding does not build up and content held at an end meets the
// cursor again when it returns. IsActive also rules out null content, which is dereferenced below.
void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left || !IsActive()) return;
    UpdateBounds();
    m_pointerStartLocalCursor = {};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *ViewRect(), e.position, e.pressEventCamera.Get(), m_pointerStartLocalCursor);
    m_contentStartPosition = m_content->AnchoredPosition();
    m_dragging = true;
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    m_dragging = false;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!m_dragging || e.button != PointerEventData::InputButton::Left || !IsActive()) return;
    Vector2 local;
    // When the pointer cannot be converted to the view's local space, the content keeps its place
    // for this event.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*ViewRect(), e.position,
                                                                  e.pressEventCamera.Get(), local))
        return;
    UpdateBounds();
    // With the content starting at x 100 and the cursor moved from 40 to 65, the wanted x is 100 +
    // (65 - 40) = 125.
    Vector2 position = m_contentStartPosition + (local - m_pointerStartLocalCursor);
    // The content as dragged, moved back inside; elastic content is let past the end by a
    // rubber band instead.
    const Vector2 offset = CalculateOffset(position - m_content->AnchoredPosition());
    position = position + offset;
    if (m_movementType == MovementType::Elastic) {
        const Vector3 viewSize = m_viewBounds.Size();
        // The offset points back inside, so subtracting the band lets the content out again by a
        // smaller amount. Dragged 100 past the left end of a view 400 wide, the offset is -100,
        // the band about -48.4, and the content stands 48.4 past the end.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!IsActive()) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = e.scrollDelta;
    delta.y *= -1;  // wheel up moves the content down
    if (m_vertical && !m_horizontal) {
        // The stronger component drives the one axis that scrolls, so a sideways wheel works on a
        // vertical view too. A scroll delta of (3, 1) has become (3, -1) here; 3 outweighs 1, and
        // the result is (0, 3).
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (m_horizontal && !m_vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    // An event that was already used moves nothing and does not set m_scrolling.
    if (e.Used()) return;
    Vector2 position = m_content->AnchoredPosition() + delta * m_scrollSensitivity;
    // Clamped content is held at the end at once. Elastic content may pass it here and is brought
    // back by LateUpdate.
    if (m_movementType == MovementType::Clamped)
        position = position + CalculateOffset(position - m_content->AnchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
    // LateUpdate reads this for the longer elastic return and clears it at its end, so it has to
    // be set again by the next wheel event.
    m_scrolling = true;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* content = m_content.Get();
    if (!content) return;
    const Vector2 current = content->AnchoredPosition();
    if (!m_horizontal) position.x = current.x;
    if (!m_vertical) position.y = current.y;
    // The components are compared exactly, so even a tiny step is written, while content at rest
    // is not written and its bounds are not computed again.
    if (position.x != current.x || position.y != current.y) {
        content->SetAnchoredPosition(position);
        UpdateBounds();
    }
}

float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// ---- the frame ---------------------------------------------------------------------------

void ScrollRect::LateUpdate() {
    RectTransform* content = m_content.Get();
    if (!content) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float dt = Time::UnscaledDeltaTime();
    // Measured with no extra movement: how far the content is outside right now.
    Vector2 offset = CalculateOffset({});
    if (dt > 0) {
        // Content that is inside and at rest skips the whole step, which is why small speeds are
        // cut to exactly 0 below.
        if (!m_dragging && (offset.SqrMagnitude() > 0 || m_velocity.SqrMagnitude() > 0)) {
            Vector2 position = content->AnchoredPosition();
            for (int axis = 0; axis < 2; ++axis) {
                // Decided per axis, so one axis can spring back while the other still coasts.
                if (m_movementType == MovementType::Elastic && offset[axis] != 0) {
                    float speed = m_velocity[axis];
                    const float smoothTime = m_scrolling ? m_elasticity * 3 : m_elasticity;
                    // The target is the nearest position inside the range. SmoothDamp updates
                    // speed in place, and it is stored back below so the return continues smoothly
                    // in the next frame.
                    position[axis] =
                        Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed, smoothTime,
                                          std::numeric_limits<float>::infinity(), dt);
                    if (std::fabs(speed) < 1) speed = 0;
                    m_velocity[axis] = speed;
                } else if (m_inertia) {
                    // Raising the rate to dt makes the slowdown independent of the frame rate: at
                    // 0.135, two steps of half a second multiply the speed by about 0.367 each,
                    // which together is 0.135 again.
                    m_velocity[axis] *= std::pow(m_decelerationRate, dt);
                    if (std::fabs(m_velocity[axis]) < 1) m_velocity[axis] = 0;
                    position[axis] += m_velocity[axis] * dt;
                } else {
                    m_velocity[axis] = 0;
                }
            }
            if (m_movementType == MovementType::Clamped) {
                // The cached bounds still describe the content before this step, so the proposed
                // movement is passed as the delta. The new offset is also the one UpdateScrollbars
                // receives below.
                offset = CalculateOffset(position - content->AnchoredPosition());
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }
        if (m_dragging && m_inertia) {
            // The speed follows the drag gradually, so that the release speed comes from several
            // frames and not from the last one alone. With dt 0.02, a movement of 10 units is 500
            // units/s; blended by 0.2 into a velocity of 0, it gives 100.
            const Vector2 moved = (content->AnchoredPosition() - m_prevPosition) / dt;
            m_velocity = Vector2::Lerp(m_velocity, moved, dt * 10);
        }
    }
    if (!(m_viewBounds == m_prevViewBounds) || !(m_contentBounds == m_prevContentBounds) ||
        !(content->AnchoredPosition() == m_prevPosition)) {
        // The bars are brought up to date before the event, so listeners read matching values from
        // them.
        UpdateScrollbars(offset);
        // The copy keeps the event alive if a listener replaces it through SetOnValueChanged
        // during the call.
        auto holder = m_onValueChanged;
        holder->Invoke(NormalizedPosition());
        // Taken after the listeners ran, so content they moved through SetNormalizedPosition is
        // already counted and does not raise the event again in the next frame.
        UpdatePrevData();
    }
    UpdateScrollbarVisibility();
    m_scrolling = false;
}

void ScrollRect::UpdatePrevData() {
    if (RectTransform* content = m_content.Get()) m_prevPosition = content->AnchoredPosition();
    m_prevViewBounds = m_viewBounds;
    m_prevContentBounds = m_contentBounds;
}

// ---- bounds ----------------------------------------------------------------------------

Bounds ScrollRect::GetBounds() const {
    RectTransform* content = m_content.Get();
    RectTransform* view = ViewRect();
    if (!content || !view) return {};
    Vector3 corners[4];
    // The corners go through world space into the view's local space, so rotation and scale
    // between the two rects are included. The result is the axis-aligned box around the four
    // points.
    content->GetWorldCorners(corners);
    const Matrix4x4& toLocal = view->GetSceneObject()->WorldToLocalMatrix();
    // Starts with the extremes swapped, so the first corner replaces both.
    Vector3 mn{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::max()};
    Vector3 mx = -mn;
    for (const Vector3& c : corners) {
        const Vector3 p = toLocal.MultiplyPoint3x4(c);
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    return Bounds::MinMax(mn, mx);
}

void ScrollRect::AdjustBounds(Vector2 pivot, Vector3& size, Vector3& position) const {
    // Content smaller than the view counts as the view's size, grown around its pivot.
    const Vector3 excess = m_viewBounds.Size() - size;
    // The centre moves so that the pivot side stays put. Content 200 wide in a view of 300 with
    // pivot x 0 has an excess of 100; its centre shifts right by 50 and its left edge does not
    // move.
    if (excess.x > 0) {
        position.x -= excess.x * (pivot.x - 0.5f);
        size.x = m_viewBounds.Size().x;
    }
    if (excess.y > 0) {
        position.y -= excess.y * (pivot.y - 0.5f);
        size.y = m_viewBounds.Size().y;
    }
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = ViewRect();
    if (!view) return;
    const Rect r = view->GetRect();
    // Bounds takes a centre and half the size: a rect from x 0 with width 400 becomes centre 200,
    // half-size 200.
    m_viewBounds =
        Bounds{Vector3{r.x + r.width / 2, r.y + r.height / 2, 0}, Vector3{r.width / 2, r.height / 2, 0}};
    RectTransform* content = m_content.Get();
    if (!content) {
        m_contentBounds = {};
        return;
    }
    m_contentBounds = GetBounds();
    Vector3 size = m_contentBounds.Size();
    Vector3 center = m_contentBounds.center;
    AdjustBounds(content->Pivot(), size, center);
    m_contentBounds = Bounds{center, size * 0.5f};
}

// Returns the shift that would bring the content back to the view's edge. With the view at 0..400,
// the content at -50..750 and a delta of 80, the left edge would be at 30, so the offset is -30.
// AdjustBounds has made the content at least as large as the view, so a gap opens at one end of an
// axis at a time. Gaps within 0.001 count as none, which keeps rounding from waking the elastic
// return.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset{};
    if (m_movementType == MovementType::Unrestricted) return offset;
    const Vector3 cMin = m_contentBounds.Min(), cMax = m_contentBounds.Max();
    const Vector3 vMin = m_viewBounds.Min(), vMax = m_viewBounds.Max();
    if (m_horizontal) {
        const float minOffset = vMin.x - (cMin.x + delta.x);
        const float maxOffset = vMax.x - (cMax.x + delta.x);
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (m_vertical) {
        const float minOffset = vMin.y - (cMin.y + delta.y);
        const float maxOffset = vMax.y - (cMax.y + delta.y);
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

// ---- normalized positions ----------------------------------------------------------------

float ScrollRect::HorizontalNormalizedPosition() const {
    auto* self = const_cast<ScrollRect*>(this);  // bounds are a cache of the current placement
    self->UpdateBounds();
    const float hidden = m_contentBounds.Size().x - m_viewBounds.Size().x;
    // Also keeps the division below from a zero divisor.
    if (hidden <= 0 || Mathf::Approximately(hidden, 0)) return 0;
    // With the view at 0..400 and the content at -150..850, 600 units are hidden and the result is
    // 150 / 600 = 0.25. It is not clamped: content pulled past an end reads below 0 or above 1.
    return (m_viewBounds.Min().x - m_contentBounds.Min().x) / hidden;
}

float ScrollRect::VerticalNormalizedPosition() const {
    auto* self = const_cast<ScrollRect*>(this);
    self->UpdateBounds();
    const float hidden = m_contentBounds.Size().y - m_viewBounds.Size().y;
    if (hidden <= 0 || Mathf::Approximately(hidden, 0)) return 0;
    // Measured from the bottom edges, so content aligned with the top of the view reads 1.
    return (m_viewBounds.Min().y - m_contentBounds.Min().y) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* content = m_content.Get();
    if (!content || axis < 0 || axis > 1) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float hidden = m_contentBounds.Size()[axis] - m_viewBounds.Size()[axis];
    if (hidden <= 0 || Mathf::Approximately(hidden, 0)) return;
    // The inverse of the getters: for value 0.25, 600 hidden units and a view starting at 0, the
    // content's lower edge belongs at -150. The local position then shifts by the distance from
    // the present edge to that one.
    const float contentMin = m_viewBounds.Min()[axis] - value * hidden;
    Vector3 local = content->GetSceneObject()->LocalPosition();
    const float target = local[axis] + contentMin - m_contentBounds.Min()[axis];
    // Written to the local position and not through SetContentAnchoredPosition, so it also moves
    // an axis whose scrolling is switched off. The velocity is cleared so inertia does not carry
    // the content away from the requested place; a step of 0.01 or less changes neither.
    if (std::fabs(local[axis] - target) > 0.01f) {
        local[axis] = target;
        content->GetSceneObject()->SetLocalPosition(local);
        m_velocity[axis] = 0;
        UpdateBounds();
    }
}

// ---- scrollbars ----------------------------------------------------------------------------

void ScrollRect::UpdateScrollbars(Vector2 offset) {
    if (Scrollbar* bar = m_horizontalScrollbar.Get()) {
        const float csize = m_contentBounds.Size().x;
        // The handle shows the visible share and shrinks while the content is pulled past an end:
        // a view of 400 over content of 1000 gives 0.4, and 0.3 with an offset of 100. Content
        // without size gives a full handle.
        bar->SetSize(csize > 0 ? Mathf::Clamp01((m_viewBounds.Size().x - std::fabs(offset.x)) / csize) : 1);
        // Set without notifying, because the listener from HookScrollbar would send the value back
        // into SetNormalizedPosition, which can stop the movement.
        bar->SetValueWithoutNotify(HorizontalNormalizedPosition());
    }
    if (Scrollbar* bar = m_verticalScrollbar.Get()) {
        const float csize = m_contentBounds.Size().y;
        bar->SetSize(csize > 0 ? Mathf::Clamp01((m_viewBounds.Size().y - std::fabs(offset.y)) / csize) : 1);
        bar->SetValueWithoutNotify(VerticalNormalizedPosition());
    }
}

// Works on the cached bounds. Smaller content has been grown to the view's size there, so it
// compares as equal, and the margin keeps rounding from switching a bar on.
bool ScrollRect::ScrollingNeeded(int axis) const {
    return m_contentBounds.Size()[axis] > m_viewBounds.Size()[axis] + 0.01f;
}

void ScrollRect::UpdateScrollbarVisibility() {
    // Goes first because it may resize the viewport and refresh the bounds that ScrollingNeeded
    // reads below.
    ApplyViewportExpansion();
    struct Bar {
        Scrollbar* bar;
        ScrollbarVisibility mode;
        int axis;
    };
    const Bar bars[] = {{m_horizontalScrollbar.Get(), m_hVisibility, 0},
                        {m_verticalScrollbar.Get(), m_vVisibility, 1}};
    for (const Bar& b : bars) {
        if (!b.bar) continue;
        SceneObject* o = b.bar->GetSceneObject();
        const bool show = b.mode == ScrollbarVisibility::Permanent || ScrollingNeeded(b.axis);
        if (o->ActiveSelf() != show) o->SetActive(show);
    }
}

void ScrollRect::ApplyViewportExpansion() {
    RectTransform* viewport = m_viewport.Get();
    if (!viewport) return;
    const bool hExpand =
        m_horizontalScrollbar.Get() && m_hVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    const bool vExpand =
        m_verticalScrollbar.Get() && m_vVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    if (!hExpand && !vExpand) return;
    // The viewport covers the scroll view, less the bars that show.
    Vector2 size{};
    // The vertical bar takes width and the horizontal bar takes height. A bar 20 wide with a
    // spacing of -3 gives -(20 - 3) = -17, so the viewport reaches 3 units under the bar.
    if (vExpand && ScrollingNeeded(1)) {
        const RectTransform* barRect = m_verticalScrollbar->GetRectTransform();
        if (barRect) size.x = -(barRect->GetRect().width + m_vSpacing);
    }
    if (hExpand && ScrollingNeeded(0)) {
        const RectTransform* barRect = m_horizontalScrollbar->GetRectTransform();
        if (barRect) size.y = -(barRect->GetRect().height + m_hSpacing);
    }
    // A bar stretched along its own axis leaves room for the other bar while that one shows.
    auto shorten = [](Scrollbar* bar, int axis, float by) {
        RectTransform* rt = bar ? bar->GetRectTransform() : nullptr;
        // A bar that is not anchored from 0 to 1 along its axis has a length of its own and is
        // left alone.
        if (!rt || rt->AnchorMin()[axis] != 0 || rt->AnchorMax()[axis] != 1) return;
        Vector2 d = rt->SizeDelta();
        if (d[axis] == -by) return;
        d[axis] = -by;
        rt->SetSizeDelta(d);
    };
    // Passing 0 when the other bar is not needed gives this bar its full length back.
    if (vExpand && m_horizontalScrollbar.Get()) {
        const RectTransform* h = m_horizontalScrollbar->GetRectTransform();
        shorten(m_verticalScrollbar.Get(), 1, ScrollingNeeded(0) && h ? h->GetRect().height + m_hSpacing : 0);
    }
    if (hExpand && m_verticalScrollbar.Get()) {
        const RectTransform* v = m_verticalScrollbar->GetRectTransform();
        shorten(m_horizontalScrollbar.Get(), 0,
                ScrollingNeeded(1) && v ? v->GetRect().width + m_vSpacing : 0);
    }
    // With anchors at 0 and 1 the size delta counts against the parent's size: 0 fills it and -17
    // is 17 units shorter.
    const Vector2 oldMin = viewport->AnchorMin(), oldMax = viewport->AnchorMax();
    if (!oldMin.ExactlyEquals({0, 0})) viewport->SetAnchorMin({0, 0});
    if (!oldMax.ExactlyEquals({1, 1})) viewport->SetAnchorMax({1, 1});
    // Compared exactly and written on a change alone, so an unchanged viewport is not touched each
    // frame. The refresh lets the caller decide on the bars with the new view size.
    if (!viewport->SizeDelta().ExactlyEquals(size)) {
        viewport->SetSizeDelta(size);
        UpdateBounds();
    }
}

}  // namespace Engine
