#pragma once
// Paged content driven by swipes: a slider that turns a ring of page rects by one page over a
// fixed number of frames (two pages make endless paging), a trigger that reports a swipe on
// its rect as one of four directions, and a tint that follows selection.

#include <functional>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Routine.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn {

enum class SlideDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class ContentSlider : public Engine::Component {
public:
    ContentSlider() = default;
    ContentSlider(const ContentSlider& other)
        : Component(other), pageRects(other.pageRects), m_SlideFrame(other.m_SlideFrame) {}

    // The ring of pages: the first is shown, the last slides in next.
    std::vector<Engine::Ref<Engine::RectTransform>> pageRects;

    Engine::SceneObject* EnabledObject() const;
    bool IsSliding() const { return m_IsSliding; }
    void SetIsSliding(bool v) { m_IsSliding = v; }
    int SlideFrameCount() const { return m_SlideFrame; }
    void SetSlideFrameCount(int frames) { m_SlideFrame = frames; }
    SlideDirection Direction() const { return m_Direction; }

    // The page that slides in, or none with fewer than two pages.
    Engine::SceneObject* Slide(SlideDirection direction, bool wholeSlide = true);
    // Orders the pages by their sibling index.
    void ResetrRctTransforms();

private:
    void HorizontalSlide(SlideDirection direction);
    void VerticalSlide(SlideDirection direction);
    Engine::Routine SlideRoutine(int axis, bool positive, int frames);

    SlideDirection m_Direction = SlideDirection::RightToLeft;
    bool m_IsSliding = false;
    bool m_WholeSlide = false;
    int m_SlideFrame = 10;
    Engine::RoutineHandle m_Routine;
};

class SlideEventTrigger : public Engine::Component {
public:
    SlideEventTrigger() = default;
    SlideEventTrigger(const SlideEventTrigger& other)
        : Component(other),
          slideRatioThreshold(other.slideRatioThreshold),
          dragTriggers(other.dragTriggers) {}

    std::function<void(SlideDirection)> OnSlide;
    float slideRatioThreshold = 0.2f;
    std::vector<Engine::Ref<EventTriggerListener>> dragTriggers;

protected:
    void Start() override;

private:
    void OnBeginDrag(Engine::PointerEventData& e) { m_StartPosition = e.position; }
    void OnEndDrag(Engine::PointerEventData& e);

    Engine::Vector2 m_StartPosition{};
    Engine::Ref<Engine::RectTransform> m_Rect;
};

class ColorInferer : public Engine::Component {
public:
    ColorInferer() = default;
    ColorInferer(const ColorInferer& other)
        : Component(other),
          target(other.target),
          onSelectColor(other.onSelectColor),
          deSelectColor(other.deSelectColor) {}

    Engine::Ref<Engine::Graphic> target;
    Engine::Color onSelectColor{1, 1, 1, 1};
    Engine::Color deSelectColor{1, 1, 1, 1};

protected:
    void Start() override;
};

}  // namespace Qvn
