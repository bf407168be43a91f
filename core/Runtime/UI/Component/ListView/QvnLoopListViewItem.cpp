/*
 * Gives a list item its geometry as seen by the list that owns it: its size along the list, its
 * four edges, its distance from the viewport's start and whether it is in view. The edge methods
 * read the item's anchored position and add or subtract its rect size according to the parent's
 * arrangement, and the offset builds on them plus the container's position. Nothing but the
 * transform handle is cached, so results follow the current layout. Without a parent, an item is
 * treated as part of a top-to-bottom list.
 */
#include "core/Runtime/UI/Component/ListView/QvnLoopListViewItem.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Layout.hpp"

namespace Qvn::UI {

// The parent and the cached transform are not carried over, so a copy looks up its own transform
// instead of moving the source's.
QvnLoopListViewItem::QvnLoopListViewItem(const QvnLoopListViewItem& other)
    : Component(other),
      StartPosOffset(other.StartPosOffset),
      Padding(other.Padding),
      ItemPrefabName(other.ItemPrefabName) {}

Engine::RectTransform* QvnLoopListViewItem::CachedRectTransform() {
    // Looks the transform up again whenever the handle reads as missing; the result can still be
    // null, which callers check.
    if (!m_CachedRectTransform.Get()) m_CachedRectTransform = GetRectTransform();
    return m_CachedRectTransform.Get();
}

// Excludes Padding.
float QvnLoopListViewItem::ItemSize() {
    Engine::RectTransform* rt = CachedRectTransform();
    QvnLoopListView* parent = Parent.Get();
    if (!rt) return 0;
    const bool vertical = parent ? parent->IsVertList() : true;
    return vertical ? rt->GetRect().height : rt->GetRect().width;
}

namespace {
ListItemArrangeType Arrangement(const Engine::Ref<QvnLoopListView>& parent) {
    QvnLoopListView* p = parent.Get();
    return p ? p->ArrangeType() : ListItemArrangeType::TopToBottom;
}
}  // namespace

// The anchored position is the item's leading edge: at y -100 and height 40, top-to-bottom gives
// top -100 and bottom -140. Horizontal arrangements return 0, which is also a valid edge.
float QvnLoopListViewItem::TopY() {
    Engine::RectTransform* rt = CachedRectTransform();
    if (!rt) return 0;
    switch (Arrangement(Parent)) {
        case ListItemArrangeType::TopToBottom:
            return rt->AnchoredPosition3D().y;
        case ListItemArrangeType::BottomToTop:
            return rt->AnchoredPosition3D().y + rt->GetRect().height;
        default:
            return 0;
    }
}

float QvnLoopListViewItem::BottomY() {
    Engine::RectTransform* rt = CachedRectTransform();
    if (!rt) return 0;
    switch (Arrangement(Parent)) {
        case ListItemArrangeType::TopToBottom:
            return rt->AnchoredPosition3D().y - rt->GetRect().height;
        case ListItemArrangeType::BottomToTop:
            return rt->AnchoredPosition3D().y;
        default:
            return 0;
    }
}

float QvnLoopListViewItem::LeftX() {
    Engine::RectTransform* rt = CachedRectTransform();
    if (!rt) return 0;
    switch (Arrangement(Parent)) {
        case ListItemArrangeType::LeftToRight:
            return rt->AnchoredPosition3D().x;
        // Here the position marks the right edge, so the left one lies a width below it.
        case ListItemArrangeType::RightToLeft:
            return rt->AnchoredPosition3D().x - rt->GetRect().width;
        default:
            return 0;
    }
}

float QvnLoopListViewItem::RightX() {
    Engine::RectTransform* rt = CachedRectTransform();
    if (!rt) return 0;
    switch (Arrangement(Parent)) {
        case ListItemArrangeType::LeftToRight:
            return rt->AnchoredPosition3D().x + rt->GetRect().width;
        case ListItemArrangeType::RightToLeft:
            return rt->AnchoredPosition3D().x;
        default:
            return 0;
    }
}

float QvnLoopListViewItem::Offset() {
    QvnLoopListView* parent = Parent.Get();
    Engine::RectTransform* container = parent ? parent->ContainerTrans() : nullptr;
    const Engine::Vector2 c = container ? container->AnchoredPosition() : Engine::Vector2{};
    switch (Arrangement(Parent)) {
        case ListItemArrangeType::LeftToRight:
            return LeftX() + c.x;
        case ListItemArrangeType::TopToBottom:
            // Negated so that the value grows down the list: top -300 with the container at 250
            // gives 50.
            return -TopY() - c.y;
        default:
            D::Error("Not implement");
            return 0;
    }
}

void QvnLoopListViewItem::ForceRebuildLayout() {
    if (Engine::RectTransform* rt = CachedRectTransform())
        Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
}

bool QvnLoopListViewItem::IsInViewPort(float scaleFactor) {
    QvnLoopListView* parent = Parent.Get();
    if (!parent || !parent->IsVertList()) return true;
    Engine::RectTransform* viewport = parent->ViewPortRectTransform();
    Engine::RectTransform* rt = CachedRectTransform();
    if (!viewport || !rt) return true;
    const float itemY = GetSceneObject()->Position().y;
    const float viewY = viewport->GetSceneObject()->Position().y;
    // scaleFactor brings local rect heights into the units of the world positions compared below.
    const float viewH = viewport->GetRect().height * scaleFactor;
    const float itemH = rt->GetRect().height * scaleFactor;
    // With viewY 0, viewH 500 and itemH 100, itemY passes from about -399.9 up to 0.1.
    if (itemY - 0.1f < viewY - viewH + itemH) return false;
    return !(itemY - 0.1f > viewY);
}

}  // namespace Qvn::UI
