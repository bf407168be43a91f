/*
 * Turns presses and drags into a value and shows it by moving the anchors of a fill and a handle.
 * A pointer position is converted to the local space of the containing rect, scaled to 0 to 1,
 * flipped for reversed directions and passed to the overridable SetValue. Set then stores the
 * value, moves the anchors and tells the listeners, in that order. The slider stores its value
 * clamped and rounded; the scrollbar stores it unsnapped and snaps on reading.
 */
#include "engine/UI/Slider.hpp"

#include <cmath>

#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Engine {

namespace {
// The rect a fill or handle moves in: its parent's.
RectTransform* ContainerOf(RectTransform* r) {
    SceneObject* o = r ? r->GetSceneObject() : nullptr;
    SceneObject* p = o ? o->Parent() : nullptr;
    return p ? p->GetRectTransform() : nullptr;
}

// Normalised position of a screen point along an axis of a rect; nothing off its plane.
bool NormalizedAlong(RectTransform& rect, const PointerEventData& e, int axis, float& out) {
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, e.position, e.pressEventCamera.Get(),
                                                                  local))
        return false;
    const Rect r = rect.GetRect();
    const float size = axis == 0 ? r.width : r.height;
    if (size <= 0) return false;
    // The rect's own corner is subtracted first: with r.x = -50 and width 100, local.x = 25 gives
    // 75 / 100 = 0.75. Dragging past an end holds at 0 or 1.
    out = Mathf::Clamp01(((axis == 0 ? local.x - r.x : local.y - r.y)) / size);
    return true;
}
}  // namespace

// The change event is not in this list, so the copy starts with an empty holder and the source's
// listeners do not hear it.
Slider::Slider(const Slider& other)
    : Selectable(other),
      m_minValue(other.m_minValue),
      m_maxValue(other.m_maxValue),
      m_wholeNumbers(other.m_wholeNumbers),
      m_value(other.m_value),
      m_direction(other.m_direction),
      m_fillRect(other.m_fillRect),
      m_handleRect(other.m_handleRect) {}

float Slider::ClampValue(float v) const {
    // Ordering the bounds lets a minimum above the maximum work: 10 and 0 clamp to 0 through 10.
    float c = Mathf::Clamp(v, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    if (m_wholeNumbers) c = std::nearbyint(c);  // half to even
    return c;
}

float Slider::Value() const { return m_wholeNumbers ? std::nearbyint(m_value) : m_value; }

float Slider::NormalizedValue() const {
    if (Mathf::Approximately(m_minValue, m_maxValue)) return 0;
    return Mathf::InverseLerp(m_minValue, m_maxValue, Value());
}

void Slider::Set(float v, bool notify) {
    const float c = ClampValue(v);
    if (m_value == c) return;
    m_value = c;
    UpdateVisuals();
    if (notify) {
        // A listener may replace the event while it runs; this copy of the pointer keeps the old
        // one alive until Invoke returns.
        auto holder = m_onValueChanged;
        holder->Invoke(c);
    }
}

void Slider::SetMinValue(float v) {
    m_minValue = v;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    m_maxValue = v;
    Set(m_value, true);
    // Needed even when Set returns early: value 5 in 0 to 10 sits at 0.5, and a maximum of 20
    // moves it to 0.25.
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
    m_wholeNumbers = v;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetDirection(Direction d) {
    m_direction = d;
    UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* r) {
    m_fillRect = r;
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
    m_handleRect = r;
    UpdateVisuals();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    Set(m_value, false);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int axis = Axis();
    const float n = NormalizedValue();
    if (RectTransform* fill = m_fillRect.Get()) {
        Vector2 mn = fill->AnchorMin(), mx = fill->AnchorMax();
        // At n = 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed. The other axis keeps its
        // anchors.
        mn[axis] = Reversed() ? 1 - n : 0;
        mx[axis] = Reversed() ? 1 : n;
        fill->SetAnchorMin(mn);
        fill->SetAnchorMax(mx);
    }
    if (RectTransform* handle = m_handleRect.Get()) {
        Vector2 mn = handle->AnchorMin(), mx = handle->AnchorMax();
        mn[axis] = mx[axis] = Reversed() ? 1 - n : n;
        handle->SetAnchorMin(mn);
        handle->SetAnchorMax(mx);
    }
}

void Slider::UpdateDrag(const PointerEventData& e) {
    RectTransform* container = ContainerOf(m_handleRect.Get() ? m_handleRect.Get() : m_fillRect.Get());
    if (!container) container = GetRectTransform();
    float n = 0;
    if (!container || !NormalizedAlong(*container, e, Axis(), n)) return;
    // Undoes the mirroring in UpdateVisuals, so the handle lands under the pointer: 0.7 along a
    // reversed track means 0.3.
    SetNormalizedValue(Reversed() ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    Selectable::OnPointerDown(e);
    UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(e);
}

// ---- scrollbar -----------------------------------------------------------------------------

Scrollbar::Scrollbar(const Scrollbar& other)
    : Selectable(other),
      m_value(other.m_value),
      m_size(other.m_size),
      m_numberOfSteps(other.m_numberOfSteps),
      m_direction(other.m_direction),
      m_handleRect(other.m_handleRect) {}

float Scrollbar::Snap(float v) const {
    v = Mathf::Clamp01(v);
    // n steps have n - 1 gaps: 5 steps turn 0.4 into 1.6, rounded to 2, over 4 = 0.5. A single
    // step would divide by zero, so it does not snap.
    if (m_numberOfSteps > 1) {
        const float steps = static_cast<float>(m_numberOfSteps - 1);
        v = std::nearbyint(v * steps) / steps;
    }
    return v;
}

// m_value keeps the unsnapped number: 0.4 reads as 0.5 with 3 steps, and as 0.4 again once the
// steps are set to 0.
float Scrollbar::Value() const { return Snap(m_value); }

void Scrollbar::Set(float v, bool notify) {
    const float old = Value();
    m_value = Mathf::Clamp01(v);
    // Compares what readers see: with 5 steps, going from 0.5 to 0.55 still reads 0.5, so no event
    // is raised.
    if (Value() == old) return;
    UpdateVisuals();
    if (notify) {
        auto holder = m_onValueChanged;
        holder->Invoke(Value());
    }
}

void Scrollbar::SetSize(float s) {
    m_size = Mathf::Clamp01(s);
    UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int n) {
    m_numberOfSteps = Mathf::Clamp(n, 0, 11);
    Set(m_value, true);
    UpdateVisuals();
}

void Scrollbar::SetDirection(Direction d) {
    m_direction = d;
    UpdateVisuals();
}

void Scrollbar::SetHandleRect(RectTransform* r) {
    m_handleRect = r;
    UpdateVisuals();
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = m_handleRect.Get();
    if (!handle) return;
    const int axis = Axis();
    // The value covers the track the handle leaves free: 0.5 at size 0.2 gives 0.4, so the anchors
    // are 0.4 and 0.6. Reversed, value 0 gives 0.8 and 1.
    const float movement = Value() * (1 - m_size);
    Vector2 mn = handle->AnchorMin(), mx = handle->AnchorMax();
    if (Reversed()) {
        mn[axis] = 1 - movement - m_size;
        mx[axis] = 1 - movement;
    } else {
        mn[axis] = movement;
        mx[axis] = movement + m_size;
    }
    handle->SetAnchorMin(mn);
    handle->SetAnchorMax(mx);
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
    // Drops the last drag's offset. It stays zero for a press outside the handle, and OnDrag then
    // centres the handle on the pointer.
    m_offset = {};
    RectTransform* handle = m_handleRect.Get();
    if (!handle || !RectTransformUtility::RectangleContainsScreenPoint(*handle, e.pressPosition,
                                                                       e.pressEventCamera.Get()))
        return;
    Vector2 local;
    if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, e.pressPosition,
                                                                 e.pressEventCamera.Get(), local))
        m_offset = local - handle->GetRect().Center();
}

void Scrollbar::OnDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    RectTransform* track = ContainerOf(m_handleRect.Get());
    if (!track) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*track, e.position,
                                                                  e.pressEventCamera.Get(), local))
        return;
    const int axis = Axis();
    const Rect r = track->GetRect();
    const float trackSize = (axis == 0 ? r.width : r.height) * (1 - m_size);
    // At size 1 the handle has no room to travel, and the division below would be by zero.
    if (trackSize <= 0) return;
    // The handle's centre follows the pointer, less where in the handle it was taken.
    const float handleCorner = (axis == 0 ? local.x - r.x : local.y - r.y) - m_offset[axis] -
                               (axis == 0 ? r.width : r.height) * m_size / 2;
    // On a track 200 wide at size 0.2, a pointer 100 from the corner with no offset gives (100 -
    // 20) / 160 = 0.5.
    const float v = Mathf::Clamp01(handleCorner / trackSize);
    SetValue(Reversed() ? 1 - v : v);
}

}  // namespace Engine
