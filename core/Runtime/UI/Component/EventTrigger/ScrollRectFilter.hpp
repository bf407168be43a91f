#pragma once
// Decides per gesture whether a drag that starts on a child belongs to the child or to the
// enclosing scroller, and hands the scroller's drags on. The scroll view and the recycling
// list are reached through the engine's drag-handler interfaces, the carousel through its
// three drag operations; each reference is optional.

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerTypes.hpp"
#include "engine/Component.hpp"

namespace Qvn {

class EventTriggerListener;
namespace UI {
class QvnSlider;
}

// The carousel's drag entry points (each called with no object).
class IScrollViewProDrag {
public:
    virtual ~IScrollViewProDrag() = default;
    virtual void onDragStart(Engine::SceneObject* go) = 0;
    virtual void onDrag(Engine::SceneObject* go) = 0;
    virtual void onDragEnd(Engine::SceneObject* go) = 0;
};

// Marks the recycling list view, which a filter looks up on its own object when it wakes;
// the list takes the drags through its engine drag handlers.
class ILoopListViewDrag : public Engine::IBeginDragHandler,
                          public Engine::IDragHandler,
                          public Engine::IEndDragHandler {};

class ScrollRectFilter : public Engine::Component {
public:
    ScrollRectFilter() = default;
    ScrollRectFilter(const ScrollRectFilter& other);

    // A component implementing the engine's begin-drag, drag and end-drag handlers.
    Engine::Ref<Engine::Component> m_kScrollRect;
    // A component implementing IScrollViewProDrag.
    Engine::Ref<Engine::Component> m_kScrollViewPro;
    Engine::Ref<UI::QvnSlider> m_Slider;
    // A component implementing ILoopListViewDrag.
    Engine::Ref<Engine::Component> mLoopListView;
    float m_fClickableTime = 1.0f;
    bool m_bVertical = false;

    bool m_bLocked = false;
    bool m_bPost = false;
    float m_fPointDownTime = 0;
    bool m_bDraggingSlider = false;

    // Called by the hub for a press (Down), Click, BeginDrag, Drag and EndDrag; other kinds
    // do nothing. Events invoked here skip the hub's interactable check.
    void FilterEvent(EventTriggerType kind, EventTriggerListener* kListener, Engine::PointerEventData& data,
                     bool interactable);

protected:
    void Awake() override;

private:
    template <class H>
    static H* As(const Engine::Ref<Engine::Component>& ref) {
        return dynamic_cast<H*>(ref.Get());
    }
};

}  // namespace Qvn
