#pragma once
// The framework's scroll widgets: a scroll view that can stop scrolling or pass its drags up
// the hierarchy; a vertical one that always rests with one child centred; horizontal paging
// with indicator toggles; and the scrollbar and rect mask under the framework's names.

#include <functional>
#include <vector>

#include "engine/UI/Graphic.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"

namespace Qvn::UI {

class QvnScrollRect : public Engine::ScrollRect {
public:
    using DragAction = std::function<void(Engine::PointerEventData&)>;

    QvnScrollRect() = default;
    QvnScrollRect(const QvnScrollRect& other)
        : ScrollRect(other), handleDrag(other.handleDrag), scrollable(other.scrollable) {}

    // False: drags also go up the hierarchy, from the parent object.
    bool handleDrag = true;
    // False: drags are ignored.
    bool scrollable = true;
    bool IsDragging() const { return m_IsDragging; }
    DragAction onBeginDrag, onDrag, onEndDrag;

    void SetHorizontalValue(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalValue(float value) { SetNormalizedPosition(value, 1); }
    // Moves the normalized position toward a world point; nothing when the content is not
    // larger than the viewport on that axis.
    void SetHorizontalNormalizedPositionToNodePosition(Engine::Vector3 position, int offset = 0);
    void SetVerticalNormalizedPositionToNodePosition(Engine::Vector3 position, int offset = 0);
    // The engine scroll view's handling alone (when scrollable).
    void OnBeginDragBase(Engine::PointerEventData& e);
    void OnDragBase(Engine::PointerEventData& e);
    void OnEndDragBase(Engine::PointerEventData& e);

    void OnInitializePotentialDrag(Engine::PointerEventData& e) override;
    void OnBeginDrag(Engine::PointerEventData& e) override;
    void OnDrag(Engine::PointerEventData& e) override;
    void OnEndDrag(Engine::PointerEventData& e) override;

protected:
    void OnDisable() override;

private:
    bool m_IsDragging = false;
};

class FocusScrollRect : public QvnScrollRect, public Engine::IPointerClickHandler {
public:
    FocusScrollRect() = default;
    FocusScrollRect(const FocusScrollRect& other) : QvnScrollRect(other) {}

    std::function<void(int)> FocusItemIndexChange;

    // Brings child `index`'s middle to the viewport's anchored y; nothing for a child that
    // does not exist.
    void ScrollToIndex(int index);
    // The child the view should rest on (see the rules in the .cpp); -1 or 0 as they give.
    int FocusIndex() const;

    void OnEndDrag(Engine::PointerEventData& e) override;
    void OnPointerClick(Engine::PointerEventData& e) override;

protected:
    void OnEnable() override;
};

class QvnPageView : public Engine::Component,
                    public Engine::IBeginDragHandler,
                    public Engine::IEndDragHandler {
public:
    QvnPageView() = default;
    QvnPageView(const QvnPageView& other)
        : Component(other),
          content(other.content),
          toggleList(other.toggleList),
          sensitivity(other.sensitivity),
          smooting(other.smooting) {}

    Engine::Ref<Engine::RectTransform> content;
    Engine::Ref<Engine::SceneObject> toggleList;
    std::function<void(int)> OnPageChanged;
    float sensitivity = 0;
    float smooting = 4;

    void pageTo(int index);
    void GetIndex(int index);
    int CurrentPageIndex() const { return m_currentPageIndex; }
    bool IsGliding() const { return !m_stopMove; }
    const std::vector<float>& PagePositions() const { return m_posList; }

    void OnBeginDrag(Engine::PointerEventData& e) override;
    void OnEndDrag(Engine::PointerEventData& e) override;

protected:
    void Start() override;
    void Update() override;

private:
    void SetPageIndex(int index);

    int m_currentPageIndex = -1;
    std::vector<float> m_posList;
    Engine::Ref<QvnScrollRect> m_rect;
    bool m_isDrag = false;
    float m_startDragHorizontal = 0;
    float m_startTime = 0;
    bool m_stopMove = true;
    float m_targethorizontal = 0;
};

class QvnScrollBar : public Engine::Scrollbar {
public:
    QvnScrollBar() = default;
    QvnScrollBar(const QvnScrollBar& other) = default;
};

class QvnRectMask2D : public Engine::RectMask2D {
public:
    QvnRectMask2D() = default;
    QvnRectMask2D(const QvnRectMask2D& other) = default;
};

}  // namespace Qvn::UI
