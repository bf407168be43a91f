#pragma once
// The scroll view: a content rect moved inside a viewport by pointer drags, the scroll
// wheel, its scrollbars and code.
//
// Per frame (LateUpdate, unscaled delta time dt):
//   - not dragged and out of range with the elastic type: the content goes back by a
//     smooth-damp over `elasticity` seconds (three times that after a wheel scroll);
//   - not dragged otherwise, with inertia: velocity *= decelerationRate^dt (a speed below
//     1 unit/s stops), position += velocity * dt; without inertia the velocity is 0;
//   - clamped: the position is kept inside the range;
//   - dragged, with inertia: the velocity follows the content's own movement,
//     lerp(velocity, moved / dt, dt * 10).
// A frame with dt of 0 changes neither position nor velocity. The value-changed event is
// raised with the normalized position when the content, its bounds or the view's bounds
// moved since the last frame. While dragged past an end, elastic content moves with a
// rubber-band resistance; clamped content stops at the end.
//
// Bounds are kept in the view rect's local space: the content bounds are the content's
// corners there, grown to the view's size (around the content's pivot) when smaller. A
// normalized position is 0 at the left / bottom end; on an axis where the content is not
// larger than the view it reads 0 and setting it moves nothing.
//
// Scrollbars follow the content (value and handle size); moving a bar moves the content.
// Visibility: permanent, auto-hide (bar shown only when the content is larger than the
// view on its axis), auto-hide and expand viewport (the viewport is stretched over the
// scroll view and shrinks by the bar's width plus the spacing while the bar shows; a bar
// stretched along its axis is shortened likewise while the other bar shows).
//
// Every handler and step is virtual. Main thread only.

#include <memory>

#include "engine/Math.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"

namespace Engine {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler,
                   public ICanvasElement {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    enum class ScrollbarVisibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };
    using ScrollRectEvent = UnityEvent<Vector2>;

    ScrollRect() = default;
    ScrollRect(const ScrollRect& other);
    ~ScrollRect() override;

    RectTransform* Content() const { return m_content.Get(); }
    void SetContent(RectTransform* content) { m_content = content; }
    RectTransform* Viewport() const { return m_viewport.Get(); }
    void SetViewport(RectTransform* viewport);
    bool Horizontal() const { return m_horizontal; }
    void SetHorizontal(bool v) { m_horizontal = v; }
    bool Vertical() const { return m_vertical; }
    void SetVertical(bool v) { m_vertical = v; }
    MovementType GetMovementType() const { return m_movementType; }
    void SetMovementType(MovementType t) { m_movementType = t; }
    // Seconds of the elastic return (default 0.1).
    float Elasticity() const { return m_elasticity; }
    void SetElasticity(float v) { m_elasticity = v; }
    bool Inertia() const { return m_inertia; }
    void SetInertia(bool v) { m_inertia = v; }
    // Share of the velocity kept after one second (default 0.135).
    float DecelerationRate() const { return m_decelerationRate; }
    void SetDecelerationRate(float v) { m_decelerationRate = v; }
    // Units per wheel step (default 1).
    float ScrollSensitivity() const { return m_scrollSensitivity; }
    void SetScrollSensitivity(float v) { m_scrollSensitivity = v; }
    Vector2 Velocity() const { return m_velocity; }
    void SetVelocity(Vector2 v) { m_velocity = v; }

    Scrollbar* HorizontalScrollbar() const { return m_horizontalScrollbar.Get(); }
    void SetHorizontalScrollbar(Scrollbar* bar);
    Scrollbar* VerticalScrollbar() const { return m_verticalScrollbar.Get(); }
    void SetVerticalScrollbar(Scrollbar* bar);
    ScrollbarVisibility HorizontalScrollbarVisibility() const { return m_hVisibility; }
    void SetHorizontalScrollbarVisibility(ScrollbarVisibility v);
    ScrollbarVisibility VerticalScrollbarVisibility() const { return m_vVisibility; }
    void SetVerticalScrollbarVisibility(ScrollbarVisibility v);
    // Gap between the viewport and a bar in the expand mode (default -3).
    float HorizontalScrollbarSpacing() const { return m_hSpacing; }
    void SetHorizontalScrollbarSpacing(float v) { m_hSpacing = v; }
    float VerticalScrollbarSpacing() const { return m_vSpacing; }
    void SetVerticalScrollbarSpacing(float v) { m_vSpacing = v; }

    ScrollRectEvent& OnValueChanged() { return *m_onValueChanged; }
    void SetOnValueChanged(std::shared_ptr<ScrollRectEvent> e) {
        m_onValueChanged = e ? std::move(e) : std::make_shared<ScrollRectEvent>();
    }
    std::shared_ptr<ScrollRectEvent> OnValueChangedHolder() const { return m_onValueChanged; }

    Vector2 NormalizedPosition() const {
        return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()};
    }
    void SetNormalizedPosition(Vector2 v) {
        SetNormalizedPosition(v.x, 0);
        SetNormalizedPosition(v.y, 1);
    }
    float HorizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
    // Moves the content so that the axis (0 horizontal, 1 vertical) reads `value`.
    virtual void SetNormalizedPosition(float value, int axis);
    void StopMovement() { m_velocity = {}; }
    bool IsDraggingNow() const { return m_dragging; }

    // The view rect: the viewport, else the scroll view's own rect.
    RectTransform* ViewRect() const;
    const Bounds& ContentBounds() const { return m_contentBounds; }
    const Bounds& ViewBounds() const { return m_viewBounds; }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

    // Post-layout: bounds, scrollbars and the last frame's data taken afresh.
    void Rebuild(CanvasUpdate executing) override;
    SceneObject* ElementObject() const override { return GetSceneObject(); }
    bool IsDestroyed() const override { return Destroyed(); }

    virtual bool IsActive() const { return IsActiveAndEnabled() && m_content.Get() != nullptr; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }

    // The one place the content is moved by drags, the wheel and inertia; axes that do not
    // scroll keep their value.
    virtual void SetContentAnchoredPosition(Vector2 position);
    virtual void UpdateBounds();
    virtual void UpdateScrollbars(Vector2 offset);
    void UpdatePrevData();
    void UpdateScrollbarVisibility();
    // Runs the pending layout once when the view is used before the frame's UI stage.
    void EnsureLayoutHasRebuilt();
    void SetDirty();
    // How far the content (moved by delta) lies outside the view, per axis.
    Vector2 CalculateOffset(Vector2 delta) const;
    static float RubberDelta(float overStretching, float viewSize);

    Bounds m_contentBounds{};
    Bounds m_viewBounds{};
    Vector2 m_velocity{};
    bool m_dragging = false;
    bool m_scrolling = false;
    Vector2 m_pointerStartLocalCursor{};
    Vector2 m_contentStartPosition{};

private:
    Bounds GetBounds() const;
    void AdjustBounds(Vector2 pivot, Vector3& size, Vector3& position) const;
    void HookScrollbar(Scrollbar* bar, int axis);
    void UnhookScrollbar(Scrollbar* bar, EventHandle& handle);
    bool ScrollingNeeded(int axis) const;
    void ApplyViewportExpansion();

    Ref<RectTransform> m_content;
    Ref<RectTransform> m_viewport;
    bool m_horizontal = true;
    bool m_vertical = true;
    MovementType m_movementType = MovementType::Elastic;
    float m_elasticity = 0.1f;
    bool m_inertia = true;
    float m_decelerationRate = 0.135f;
    float m_scrollSensitivity = 1;
    Ref<Scrollbar> m_horizontalScrollbar;
    Ref<Scrollbar> m_verticalScrollbar;
    ScrollbarVisibility m_hVisibility = ScrollbarVisibility::Permanent;
    ScrollbarVisibility m_vVisibility = ScrollbarVisibility::Permanent;
    float m_hSpacing = -3;
    float m_vSpacing = -3;
    std::shared_ptr<ScrollRectEvent> m_onValueChanged = std::make_shared<ScrollRectEvent>();

    EventHandle m_hBarHandle{};
    EventHandle m_vBarHandle{};
    Ref<Scrollbar> m_hookedH, m_hookedV;
    Vector2 m_prevPosition{};
    Bounds m_prevContentBounds{};
    Bounds m_prevViewBounds{};
    bool m_hasRebuiltLayout = false;
};

}  // namespace Engine
