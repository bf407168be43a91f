#pragma once
// Sliders and scrollbars: a value set by code or by pressing and dragging along the control,
// shown by anchoring a fill and a handle rect. Value setters are overridable; the change
// events are replaceable holders.

#include <memory>

#include "engine/UI/Selectable.hpp"

namespace Engine {

class RectTransform;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    using SliderEvent = UnityEvent<float>;

    Slider() = default;
    Slider(const Slider& other);

    float MinValue() const { return m_minValue; }
    void SetMinValue(float v);
    float MaxValue() const { return m_maxValue; }
    void SetMaxValue(float v);
    bool WholeNumbers() const { return m_wholeNumbers; }
    void SetWholeNumbers(bool v);
    float Value() const;
    // Clamped to the range (rounded half to even with whole numbers); listeners hear a change.
    virtual void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float NormalizedValue() const;
    void SetNormalizedValue(float v) { SetValue(Mathf::LerpUnclamped(m_minValue, m_maxValue, v)); }
    Direction GetDirection() const { return m_direction; }
    void SetDirection(Direction d);
    RectTransform* FillRect() const { return m_fillRect.Get(); }
    void SetFillRect(RectTransform* r);
    RectTransform* HandleRect() const { return m_handleRect.Get(); }
    void SetHandleRect(RectTransform* r);
    SliderEvent& OnValueChanged() { return *m_onValueChanged; }
    void SetOnValueChanged(std::shared_ptr<SliderEvent> e) {
        m_onValueChanged = e ? std::move(e) : std::make_shared<SliderEvent>();
    }
    std::shared_ptr<SliderEvent> OnValueChangedHolder() const { return m_onValueChanged; }

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

protected:
    void OnEnable() override;
    void OnRectTransformDimensionsChange() override { UpdateVisuals(); }
    virtual void UpdateVisuals();
    // The value for the pointer at a screen point, from the rect the handle (else the
    // fill) moves in.
    void UpdateDrag(const PointerEventData& e);

private:
    void Set(float v, bool notify);
    float ClampValue(float v) const;
    int Axis() const {
        return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1;
    }
    bool Reversed() const {
        return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
    }

    float m_minValue = 0, m_maxValue = 1;
    bool m_wholeNumbers = false;
    float m_value = 0;
    Direction m_direction = Direction::LeftToRight;
    Ref<RectTransform> m_fillRect, m_handleRect;
    std::shared_ptr<SliderEvent> m_onValueChanged = std::make_shared<SliderEvent>();
};

class Scrollbar : public Selectable,
                  public IDragHandler,
                  public IBeginDragHandler,
                  public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    using ScrollEvent = UnityEvent<float>;

    Scrollbar() = default;
    Scrollbar(const Scrollbar& other);

    float Value() const;
    virtual void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    // The handle's share of the track, 0 to 1.
    float Size() const { return m_size; }
    void SetSize(float s);
    // Above 1, the value snaps to that many evenly spaced steps.
    int NumberOfSteps() const { return m_numberOfSteps; }
    void SetNumberOfSteps(int n);
    Direction GetDirection() const { return m_direction; }
    void SetDirection(Direction d);
    RectTransform* HandleRect() const { return m_handleRect.Get(); }
    void SetHandleRect(RectTransform* r);
    ScrollEvent& OnValueChanged() { return *m_onValueChanged; }
    void SetOnValueChanged(std::shared_ptr<ScrollEvent> e) {
        m_onValueChanged = e ? std::move(e) : std::make_shared<ScrollEvent>();
    }

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

protected:
    void OnEnable() override;
    void OnRectTransformDimensionsChange() override { UpdateVisuals(); }
    virtual void UpdateVisuals();

private:
    void Set(float v, bool notify);
    float Snap(float v) const;
    int Axis() const {
        return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1;
    }
    bool Reversed() const {
        return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
    }

    float m_value = 0;
    float m_size = 0.2f;
    int m_numberOfSteps = 0;
    Direction m_direction = Direction::LeftToRight;
    Ref<RectTransform> m_handleRect;
    Vector2 m_offset{};  // where in the handle the drag took it
    std::shared_ptr<ScrollEvent> m_onValueChanged = std::make_shared<ScrollEvent>();
};

}  // namespace Engine
