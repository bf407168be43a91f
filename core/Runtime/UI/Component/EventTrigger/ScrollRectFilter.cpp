/*
 * Each gesture is given to one side at BeginDrag by comparing how far the pointer has moved on
 * each axis since the press. m_bPost stores that choice, and Drag and EndDrag read it, so the
 * stages of one drag go either to the listener's events or to the scroller's components. Down
 * clears m_bLocked and BeginDrag sets it, which keeps a press that became a drag from also firing
 * a click.
 */
#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"

#include <cmath>

#include "core/Runtime/Scene/UiRectExtensions.hpp"
#include "core/Runtime/UI/Component/Controls/QvnSlider.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Time.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn {

// Copies the references and settings but not the gesture state, so a copy made during a drag
// starts unlocked and with no drag in progress.
ScrollRectFilter::ScrollRectFilter(const ScrollRectFilter& other)
    : Component(other),
      m_kScrollRect(other.m_kScrollRect),
      m_kScrollViewPro(other.m_kScrollViewPro),
      m_Slider(other.m_Slider),
      mLoopListView(other.mLoopListView),
      m_fClickableTime(other.m_fClickableTime),
      m_bVertical(other.m_bVertical) {}

void ScrollRectFilter::Awake() {
    // A list assigned beforehand wins; otherwise the first component on this object that
    // implements the drag interface is taken.
    if (mLoopListView) return;
    for (const auto& c : GetSceneObject()->Components())
        if (dynamic_cast<ILoopListViewDrag*>(c.get())) {
            mLoopListView = c.get();
            break;
        }
}

void ScrollRectFilter::FilterEvent(EventTriggerType kind, EventTriggerListener* kListener,
                                   Engine::PointerEventData& data, bool interactable) {
    Engine::SceneObject* target = kListener ? kListener->GetSceneObject() : nullptr;
    switch (kind) {
        case EventTriggerType::Down:
            m_bLocked = false;
            m_fPointDownTime = static_cast<float>(Engine::Time::ScaledTime());
            break;
        case EventTriggerType::Click:
            // The limit is strict: with m_fClickableTime at 1, a press at 10.0 clicks at 10.5 but
            // not at 11.0.
            if (!m_bLocked &&
                static_cast<float>(Engine::Time::ScaledTime()) - m_fPointDownTime < m_fClickableTime &&
                interactable && kListener)
                kListener->onClick().Invoke(target, data);
            break;
        case EventTriggerType::BeginDrag: {
            m_bLocked = true;
            const float dx = std::fabs(data.pressPosition.x - data.position.x);
            const float dy = std::fabs(data.pressPosition.y - data.position.y);
            // A movement of (3, 10) goes to the scroller when m_bVertical is set and to the
            // listener when it is not. Equal distances go to the listener in both modes, because
            // both comparisons are strict.
            m_bPost = m_bVertical ? dx < dy : dx > dy;
            if (!m_bPost) {
                if (kListener) kListener->onBeginDrag().Invoke(target, data);
                break;
            }
            if (auto* s = As<Engine::IBeginDragHandler>(m_kScrollRect)) s->OnBeginDrag(data);
            if (auto* pro = As<IScrollViewProDrag>(m_kScrollViewPro)) pro->onDragStart(nullptr);
            if (auto* list = As<ILoopListViewDrag>(mLoopListView)) list->OnBeginDrag(data);
            if (UI::QvnSlider* slider = m_Slider.Get())
                if (Engine::RectTransform* rt = slider->GetRectTransform()) {
                    const Engine::Rect r = UiRectHelper::GetWorldRect(*rt);
                    const Engine::Vector2 p = data.position;
                    // The slider joins only if the pointer is inside its rectangle when the drag
                    // begins; the left and bottom edges count as inside, the right and top ones do
                    // not. Later Drag events check just the flag, so the pointer may leave the
                    // rectangle.
                    if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height)
                        m_bDraggingSlider = true;
                }
            break;
        }
        case EventTriggerType::Drag:
            if (!m_bPost) {
                if (kListener) kListener->onDrag().Invoke(target, data);
                break;
            }
            if (auto* s = As<Engine::IDragHandler>(m_kScrollRect)) s->OnDrag(data);
            if (auto* pro = As<IScrollViewProDrag>(m_kScrollViewPro)) pro->onDrag(nullptr);
            if (auto* list = As<ILoopListViewDrag>(mLoopListView)) list->OnDrag(data);
            if (UI::QvnSlider* slider = m_Slider.Get(); slider && m_bDraggingSlider) slider->OnDrag(data);
            break;
        case EventTriggerType::EndDrag:
            if (!m_bPost) {
                if (kListener) kListener->onEndDrag().Invoke(target, data);
                break;
            }
            if (auto* s = As<Engine::IEndDragHandler>(m_kScrollRect)) s->OnEndDrag(data);
            if (auto* pro = As<IScrollViewProDrag>(m_kScrollViewPro)) pro->onDragEnd(nullptr);
            if (auto* list = As<ILoopListViewDrag>(mLoopListView)) list->OnEndDrag(data);
            // Without this reset, a later drag that begins outside the slider would still move it.
            m_bDraggingSlider = false;
            break;
        default:
            break;
    }
}

}  // namespace Qvn
