/*
 * Moves a list of pages by one step per frame, turns finished drags into slide directions, and
 * tints a graphic on selection. Slide checks the pages, lets HorizontalSlide or VerticalSlide
 * place the queued ones, and starts SlideRoutine, which moves them all and then sends the front
 * page to the back of pageRects. m_IsSliding is set while that routine runs and keeps a second
 * slide from starting. SlideEventTrigger holds no reference to the slider; it just calls OnSlide
 * with a direction.
 */
#include "core/Runtime/UI/Component/ContentSlider/ContentSlider.hpp"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.hpp"

namespace Qvn {

namespace {
// World-space width (axis 0) or height (axis 1), top-right minus bottom-left.
float WorldExtent(const Engine::RectTransform* rt, int axis) {
    Engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    return c[2][axis] - c[0][axis];
}
}  // namespace

Engine::SceneObject* ContentSlider::EnabledObject() const {
    if (pageRects.empty()) return nullptr;
    Engine::RectTransform* first = pageRects.front().Get();
    return first ? first->GetSceneObject() : nullptr;
}

void ContentSlider::ResetrRctTransforms() {
    // Destroyed pages count as index -1 and gather at the front, and equal indices keep their
    // order: indices 2, destroyed, 0 become destroyed, 0, 2.
    std::stable_sort(pageRects.begin(), pageRects.end(), [](const auto& a, const auto& b) {
        const int ia = a.Get() ? a->GetSceneObject()->SiblingIndex() : -1;
        const int ib = b.Get() ? b->GetSceneObject()->SiblingIndex() : -1;
        return ia < ib;
    });
}

// A call during a slide starts nothing but still returns the back page, as the list turns only
// when the slide ends. One destroyed page anywhere in the list blocks the slide, which lets the
// two helpers dereference the pages unchecked.
Engine::SceneObject* ContentSlider::Slide(SlideDirection direction, bool wholeSlide) {
    m_WholeSlide = wholeSlide;
    if (pageRects.size() < 2) return nullptr;
    for (const auto& p : pageRects)
        if (!p.Get()) return nullptr;
    if (!m_IsSliding) {
        // SetIsSliding can clear the flag while a routine still runs; stopping it first keeps two
        // routines from moving the same pages.
        StopRoutine(m_Routine);
        if (direction == SlideDirection::LeftToRight || direction == SlideDirection::RightToLeft)
            HorizontalSlide(direction);
        else
            VerticalSlide(direction);
    }
    return pageRects.back()->GetSceneObject();
}

void ContentSlider::HorizontalSlide(SlideDirection direction) {
    // When the direction repeats the queue is left alone, because a second mirroring would put it
    // back on the other side.
    if (direction != m_Direction) {
        if (m_WholeSlide) {
            const float x0 = pageRects.front()->GetSceneObject()->Position().x;
            for (std::size_t i = 1; i < pageRects.size(); ++i) {
                Engine::SceneObject* o = pageRects[i]->GetSceneObject();
                Engine::Vector3 p = o->Position();
                // Mirrors the page about the first one: with x0 at 100, a page at 500 goes to
                // -300.
                p.x = 2 * x0 - p.x;
                o->SetPosition(p);
            }
        }
        m_Direction = direction;
    }
    m_Routine = StartRoutine(SlideRoutine(0, direction == SlideDirection::LeftToRight, m_SlideFrame));
}

void ContentSlider::VerticalSlide(SlideDirection direction) {
    // Before a whole vertical slide every queued page on the wrong side of the first page is
    // mirrored about its y: pages rising (bottom to top) come from below, falling ones from
    // above, whatever the last slide was.
    if (m_WholeSlide) {
        const bool fromBelow = direction == SlideDirection::BottomToTop;
        const float y0 = pageRects.front()->GetSceneObject()->Position().y;
        for (std::size_t i = 1; i < pageRects.size(); ++i) {
            Engine::SceneObject* o = pageRects[i]->GetSceneObject();
            Engine::Vector3 p = o->Position();
            const bool wrongSide = fromBelow ? p.y > y0 : p.y < y0;
            if (wrongSide) {
                p.y = 2 * y0 - p.y;
                o->SetPosition(p);
            }
        }
    }
    m_Direction = direction;
    m_Routine = StartRoutine(SlideRoutine(1, direction == SlideDirection::BottomToTop, m_SlideFrame));
}

// Axis 0 moves x and axis 1 moves y; positive means right or up. The front page's extent is the
// whole travel, split evenly over the frames: 800 units in 10 frames give steps of 80.
Engine::Routine ContentSlider::SlideRoutine(int axis, bool positive, int frames) {
    if (pageRects.size() < 2) co_return;
    m_IsSliding = true;
    frames = std::max(1, frames);  // a count below 1 counts as 1
    const float sign = positive ? 1.0f : -1.0f;
    // Held as refs, because either page may be destroyed while the routine is suspended between
    // frames.
    const Engine::Ref<Engine::RectTransform> headRef = pageRects.front();
    const float distance = WorldExtent(headRef.Get(), axis);
    Engine::Vector3 step{};
    step[axis] = distance * sign / static_cast<float>(frames);
    const Engine::Ref<Engine::RectTransform> lastRef = pageRects.back();
    // The incoming page has to be active before the first step to be seen moving.
    lastRef->GetSceneObject()->SetActive(true);
    for (int f = 0; f < frames; ++f) {
        for (const auto& p : pageRects)
            if (Engine::RectTransform* rt = p.Get())
                rt->GetSceneObject()->SetPosition(rt->GetSceneObject()->Position() + step);
        co_yield Engine::WaitForNextFrame{};
    }
    // Pages destroyed meanwhile end the slide where it is.
    Engine::RectTransform* head = headRef.Get();
    Engine::RectTransform* last = lastRef.Get();
    if (!head || !last) {
        // Without this reset Slide would start nothing from then on.
        m_IsSliding = false;
        co_return;
    }
    Engine::Vector3 at = last->GetSceneObject()->Position();
    // Puts the old front page edge to edge with the incoming one, on the side that one came from,
    // given centred pivots. Going left to right with both 800 wide and the incoming page at 400,
    // it lands at 400 - (400 + 400) = -400.
    at[axis] -= (distance / 2 + WorldExtent(last, axis) / 2) * sign;
    head->GetSceneObject()->SetPosition(at);
    head->GetSceneObject()->SetActive(false);
    // The list turns by one: [A, B] becomes [B, A], so the next slide brings A back in.
    auto front = pageRects.front();
    pageRects.erase(pageRects.begin());
    pageRects.push_back(front);
    m_IsSliding = false;
}

// ---- swipe trigger ---------------------------------------------------------------------------

void SlideEventTrigger::Start() {
    m_Rect = GetRectTransform();
    std::vector<EventTriggerListener*> hubs;
    auto* own = GetComponent<EventTriggerListener>();
    if (!own) own = GetSceneObject()->AddComponent<EventTriggerListener>();
    hubs.push_back(own);
    for (const auto& h : dragTriggers)
        if (EventTriggerListener* hub = h.Get()) hubs.push_back(hub);
    // The hubs may sit on other objects and outlive this component, so the listeners check the
    // weak reference before they touch it.
    std::weak_ptr<Engine::Object> self = weak_from_this();
    for (EventTriggerListener* hub : hubs) {
        hub->AddListener(EventTriggerType::BeginDrag,
                         [self, this](Engine::SceneObject*, Engine::PointerEventData& e) {
                             if (Engine::IsAlive(self.lock())) OnBeginDrag(e);
                         });
        hub->AddListener(EventTriggerType::EndDrag,
                         [self, this](Engine::SceneObject*, Engine::PointerEventData& e) {
                             if (Engine::IsAlive(self.lock())) OnEndDrag(e);
                         });
    }
}

// Horizontal movement is tested first and wins. With a width of 500 and a ratio of 0.2 the limit
// is 100, so dx = -120 gives RightToLeft even if dy is larger.
void SlideEventTrigger::OnEndDrag(Engine::PointerEventData& e) {
    Engine::RectTransform* rt = m_Rect.Get();
    if (!rt || !OnSlide) return;
    const float dx = e.position.x - m_StartPosition.x;
    if (std::fabs(dx) >= rt->GetRect().width * slideRatioThreshold) {
        OnSlide(dx > 0 ? SlideDirection::LeftToRight : SlideDirection::RightToLeft);
        return;
    }
    const float dy = e.position.y - m_StartPosition.y;
    if (std::fabs(dy) >= rt->GetRect().height * slideRatioThreshold)
        OnSlide(dy > 0 ? SlideDirection::BottomToTop : SlideDirection::TopToBottom);
}

// ---- select tint -------------------------------------------------------------------------

void ColorInferer::Start() {
    auto* hub = GetComponent<EventTriggerListener>();
    if (!hub) return;
    std::weak_ptr<Engine::Object> self = weak_from_this();
    hub->onSelect().AddListener([self, this](Engine::SceneObject*, Engine::BaseEventData&) {
        if (!Engine::IsAlive(self.lock())) return;
        if (Engine::Graphic* g = target.Get()) g->SetColor(onSelectColor);
    });
    hub->onDeselect().AddListener([self, this](Engine::SceneObject*, Engine::BaseEventData&) {
        if (!Engine::IsAlive(self.lock())) return;
        if (Engine::Graphic* g = target.Get()) g->SetColor(deSelectColor);
    });
}

}  // namespace Qvn
