/*
 * Adds three behaviours on top of the engine's scroll view. QvnScrollRect gates the drag events on
 * scrollable, passes them up the hierarchy when handleDrag is false and can scroll to a world
 * point. FocusScrollRect picks a child after each drag or click and moves the content until that
 * child is centred. QvnPageView works beside a QvnScrollRect on the same object: Start builds a
 * table of normalized page positions, the end of a drag picks a target from it, and Update glides
 * there.
 */
#include "core/Runtime/UI/Component/ScrollRect/QvnScrollRect.hpp"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"

namespace Qvn::UI {

using Engine::PointerEventData;

// ---- scroll rect -------------------------------------------------------------------------

void QvnScrollRect::OnBeginDragBase(PointerEventData& e) {
    if (scrollable) ScrollRect::OnBeginDrag(e);
}
void QvnScrollRect::OnDragBase(PointerEventData& e) {
    if (scrollable) ScrollRect::OnDrag(e);
}
void QvnScrollRect::OnEndDragBase(PointerEventData& e) {
    if (scrollable) ScrollRect::OnEndDrag(e);
}

void QvnScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (scrollable) ScrollRect::OnInitializePotentialDrag(e);
}

void QvnScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!scrollable) return;
    ScrollRect::OnBeginDrag(e);
    // The search starts at the parent, so this object does not receive its own event again.
    if (!handleDrag)
        Engine::ExecuteEvents::ExecuteHierarchy<Engine::IBeginDragHandler>(
            GetSceneObject()->Parent(), e, &Engine::IBeginDragHandler::OnBeginDrag);
    if (onBeginDrag) onBeginDrag(e);
    // Set after the callback here and cleared after it in OnEndDrag, so onBeginDrag still reads
    // IsDragging as false and onEndDrag reads it as true.
    m_IsDragging = true;
}

void QvnScrollRect::OnDrag(PointerEventData& e) {
    if (!scrollable) return;
    ScrollRect::OnDrag(e);
    if (!handleDrag)
        Engine::ExecuteEvents::ExecuteHierarchy<Engine::IDragHandler>(GetSceneObject()->Parent(), e,
                                                                      &Engine::IDragHandler::OnDrag);
    if (onDrag) onDrag(e);
}

void QvnScrollRect::OnEndDrag(PointerEventData& e) {
    if (!scrollable) return;
    ScrollRect::OnEndDrag(e);
    if (!handleDrag)
        Engine::ExecuteEvents::ExecuteHierarchy<Engine::IEndDragHandler>(GetSceneObject()->Parent(), e,
                                                                         &Engine::IEndDragHandler::OnEndDrag);
    if (onEndDrag) onEndDrag(e);
    m_IsDragging = false;
}

void QvnScrollRect::OnDisable() {
    ScrollRect::OnDisable();
    // A view disabled in mid-drag would otherwise still report a drag when it is enabled again.
    m_IsDragging = false;
}

namespace {
// World-space width and height from the corners (top-right minus bottom-left).
Engine::Vector2 WorldSize(const Engine::RectTransform* rt) {
    Engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    return {c[2].x - c[0].x, c[2].y - c[0].y};
}
}  // namespace

void QvnScrollRect::SetHorizontalNormalizedPositionToNodePosition(Engine::Vector3 position, int offset) {
    Engine::RectTransform* view = ViewRect();
    Engine::RectTransform* c = Content();
    if (!view || !c) return;
    const float wv = WorldSize(view).x, wc = WorldSize(c).x;
    if (wc - wv <= 0) return;  // nothing hidden: the position stays
    const float xv = view->GetSceneObject()->Position().x;
    // The point's distance from the viewport's left edge, less the offset, is taken as a share of
    // the hidden width. With a viewport of 400 centred on 0 and content of 1200, a point at x =
    // 200 adds 400 / 800 = 0.5. The edge is found from the object's position, so the viewport's
    // pivot must be at its middle.
    const float v = HorizontalNormalizedPosition() +
                    (position.x - (xv - wv / 2) - static_cast<float>(offset)) / (wc - wv);
    SetHorizontalNormalizedPosition(std::clamp(v, 0.0f, 1.0f));
}

void QvnScrollRect::SetVerticalNormalizedPositionToNodePosition(Engine::Vector3 position, int offset) {
    Engine::RectTransform* view = ViewRect();
    Engine::RectTransform* c = Content();
    if (!view || !c) return;
    const float hv = WorldSize(view).y, hc = WorldSize(c).y;
    if (hc - hv <= 0) return;
    const float yv = view->GetSceneObject()->Position().y;
    // Measured down from the top edge and subtracted, because the vertical position is 1 at the
    // top and falls towards 0.
    const float v =
        VerticalNormalizedPosition() - (hv / 2 + yv - position.y - static_cast<float>(offset)) / (hc - hv);
    SetVerticalNormalizedPosition(std::clamp(v, 0.0f, 1.0f));
}

// ---- focus scroll rect ---------------------------------------------------------------------

void FocusScrollRect::OnEnable() {
    ScrollRect::OnEnable();
    // Vertical only, and without inertia, so no leftover speed carries the content away from the
    // child chosen at the release.
    SetHorizontal(false);
    SetMovementType(MovementType::Clamped);
    SetInertia(false);
}

int FocusScrollRect::FocusIndex() const {
    Engine::RectTransform* c = Content();
    Engine::RectTransform* view = ViewRect();
    if (!c || !view) return 0;
    // Children are taken as stacked from the content's top without gaps, each starting where the
    // previous one ended; spacing or padding in the content would shift the result.
    float top = m_contentBounds.center.y + m_contentBounds.extents.y;
    const float middle = view->AnchoredPosition().y;
    const float h = view->GetRect().height;
    const float viewTop = middle + h / 2, viewBottom = middle - h / 2;
    const auto& children = c->GetSceneObject()->Children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Engine::RectTransform* rt = children[i]->GetRectTransform();
        const float height = rt ? rt->GetRect().height : 0;
        const float bottom = top - height;
        // The first child that overlaps the viewport decides. With the middle at 0 and a height of
        // 300, a child from 230 to 30 is cut by the top edge and lies wholly above the middle, so
        // the next one is chosen; from 180 to -20 it reaches past the middle and is kept. The
        // result can be -1 or one past the last child, which ScrollToIndex ignores.
        if (top > viewBottom && bottom < viewTop) {
            const int index = static_cast<int>(i);
            if (top > viewTop) return bottom > middle ? index + 1 : index;
            return bottom < viewBottom && top > viewBottom && top < middle ? index - 1 : index;
        }
        top = bottom;
    }
    return 0;
}

void FocusScrollRect::ScrollToIndex(int index) {
    Engine::RectTransform* c = Content();
    if (!c || index < 0 || index >= static_cast<int>(c->GetSceneObject()->ChildCount())) return;
    // The bounds must be current, since the shift below is computed from their top edge.
    UpdateBounds();
    const float top = m_contentBounds.center.y + m_contentBounds.extents.y;
    float before = 0;
    const auto& children = c->GetSceneObject()->Children();
    for (int i = 0; i < index; ++i)
        if (const auto* rt = children[static_cast<std::size_t>(i)]->GetRectTransform())
            before += rt->GetRect().height;
    const auto* rt = children[static_cast<std::size_t>(index)]->GetRectTransform();
    const float h = rt ? rt->GetRect().height : 0;
    const Engine::RectTransform* vp = Viewport() ? Viewport() : GetRectTransform();
    const float d = vp->AnchoredPosition().y;
    const Engine::Vector2 p = c->AnchoredPosition();
    // The child's middle now lies at top - before - h / 2, and the content moves by what is
    // missing to d. With top 150, 200 before it, h 200 and d 0, the middle is at -150 and the
    // content rises by 150.
    SetContentAnchoredPosition({p.x, p.y + before + h / 2 + d - top});
    // Called on every valid request, even when the child was already centred.
    if (FocusItemIndexChange) FocusItemIndexChange(index);
}

void FocusScrollRect::OnEndDrag(PointerEventData& e) {
    // The base handling comes first, so the drag is closed before the content is moved to the
    // chosen child.
    QvnScrollRect::OnEndDrag(e);
    ScrollToIndex(FocusIndex());
}

void FocusScrollRect::OnPointerClick(PointerEventData& e) {
    if (e.dragging) return;
    Engine::RectTransform* c = Content();
    if (!c) return;
    // The press position is used as a world point, which needs a canvas whose world units are
    // screen pixels.
    const Engine::Vector3 local =
        c->GetSceneObject()->InverseTransformPoint({e.pressPosition.x, e.pressPosition.y, 0});
    // Distance from the content's top edge, negative inside it. With pivot 0.5 and height 600,
    // local y 50 gives 50 - 300 = -250; among children 200 high the bottoms are -200 and -400, so
    // index 1 is hit. A press below the last child does nothing.
    const float b = local.y - (1 - c->Pivot().y) * c->GetRect().height;
    if (b > 0) return;
    float bottom = 0;
    const auto& children = c->GetSceneObject()->Children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto* rt = children[i]->GetRectTransform();
        bottom -= rt ? rt->GetRect().height : 0;
        if (bottom <= b) {
            ScrollToIndex(static_cast<int>(i));
            return;
        }
    }
}

// ---- page view -----------------------------------------------------------------------------

void QvnPageView::Start() {
    m_rect = GetComponent<QvnScrollRect>();
    Engine::RectTransform* own = GetRectTransform();
    Engine::RectTransform* c = content.Get();
    if (!own || !c) return;
    const Engine::Rect r = own->GetRect();
    const auto n = c->GetSceneObject()->ChildCount();
    c->SetSizeDelta({r.width * static_cast<float>(n), r.height});
    // The hidden width is what a normalized position spans: three pages of 300 hide 600, which
    // places them at 0, 0.5 and 1.
    const float hidden = c->GetRect().width - r.width;
    Engine::SceneObject* toggles = toggleList.Get();
    for (std::size_t i = 0; i < n; ++i) {
        // One page divides by nothing: it sits at 0.
        m_posList.push_back(hidden > 0 ? r.width * static_cast<float>(i) / hidden : 0.0f);
        // Each copy becomes a child of the list, so the count grows with the loop and one toggle
        // per page results. An empty list has nothing to copy and stays empty.
        if (toggles && i >= toggles->ChildCount() && toggles->ChildCount() > 0) {
            auto copy = Engine::Instantiate(*toggles->GetChild(0), toggles);
            // Switched off without notifying, so no toggle listener runs during the setup.
            if (auto* t = copy->GetComponent<Engine::Toggle>()) t->SetIsOnWithoutNotify(false);
        }
    }
}

void QvnPageView::OnBeginDrag(Engine::PointerEventData&) {
    // Holds Update back, so a glide does not pull against the pointer.
    m_isDrag = true;
    if (QvnScrollRect* r = m_rect.Get()) m_startDragHorizontal = r->HorizontalNormalizedPosition();
}

void QvnPageView::OnEndDrag(Engine::PointerEventData&) {
    QvnScrollRect* r = m_rect.Get();
    if (!r || m_posList.empty()) return;
    const float p = r->HorizontalNormalizedPosition();
    // The drag distance is extended by sensitivity. With pages at 0, 0.5 and 1, a drag from 0 to
    // 0.2 aims at 0.4 when sensitivity is 1 and picks page 1; with 0 it falls back to page 0. On a
    // tie the lower page wins.
    const float aim = std::clamp(p + (p - m_startDragHorizontal) * sensitivity, 0.0f, 1.0f);
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_posList.size(); ++i)
        if (std::fabs(m_posList[i] - aim) < std::fabs(m_posList[best] - aim)) best = i;
    SetPageIndex(static_cast<int>(best));
    GetIndex(static_cast<int>(best));
    m_isDrag = false;
    m_startTime = 0;
    m_stopMove = false;
    m_targethorizontal = m_posList[best];
}

void QvnPageView::Update() {
    QvnScrollRect* r = m_rect.Get();
    if (!r || m_isDrag || m_stopMove) return;
    m_startTime += Engine::Time::DeltaTime();
    const float t = m_startTime * smooting;
    const float p = r->HorizontalNormalizedPosition();
    // The blend starts from the current position, not from where the glide began, so the motion
    // slows towards the end. Once t reaches 1 the target is met exactly; with smooting 4 that
    // takes a quarter of a second.
    r->SetHorizontalNormalizedPosition(p + std::min(std::max(t, 0.0f), 1.0f) * (m_targethorizontal - p));
    if (t >= 1) m_stopMove = true;
}

void QvnPageView::pageTo(int index) {
    QvnScrollRect* r = m_rect.Get();
    // The table is empty until Start has filled it, so earlier calls do nothing. A valid index
    // jumps straight to its page without a glide.
    if (!r || index < 0 || index >= static_cast<int>(m_posList.size())) return;
    r->SetHorizontalNormalizedPosition(m_posList[static_cast<std::size_t>(index)]);
    SetPageIndex(index);
    GetIndex(index);
}

void QvnPageView::SetPageIndex(int index) {
    if (index == m_currentPageIndex) return;
    // Stored before the callback, so a listener already reads the new page from CurrentPageIndex.
    // A repeated index does not notify.
    m_currentPageIndex = index;
    if (OnPageChanged) OnPageChanged(index);
}

void QvnPageView::GetIndex(int index) {
    Engine::SceneObject* toggles = toggleList.Get();
    if (!toggles || index < 0) return;
    Engine::SceneObject* child = toggles->GetChild(static_cast<std::size_t>(index));
    if (!child) return;  // a toggle that does not exist: nothing
    // Unlike the setup in Start this notifies the toggle's listeners. No other toggle is switched
    // off here.
    if (auto* t = child->GetComponent<Engine::Toggle>()) t->SetIsOn(true);
}

}  // namespace Qvn::UI
