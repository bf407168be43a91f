/*
 * Shows a long list through a few pooled items that are recycled and refilled as the container
 * scrolls. InitListView wires up the scroll rect, pools and callback; from then on Update runs
 * UpdateListView, which repeats UpdateForStep until no item has to be dropped or added at either
 * end. New items come from m_OnGetItemByIndex by way of GetNewItemByIndex, and m_ItemList holds
 * the shown ones in list order. A size change goes through SetItemSize, UpdateContentSize and
 * UpdateAllShownItemsPos, in that order. Coordinates are multiplied by Sign() so that one set of
 * comparisons serves all four arrangements.
 */
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Layout.hpp"

namespace Qvn::UI {

using Engine::Vector2;
using Engine::Vector3;

namespace {
// Pivot and anchor component (axis, value) each arrangement sets.
void ArrangementPivot(ListItemArrangeType t, int& axis, float& value) {
    // The pivot lies on the edge where the list begins, so an item's anchored coordinate is the
    // position of its leading edge, with 0 at the container's start.
    switch (t) {
        case ListItemArrangeType::TopToBottom:
            axis = 1, value = 1;
            break;
        case ListItemArrangeType::BottomToTop:
            axis = 1, value = 0;
            break;
        case ListItemArrangeType::LeftToRight:
            axis = 0, value = 0;
            break;
        case ListItemArrangeType::RightToLeft:
            axis = 0, value = 1;
            break;
    }
}

void SetPivotComponent(Engine::RectTransform* rt, int axis, float v) {
    Vector2 p = rt->Pivot();
    p[axis] = v;
    rt->SetPivot(p);
}

// Minimum and maximum get the same value, so the rect is not stretched along this axis; the other
// axis keeps its anchors.
void SetAnchorComponent(Engine::RectTransform* rt, int axis, float v) {
    Vector2 mn = rt->AnchorMin(), mx = rt->AnchorMax();
    mn[axis] = v;
    mx[axis] = v;
    rt->SetAnchorMin(mn);
    rt->SetAnchorMax(mx);
}

// Bound on the steps of one UpdateListView call, so that a list that does not settle ends in an
// error line instead of hanging the frame.
constexpr int kMaxSteps = 9998;
}  // namespace

// Takes over the settings only. Pools, shown items, the scroll listener and the item callback are
// not copied, so a copy needs its own InitListView.
QvnLoopListView::QvnLoopListView(const QvnLoopListView& other)
    : Component(other),
      mItemPrefabDataList(other.mItemPrefabDataList),
      mArrangeType(other.mArrangeType),
      mSupportScrollBar(other.mSupportScrollBar),
      m_ItemCenterIfNotEnough(other.m_ItemCenterIfNotEnough),
      mItemSnapEnable(other.mItemSnapEnable),
      mViewPortSnapPivot(other.mViewPortSnapPivot),
      mItemSnapPivot(other.mItemSnapPivot),
      m_DistanceForRecycle0(other.m_DistanceForRecycle0),
      m_DistanceForNew0(other.m_DistanceForNew0),
      m_DistanceForRecycle1(other.m_DistanceForRecycle1),
      m_DistanceForNew1(other.m_DistanceForNew1),
      m_SmoothDumpRate(other.m_SmoothDumpRate),
      m_SnapFinishThreshold(other.m_SnapFinishThreshold),
      m_SnapVecThreshold(other.m_SnapVecThreshold),
      m_ItemDefaultWithPaddingSize(other.m_ItemDefaultWithPaddingSize) {}

// The listener captures this, so it is taken off a scroll rect that outlives the view.
QvnLoopListView::~QvnLoopListView() {
    if (Engine::ScrollRect* s = m_ScrollRect.Get(); s && m_ValueChangedHandle)
        s->OnValueChanged().RemoveListener(m_ValueChangedHandle);
}

// Turns a coordinate into a distance that grows along the list. Top-to-bottom items run towards
// negative y, so an item at y -300 lies 300 into the list.
float QvnLoopListView::Sign() const {
    return mArrangeType == ListItemArrangeType::TopToBottom ||
                   mArrangeType == ListItemArrangeType::RightToLeft
               ? -1.0f
               : 1.0f;
}

// Shown items are held by references that turn null when an item is destroyed elsewhere. Methods
// that go through Item(i) call this first, because they dereference the result without a check.
void QvnLoopListView::PruneDead() {
    std::erase_if(m_ItemList, [](const Engine::Ref<QvnLoopListViewItem>& r) { return r.Get() == nullptr; });
}

// ---- set-up ------------------------------------------------------------------------------

void QvnLoopListView::InitListView(int itemTotalCount, OnGetItemByIndex onGetItemByIndex,
                                   const LoopListViewInitParam* initParam) {
    QVN_ASSERT_MAIN_THREAD();
    // Without a parameter block the values already set on the component stay in force.
    if (initParam) {
        m_DistanceForRecycle0 = initParam->distanceForRecycle0;
        m_DistanceForNew0 = initParam->distanceForNew0;
        m_DistanceForRecycle1 = initParam->distanceForRecycle1;
        m_DistanceForNew1 = initParam->distanceForNew1;
        m_SmoothDumpRate = initParam->smoothDumpRate;
        m_SnapFinishThreshold = initParam->snapFinishThreshold;
        m_SnapVecThreshold = initParam->snapVecThreshold;
        m_ItemDefaultWithPaddingSize = initParam->itemDefaultWithPaddingSize;
    }
    Engine::ScrollRect* scroll = GetComponent<Engine::ScrollRect>();
    m_ScrollRect = scroll;
    if (!scroll) {
        Engine::Log::Error("ListView Init Failed! ScrollRect component not found!");
        return;
    }
    // A repeated call would otherwise leave two listeners and handle each scroll change twice.
    if (m_ValueChangedHandle) scroll->OnValueChanged().RemoveListener(m_ValueChangedHandle);
    // Locked and tested before this is used, so a signal that arrives after the view has died does
    // nothing.
    std::weak_ptr<Engine::Object> self = weak_from_this();
    m_ValueChangedHandle = scroll->OnValueChanged().AddListener([self, this](Vector2 v) {
        if (Engine::IsAlive(self.lock())) OnScrollValueChanged(v);
    });
    // The recycle distance has to be the larger one. With recycle 100 and new 300, an item created
    // 250 past the edge would be recycled by the next update and then created again. The error is
    // only logged; set-up continues.
    if (m_DistanceForRecycle0 <= m_DistanceForNew0)
        Engine::Log::Error("mDistanceForRecycle0 should be bigger than mDistanceForNew0");
    if (m_DistanceForRecycle1 <= m_DistanceForNew1)
        Engine::Log::Error("mDistanceForRecycle1 should be bigger than mDistanceForNew1");
    ClearSnapData();
    m_ItemPosMgr = std::make_unique<ItemPosMgr>(m_ItemDefaultWithPaddingSize);
    m_ScrollRectTransform = scroll->GetRectTransform();
    m_ContainerTrans = scroll->Content();
    m_ViewPortRectTransform = scroll->Viewport() ? scroll->Viewport() : scroll->GetRectTransform();
    using Vis = Engine::ScrollRect::ScrollbarVisibility;
    if (scroll->HorizontalScrollbarVisibility() == Vis::AutoHideAndExpandViewport &&
        scroll->HorizontalScrollbar())
        Engine::Log::Error(
            "ScrollRect.horizontalScrollbarVisibility cannot be set to AutoHideAndExpandViewport");
    if (scroll->VerticalScrollbarVisibility() == Vis::AutoHideAndExpandViewport &&
        scroll->VerticalScrollbar())
        Engine::Log::Error(
            "ScrollRect.verticalScrollbarVisibility cannot be set to AutoHideAndExpandViewport");
    // Enum values below 2 count as vertical, so the order of ListItemArrangeType matters here.
    m_IsVertList = static_cast<int>(mArrangeType) < 2;
    scroll->SetHorizontal(!m_IsVertList);
    scroll->SetVertical(m_IsVertList);
    SetScrollbarListener();
    int axis = 1;
    float value = 1;
    ArrangementPivot(mArrangeType, axis, value);
    // Has to happen before ResetListView, since the viewport's local corners read there are
    // relative to its pivot.
    if (Engine::RectTransform* vp = m_ViewPortRectTransform.Get()) SetPivotComponent(vp, axis, value);
    if (Engine::RectTransform* c = m_ContainerTrans.Get()) {
        SetAnchorComponent(c, axis, value);
        SetPivotComponent(c, axis, value);
    }
    InitItemPool();
    m_OnGetItemByIndex = std::move(onGetItemByIndex);
    if (m_ListViewInitialized)
        Engine::Log::Error("QvnLoopListView.InitListView method can be called only once.");
    m_ListViewInitialized = true;
    // Caches the viewport corners that the item creation started by SetListItemCount measures
    // against, so the two calls cannot be swapped.
    ResetListView(true);
    SetListItemCount(itemTotalCount, true);
}

void QvnLoopListView::InitItemPool() {
    for (auto& pool : m_ItemPoolList) pool->DestroyAllItem();
    // The dictionary holds plain pointers into the pools owned by m_ItemPoolList, so both are
    // emptied together.
    m_ItemPoolDict.clear();
    m_ItemPoolList.clear();
    int axis = 1;
    float value = 1;
    ArrangementPivot(mArrangeType, axis, value);
    for (const ItemPrefabConfData& data : mItemPrefabDataList) {
        Engine::SceneObject* prefab = data.mItemPrefab.Get();
        if (!prefab) {
            Engine::Log::Error("A item prefab is null ");
            continue;
        }
        const std::string& name = prefab->Name();
        // Pools are looked up by prefab name, so of two prefabs with the same name only the first
        // gets a pool.
        if (m_ItemPoolDict.count(name)) {
            Engine::Log::Error("A item prefab with name " + name + " has existed!");
            continue;
        }
        Engine::RectTransform* rt = prefab->GetRectTransform();
        if (!rt) {
            Engine::Log::Error("RectTransform component is not found in the prefab " + name);
            continue;
        }
        // Set on the prefab itself, so that instances made from it start with the anchor and pivot
        // the placement arithmetic expects.
        SetAnchorComponent(rt, axis, value);
        SetPivotComponent(rt, axis, value);
        if (!prefab->GetComponent<QvnLoopListViewItem>()) prefab->AddComponent<QvnLoopListViewItem>();
        auto pool = std::make_unique<ItemPool>();
        pool->Init(prefab, data.mPadding, data.mStartPosOffset, data.mInitCreateCount,
                   m_ContainerTrans.Get());
        // Stays valid when m_ItemPoolList grows, because the vector moves the owning pointer and
        // not the pool.
        m_ItemPoolDict[name] = pool.get();
        m_ItemPoolList.push_back(std::move(pool));
    }
}

void QvnLoopListView::SetScrollbarListener() {
    m_ScrollBarClickEventListener = nullptr;
    Engine::ScrollRect* scroll = m_ScrollRect.Get();
    // Depends on m_IsVertList and m_ScrollRect, which InitListView sets beforehand; m_ScrollRect
    // must not be null here.
    Engine::Scrollbar* bar = m_IsVertList ? scroll->VerticalScrollbar() : scroll->HorizontalScrollbar();
    if (!bar) return;
    Engine::SceneObject* o = bar->GetSceneObject();
    auto* hub = o->GetComponent<EventTriggerListener>();
    if (!hub) hub = o->AddComponent<EventTriggerListener>();
    m_ScrollBarClickEventListener = hub;
    std::weak_ptr<Engine::Object> self = weak_from_this();
    // The names are crossed: a press asks for a re-check, a release clears.
    hub->AddListener(EventTriggerType::Down, [self, this](Engine::SceneObject*, Engine::PointerEventData&) {
        if (Engine::IsAlive(self.lock())) OnPointerUpInScrollBar();
    });
    hub->AddListener(EventTriggerType::Up, [self, this](Engine::SceneObject*, Engine::PointerEventData&) {
        if (Engine::IsAlive(self.lock())) OnPointerDownInScrollBar();
    });
}

void QvnLoopListView::OnPointerUpInScrollBar() { ForceSnapUpdateCheck(); }
void QvnLoopListView::OnPointerDownInScrollBar() { ClearSnapData(); }

void QvnLoopListView::ResetListView(bool resetPos) {
    Engine::RectTransform* vp = m_ViewPortRectTransform.Get();
    if (!m_ScrollRect.Get() || !vp) return;
    // ViewportEdges works from this stored copy, so this method has to run again after the
    // viewport's rectangle changes.
    vp->GetLocalCorners(m_ViewPortRectLocalCorners);
    if (resetPos)
        if (Engine::RectTransform* c = m_ContainerTrans.Get()) c->SetAnchoredPosition3D({0, 0, 0});
    ForceSnapUpdateCheck();
}

// ---- items -------------------------------------------------------------------------------

QvnLoopListViewItem* QvnLoopListView::NewListViewItem(const std::string& itemPrefabName) {
    // An unknown prefab name gives null without an error line, as does a pool that returns no
    // item.
    auto it = m_ItemPoolDict.find(itemPrefabName);
    if (it == m_ItemPoolDict.end()) return nullptr;
    QvnLoopListViewItem* item = it->second->GetItem();
    if (!item) return nullptr;
    Engine::SceneObject* o = item->GetSceneObject();
    if (Engine::RectTransform* c = m_ContainerTrans.Get())
        if (o->Parent() != c->GetSceneObject()) o->SetParent(c->GetSceneObject(), false);
    // A reused item can still carry the scale, rotation or position of its last use, for example
    // from a LoopItemShrink, so all three are reset.
    o->SetLocalScale({1, 1, 1});
    if (auto* rt = item->CachedRectTransform()) rt->SetAnchoredPosition3D({0, 0, 0});
    o->SetLocalEulerAngles({0, 0, 0});
    item->Parent = this;
    return item;
}

QvnLoopListViewItem* QvnLoopListView::GetNewItemByIndex(int index) {
    // With scrollbar support the list begins at index 0. Without it a negative index is passed on,
    // and the callback ends the list by returning null. A negative total count likewise sets no
    // upper limit.
    if (mSupportScrollBar && index < 0) return nullptr;
    if (m_ItemTotalCount > 0 && index >= m_ItemTotalCount) return nullptr;
    if (!m_OnGetItemByIndex) return nullptr;
    QvnLoopListViewItem* item = m_OnGetItemByIndex(this, index);
    if (!item || !Engine::IsAlive(item)) return nullptr;
    // One object in two slots would be placed twice, the second position overwriting the first,
    // and later recycled twice, so a repeated item is refused.
    for (const auto& shown : m_ItemList)
        if (shown.Get() == item) {
            Engine::Log::Error("QvnLoopListView: the item returned for index " + std::to_string(index) +
                               " is already shown");
            return nullptr;
        }
    item->ItemIndex = index;
    // Marks the item with the current update pass; UpdateForStep does not recycle an item that
    // carries the mark of its own pass.
    item->ItemCreatedCheckFrameCount = m_ListUpdateCheckFrameCount;
    return item;
}

// Hands the item to the pool of its prefab but leaves m_ItemList alone; the caller has to remove
// or replace the entry. An item whose prefab name is empty or has no pool is left as it is.
void QvnLoopListView::RecycleItemTmp(QvnLoopListViewItem* item) {
    if (!item || item->ItemPrefabName.empty()) return;
    auto it = m_ItemPoolDict.find(item->ItemPrefabName);
    if (it == m_ItemPoolDict.end()) return;
    it->second->RecycleItem(item);
}

void QvnLoopListView::RecycleAllItem() {
    for (auto& r : m_ItemList) RecycleItemTmp(r.Get());
    m_ItemList.clear();
}

void QvnLoopListView::ClearAllTmpRecycledItem() {
    for (auto& pool : m_ItemPoolList) pool->ClearTmpRecycledItem();
}

void QvnLoopListView::SetItemSize(int itemIndex, float itemSize, float padding) {
    if (!mSupportScrollBar || !m_ItemPosMgr) return;
    // The index stores size and padding as one value: an item of 80 with padding 10 takes up 90.
    m_ItemPosMgr->SetItemSize(itemIndex, itemSize + padding);
    // Remembers the padding of the highest index sized so far, which GetContentPanelSize takes off
    // again because nothing follows the last item.
    if (itemIndex >= m_LastItemIndex) {
        m_LastItemIndex = itemIndex;
        m_LastItemPadding = padding;
    }
}

float QvnLoopListView::AxisCoordinate(QvnLoopListViewItem* item) const {
    Engine::RectTransform* rt = item->CachedRectTransform();
    return rt ? rt->AnchoredPosition3D()[Axis()] : 0;
}

// Along the list the item goes to the given coordinate; across it, to its own StartPosOffset.
void QvnLoopListView::PlaceItem(QvnLoopListViewItem* item, float axisCoordinate) {
    Engine::RectTransform* rt = item->CachedRectTransform();
    if (!rt) return;
    if (m_IsVertList)
        rt->SetAnchoredPosition3D({item->StartPosOffset, axisCoordinate, 0});
    else
        rt->SetAnchoredPosition3D({axisCoordinate, item->StartPosOffset, 0});
}

void QvnLoopListView::SetAxisCoordinate(QvnLoopListViewItem* item, float c) { PlaceItem(item, c); }

// Going through world corners makes the result independent of pivot and parent. For a
// top-to-bottom list, an item between y -100 and -180 in the viewport gives start 100 and end 180.
// Expects the item's rect and the viewport to exist.
void QvnLoopListView::EdgesInViewport(QvnLoopListViewItem* item, float& start, float& end) {
    Engine::RectTransform* rt = item->CachedRectTransform();
    Engine::RectTransform* vp = m_ViewPortRectTransform.Get();
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    const float s = Sign();
    start = std::numeric_limits<float>::max();
    end = std::numeric_limits<float>::lowest();
    for (const Vector3& c : corners) {
        const float along = s * vp->GetSceneObject()->InverseTransformPoint(c)[Axis()];
        start = std::min(start, along);
        end = std::max(end, along);
    }
}

// Two opposite corners are enough. A top-to-bottom viewport 600 high with its pivot at the top has
// y from -600 to 0, which gives start 0 and end 600.
void QvnLoopListView::ViewportEdges(float& start, float& end) const {
    const float s = Sign();
    const float a = s * m_ViewPortRectLocalCorners[0][Axis()];
    const float b = s * m_ViewPortRectLocalCorners[2][Axis()];
    start = std::min(a, b);
    end = std::max(a, b);
}

// ---- sizes -------------------------------------------------------------------------------

float QvnLoopListView::GetContentPanelSize() {
    // With scrollbar support the size covers the whole list, with the default size standing in for
    // items not measured yet. Five entries of 90 with a last padding of 10 give 440.
    if (mSupportScrollBar) {
        if (!m_ItemPosMgr || m_ItemPosMgr->totalSize <= 0) return 0;
        return std::max(0.0f, m_ItemPosMgr->totalSize - m_LastItemPadding);
    }
    PruneDead();
    const std::size_t n = m_ItemList.size();
    if (n == 0) return 0;
    if (n == 1) return Item(0)->ItemSize();
    float size = 0;
    // Without it only the shown items count, and the last one without its padding: three items of
    // 80 with padding 10 give 90 + 90 + 80 = 260.
    for (std::size_t i = 0; i + 1 < n; ++i) size += Item(i)->ItemSizeWithPadding();
    return size + Item(n - 1)->ItemSize();
}

void QvnLoopListView::UpdateContentSize() {
    Engine::RectTransform* c = m_ContainerTrans.Get();
    if (!c) return;
    const float size = GetContentPanelSize();
    const float current = m_IsVertList ? c->GetRect().height : c->GetRect().width;
    if (current != size)
        c->SetSizeWithCurrentAnchors(
            m_IsVertList ? Engine::RectTransform::Axis::Vertical : Engine::RectTransform::Axis::Horizontal,
            size);
}

void QvnLoopListView::CheckIfNeedUpdataItemPos() {
    PruneDead();
    if (m_ItemList.empty()) return;
    const float s = Sign();
    const float size = GetContentPanelSize();
    QvnLoopListViewItem* first = Item(0);
    QvnLoopListViewItem* last = Item(m_ItemList.size() - 1);
    // Leading edges along the list, from the container's top, bottom, left or right.
    const float firstStart = s * AxisCoordinate(first);
    const float lastEnd = s * AxisCoordinate(last) + last->ItemSize();
    // Items are laid out again when the first lies before the container's start, when the lowest
    // known index is not exactly at 0, when the last runs past the content, or when the highest
    // known index does not end exactly with it.
    if (firstStart < 0 || (first->ItemIndex == m_CurReadyMinItemIndex && firstStart != 0) || lastEnd > size ||
        (last->ItemIndex == m_CurReadyMaxItemIndex && lastEnd != size))
        UpdateAllShownItemsPos();
}

void QvnLoopListView::UpdateAllShownItemsPos() {
    PruneDead();
    if (m_ItemList.empty()) return;
    Engine::RectTransform* container = m_ContainerTrans.Get();
    Engine::SceneObject* co = container->GetSceneObject();
    // A layout group on the container decides the positions itself, so only the sibling order is
    // brought in line with m_ItemList.
    if (co->GetComponent<Engine::HorizontalLayoutGroup>() ||
        co->GetComponent<Engine::VerticalLayoutGroup>()) {
        for (auto& r : m_ItemList) r->GetSceneObject()->SetAsLastSibling();
        container->SetAnchoredPosition({0, 0});
        return;
    }
    const float dt = Engine::Time::DeltaTime();
    // Speed is measured before the container is shifted below, so that the shift does not count as
    // scrolling.
    const Vector3 now = container->AnchoredPosition3D();
    // A paused frame measures no speed.
    m_AdjustedVec =
        dt > 0 ? Vector2{(now.x - m_LastFrameContainerPos.x) / dt, (now.y - m_LastFrameContainerPos.y) / dt}
               : Vector2{};
    const float s = Sign();
    // With scrollbar support the first item belongs at its place in the whole list; without it the
    // container begins at the first shown item.
    const float start = mSupportScrollBar ? s * m_ItemPosMgr->GetItemPos(Item(0)->ItemIndex) : 0;
    const float old = AxisCoordinate(Item(0));
    float pos = start;
    for (auto& r : m_ItemList) {
        QvnLoopListViewItem* item = r.Get();
        PlaceItem(item, pos);
        pos += s * (item->CachedRectTransform()->GetRect().Size()[Axis()] + item->Padding);
    }
    // The container moves against the items, so nothing jumps on screen. A top-to-bottom item of
    // 80 with padding 10 added in front sits at y 90; it moves down to 0 while the container moves
    // up by 90.
    if (start - old != 0) {
        Vector2 p = container->AnchoredPosition();
        p[Axis()] -= start - old;
        container->SetAnchoredPosition(p);
    }
    // The container may have moved under a running drag, so the drag is begun again from the
    // stored event. The measured speed is set now and checked once more in the next Update.
    if (m_IsDragging && m_PointerEventData) {
        Engine::ScrollRect* scroll = m_ScrollRect.Get();
        scroll->OnBeginDrag(*m_PointerEventData);
        scroll->Rebuild(Engine::CanvasUpdate::PostLayout);
        scroll->SetVelocity(m_AdjustedVec);
        m_NeedAdjustVec = true;
    }
}

// ---- counts and jumps --------------------------------------------------------------------

void QvnLoopListView::SetListItemCount(int itemCount, bool resetPos) {
    // An unchanged count does nothing, even with resetPos; changed data of the same length needs
    // one of the refresh methods.
    if (itemCount == m_ItemTotalCount) return;
    ClearSnapData();
    m_ItemTotalCount = itemCount;
    // A negative count means a list without a known end, which has no total size to scroll over.
    // The support stays off for later counts too.
    if (m_ItemTotalCount < 0) mSupportScrollBar = false;
    if (m_ItemPosMgr) m_ItemPosMgr->SetItemMaxCount(mSupportScrollBar ? m_ItemTotalCount : 0);
    PruneDead();
    // Handled apart because no item can be fetched: the known index range goes back to 0 and
    // everything shown is recycled.
    if (m_ItemTotalCount == 0) {
        m_NeedCheckNextMaxItem = m_NeedCheckNextMinItem = false;
        m_CurReadyMaxItemIndex = m_CurReadyMinItemIndex = 0;
        RecycleAllItem();
        ClearAllTmpRecycledItem();
        UpdateContentSize();
        return;
    }
    if (m_CurReadyMaxItemIndex >= m_ItemTotalCount) m_CurReadyMaxItemIndex = m_ItemTotalCount - 1;
    m_LeftSnapUpdateExtraCount = 1;
    // The callback may now have items at indices it refused before, so both ends are asked again.
    m_NeedCheckNextMaxItem = m_NeedCheckNextMinItem = true;
    if (!resetPos && !m_ItemList.empty()) {
        const int last = Item(m_ItemList.size() - 1)->ItemIndex;
        // With items 8 to 14 shown and a new count of 12, index 14 no longer exists and the list
        // jumps to index 11. If the last shown index still exists, the scroll position is kept.
        if (last > m_ItemTotalCount - 1) {
            MovePanelToItemIndex(m_ItemTotalCount - 1, 0);
        } else {
            UpdateContentSize();
            UpdateAllShownItemsPos();
        }
        return;
    }
    MovePanelToItemIndex(0, 0);
}

void QvnLoopListView::MovePanelToItemIndex(int itemIndex, float offset) {
    Engine::ScrollRect* scroll = m_ScrollRect.Get();
    Engine::RectTransform* container = m_ContainerTrans.Get();
    if (!scroll || !container) return;
    scroll->StopMovement();
    ClearSnapData();
    // Movement and snapping have already been stopped at this point, even though no jump follows.
    if (itemIndex < 0 || m_ItemTotalCount == 0) return;
    const float viewSize = ViewPortSize();
    // The offset is the gap between the viewport's start and the item, and cannot exceed one
    // viewport.
    offset = std::clamp(offset, 0.0f, viewSize);
    if (m_ItemTotalCount >= 1 && itemIndex >= m_ItemTotalCount) itemIndex = m_ItemTotalCount - 1;
    const Vector2 c = container->AnchoredPosition();
    float pos = 0;
    // Finds the container coordinate that appears at the offset from the viewport's start. Top to
    // bottom with the container at y 500 and offset 20 gives -520; bottom to top with y -500 gives
    // 520. Clamping at 0 ignores a container pulled past its start.
    switch (mArrangeType) {
        case ListItemArrangeType::TopToBottom:
            pos = -std::max(c.y, 0.0f) - offset;
            break;
        case ListItemArrangeType::BottomToTop:
            pos = offset - std::min(c.y, 0.0f);
            break;
        case ListItemArrangeType::LeftToRight:
            pos = offset - std::min(c.x, 0.0f);
            break;
        case ListItemArrangeType::RightToLeft:
            pos = -std::max(c.x, 0.0f) - offset;
            break;
    }
    RecycleAllItem();
    if (QvnLoopListViewItem* item = GetNewItemByIndex(itemIndex)) {
        PlaceItem(item, pos);
        SetItemSize(itemIndex, item->ItemSize(), item->Padding);
        m_ItemList.emplace_back(item);
        UpdateContentSize();
        // Fills about one viewport on both sides of the item. The recycle distances are 100
        // larger, which keeps them above the distances for new items.
        UpdateListView(viewSize + 100, viewSize + 100, viewSize, viewSize);
        // The target may lie too close to an end of the list to sit at the offset, so gaps are
        // closed after the neighbours exist.
        AdjustPanelPos();
    }
    ClearAllTmpRecycledItem();
}

// Needs at least one shown item. The first item is put at 0 beforehand so that
// UpdateAllShownItemsPos finds no difference for an item that starts at 0 and leaves the container
// there.
void QvnLoopListView::PinToStart() {
    Engine::RectTransform* container = m_ContainerTrans.Get();
    Vector2 p = container->AnchoredPosition();
    p[Axis()] = 0;
    container->SetAnchoredPosition(p);
    PlaceItem(Item(0), 0);
    UpdateAllShownItemsPos();
}

void QvnLoopListView::AdjustPanelPos() {
    PruneDead();
    if (m_ItemList.empty()) return;
    UpdateAllShownItemsPos();
    const float viewSize = ViewPortSize();
    const float contentSize = GetContentPanelSize();
    // Undoes an earlier centring first, since the content may have outgrown the viewport by now.
    if (mArrangeType == ListItemArrangeType::LeftToRight && m_ItemCenterIfNotEnough) {
        if (Engine::RectTransform* vp = m_ViewPortRectTransform.Get()) vp->SetAnchoredPosition3D({0, 0, 0});
    }
    if (contentSize <= viewSize) {
        PinToStart();
        // A viewport of 600 with content of 400 is moved by 100.
        if (mArrangeType == ListItemArrangeType::LeftToRight && m_ItemCenterIfNotEnough)
            if (Engine::RectTransform* vp = m_ViewPortRectTransform.Get())
                vp->SetAnchoredPosition({(viewSize - contentSize) / 2, vp->AnchoredPosition().y});
        return;
    }
    float vpStart = 0, vpEnd = 0, firstStart = 0, firstEnd = 0, lastStart = 0, lastEnd = 0;
    ViewportEdges(vpStart, vpEnd);
    EdgesInViewport(Item(0), firstStart, firstEnd);
    // A gap before the first item means the list was pulled past its start.
    if (firstStart > vpStart) {
        PinToStart();
        return;
    }
    EdgesInViewport(Item(m_ItemList.size() - 1), lastStart, lastEnd);
    const float d = vpEnd - lastEnd;
    if (d > 0) {
        // Moving the first item by d makes UpdateAllShownItemsPos find that difference, put the
        // item back and move the container by d instead, so the last item ends at the viewport's
        // end.
        PlaceItem(Item(0), AxisCoordinate(Item(0)) + Sign() * d);
        UpdateAllShownItemsPos();
    }
}

// ---- the update routine ------------------------------------------------------------------

bool QvnLoopListView::UpdateListView(float distanceForRecycle0, float distanceForRecycle1,
                                     float distanceForNew0, float distanceForNew1) {
    // A new pass number. Items created from here on carry it and stay until the next pass, so one
    // call cannot create and recycle the same item in turn.
    ++m_ListUpdateCheckFrameCount;
    for (int step = 1; step <= kMaxSteps; ++step) {
        if (!UpdateForStep(distanceForRecycle0, distanceForRecycle1, distanceForNew0, distanceForNew1))
            return true;
    }
    const std::string name = m_IsVertList
                                 ? "UpdateListView Vertical while loop {0} times! something is wrong!"
                                 : "UpdateListView  Horizontal while loop {0} times! something is wrong!";
    Engine::Log::Error(Engine::Format(name, 9999));
    return false;
}

// Makes at most one change, dropping or adding a single item, and returns true to be called again;
// false means the list is settled or cannot go on. Distances with 0 apply before the viewport's
// start, those with 1 after its end.
bool QvnLoopListView::UpdateForStep(float distanceForRecycle0, float distanceForRecycle1,
                                    float distanceForNew0, float distanceForNew1) {
    PruneDead();
    if (m_ItemTotalCount == 0) {
        if (!m_ItemList.empty()) RecycleAllItem();
        return false;
    }
    Engine::RectTransform* container = m_ContainerTrans.Get();
    if (!container || !m_ViewPortRectTransform.Get()) return false;
    const float s = Sign();
    if (m_ItemList.empty()) {
        // Starts again from the scroll position. Top to bottom with the container at y 1234 and
        // scrollbar support, uniform sizes of 10 give index 123, placed at y -1230. Without the
        // support index 0 goes to the scroll position itself.
        const float p = std::max(0.0f, -s * container->AnchoredPosition()[Axis()]);
        int index = 0;
        float pos = p;
        if (mSupportScrollBar) m_ItemPosMgr->GetItemIndexAndPosAtGivenPos(p, index, pos);
        QvnLoopListViewItem* item = GetNewItemByIndex(index);
        if (!item) return false;
        SetItemSize(index, item->ItemSize(), item->Padding);
        m_ItemList.emplace_back(item);
        PlaceItem(item, s * pos);
        UpdateContentSize();
        return true;
    }
    float vpStart = 0, vpEnd = 0;
    ViewportEdges(vpStart, vpEnd);
    QvnLoopListViewItem* first = Item(0);
    float firstStart = 0, firstEnd = 0;
    EdgesInViewport(first, firstStart, firstEnd);
    // With a recycle distance of 300 and the viewport starting at 0, an item that ends at -350 is
    // 350 away and goes; one that ends at -250 stays.
    if (first->ItemCreatedCheckFrameCount != m_ListUpdateCheckFrameCount &&
        vpStart - firstEnd > distanceForRecycle0) {
        m_ItemList.erase(m_ItemList.begin());
        RecycleItemTmp(first);
        // Here the content is the sum of the shown items, so it shrinks with each one dropped.
        // With scrollbar support the stored sizes remain and nothing has to move.
        if (!mSupportScrollBar) {
            UpdateContentSize();
            CheckIfNeedUpdataItemPos();
        }
        return true;
    }
    QvnLoopListViewItem* last = Item(m_ItemList.size() - 1);
    float lastStart = 0, lastEnd = 0;
    EdgesInViewport(last, lastStart, lastEnd);
    if (last->ItemCreatedCheckFrameCount != m_ListUpdateCheckFrameCount &&
        lastStart - vpEnd > distanceForRecycle1) {
        m_ItemList.pop_back();
        RecycleItemTmp(last);
        if (!mSupportScrollBar) {
            UpdateContentSize();
            CheckIfNeedUpdataItemPos();
        }
        return true;
    }
    // The last item's end is compared, so a new one is fetched as soon as less than
    // distanceForNew1 is covered beyond the viewport.
    if (lastEnd - vpEnd < distanceForNew1) {
        const int k = last->ItemIndex;
        if (k > m_CurReadyMaxItemIndex) {
            m_CurReadyMaxItemIndex = k;
            m_NeedCheckNextMaxItem = true;
        }
        // Indices up to m_CurReadyMaxItemIndex have been shown before and are fetched again
        // freely; beyond it the callback is asked only while the flag is set.
        if (k + 1 <= m_CurReadyMaxItemIndex || m_NeedCheckNextMaxItem) {
            if (QvnLoopListViewItem* item = GetNewItemByIndex(k + 1)) {
                SetItemSize(k + 1, item->ItemSize(), item->Padding);
                m_ItemList.emplace_back(item);
                // Follows the last item by that item's size and padding; the new item's own
                // padding comes after it.
                PlaceItem(item,
                          AxisCoordinate(last) +
                              s * (last->CachedRectTransform()->GetRect().Size()[Axis()] + last->Padding));
                UpdateContentSize();
                CheckIfNeedUpdataItemPos();
                if (k + 1 > m_CurReadyMaxItemIndex) m_CurReadyMaxItemIndex = k + 1;
                return true;
            }
            // Spares the callback a request for the same absent index in later passes.
            // SetListItemCount sets the flag again.
            m_NeedCheckNextMaxItem = false;
            if (mArrangeType != ListItemArrangeType::BottomToTop) m_CurReadyMaxItemIndex = k;
            CheckIfNeedUpdataItemPos();
        }
    }
    // The item callback may have destroyed shown items, so the list is pruned and the first item
    // read anew.
    PruneDead();
    if (m_ItemList.empty()) return false;
    first = Item(0);
    EdgesInViewport(first, firstStart, firstEnd);
    // The same at the start: a first item beginning 150 before the viewport with a distance of 200
    // asks for the index before it.
    if (vpStart - firstStart < distanceForNew0) {
        const int k = first->ItemIndex;
        if (k < m_CurReadyMinItemIndex) {
            m_CurReadyMinItemIndex = k;
            m_NeedCheckNextMinItem = true;
        }
        if (k - 1 < m_CurReadyMinItemIndex && !m_NeedCheckNextMinItem) return false;
        if (QvnLoopListViewItem* item = GetNewItemByIndex(k - 1)) {
            SetItemSize(k - 1, item->ItemSize(), item->Padding);
            m_ItemList.insert(m_ItemList.begin(), Engine::Ref<QvnLoopListViewItem>(item));
            // Padding lies after an item, so the distance back from the old first item uses the
            // new item's own size and padding.
            PlaceItem(item, AxisCoordinate(first) -
                                s * (item->CachedRectTransform()->GetRect().Size()[Axis()] + item->Padding));
            UpdateContentSize();
            CheckIfNeedUpdataItemPos();
            if (k - 1 < m_CurReadyMinItemIndex) m_CurReadyMinItemIndex = k - 1;
            return true;
        }
        m_NeedCheckNextMinItem = false;
        if (mArrangeType != ListItemArrangeType::BottomToTop) m_CurReadyMinItemIndex = k;
    }
    return false;
}

// ---- refreshes ---------------------------------------------------------------------------

void QvnLoopListView::RefreshAllShownItem() {
    PruneDead();
    if (!m_ItemList.empty()) RefreshAllShownItemWithFirstIndex(Item(0)->ItemIndex);
}

// Fetches as many items as were shown, beginning at the given index, and stops at the first one
// refused: four shown from index 5 with a count of 7 leave 5 and 6.
void QvnLoopListView::RefreshAllShownItemWithFirstIndex(int firstItemIndex) {
    PruneDead();
    if (m_ItemList.empty()) return;
    const Vector3 pos = Item(0)->CachedRectTransform()->AnchoredPosition3D();
    const std::size_t n = m_ItemList.size();
    RecycleAllItem();
    for (std::size_t i = 0; i < n; ++i) {
        const int index = firstItemIndex + static_cast<int>(i);
        QvnLoopListViewItem* item = GetNewItemByIndex(index);
        if (!item) break;
        // All items get the old first coordinate for now. UpdateAllShownItemsPos spreads them out
        // and compares the first one with its proper start to correct the container.
        PlaceItem(item, pos[Axis()]);
        SetItemSize(index, item->ItemSize(), item->Padding);
        m_ItemList.emplace_back(item);
    }
    UpdateContentSize();
    UpdateAllShownItemsPos();
    ClearAllTmpRecycledItem();
}

// Fetches a single item at the given place and lets UpdateListView fill up around it, so the
// number shown may change, unlike in RefreshAllShownItemWithFirstIndex.
void QvnLoopListView::RefreshAllShownItemWithFirstIndexAndPos(int firstItemIndex, Vector3 pos) {
    RecycleAllItem();
    QvnLoopListViewItem* item = GetNewItemByIndex(firstItemIndex);
    // The list is left empty; UpdateForStep begins it again from the scroll position in the next
    // Update.
    if (!item) return;
    PlaceItem(item, pos[Axis()]);
    SetItemSize(firstItemIndex, item->ItemSize(), item->Padding);
    m_ItemList.emplace_back(item);
    UpdateContentSize();
    UpdateAllShownItemsPos();
    UpdateListView(m_DistanceForRecycle0, m_DistanceForRecycle1, m_DistanceForNew0, m_DistanceForNew1);
    ClearAllTmpRecycledItem();
}

void QvnLoopListView::RefreshItemByItemIndex(int itemIndex) {
    PruneDead();
    if (m_ItemList.empty()) return;
    const int firstIndex = Item(0)->ItemIndex;
    const int lastIndex = Item(m_ItemList.size() - 1)->ItemIndex;
    if (itemIndex < firstIndex || itemIndex > lastIndex) return;
    // Shown indices are taken to be consecutive, so the slot is the distance from the first one.
    const std::size_t i = static_cast<std::size_t>(itemIndex - firstIndex);
    QvnLoopListViewItem* old = Item(i);
    const Vector3 pos = old->CachedRectTransform()->AnchoredPosition3D();
    RecycleItemTmp(old);
    // The old item is recycled and its slot emptied before the callback runs; if the same object
    // comes back, GetNewItemByIndex would otherwise refuse it as already shown.
    m_ItemList[i] = nullptr;
    QvnLoopListViewItem* item = GetNewItemByIndex(itemIndex);
    // With the item refused, the empty slot is removed and the remaining number of items is
    // fetched anew from the same first index.
    if (!item) {
        PruneDead();
        RefreshAllShownItemWithFirstIndex(firstIndex);
        return;
    }
    m_ItemList[i] = item;
    PlaceItem(item, pos[Axis()]);
    // Finds the item through the list, so the slot has to be filled by now; measures it and moves
    // those behind it.
    OnItemSizeChanged(itemIndex);
    ClearAllTmpRecycledItem();
}

void QvnLoopListView::RefreshItemPos() {
    PruneDead();
    if (m_ItemList.empty()) return;
    const float c = AxisCoordinate(Item(0));
    // Sizes are read again without asking the callback. The shared coordinate is provisional, as
    // UpdateAllShownItemsPos places each item afterwards.
    for (auto& r : m_ItemList) {
        QvnLoopListViewItem* item = r.Get();
        PlaceItem(item, c);
        if (mSupportScrollBar) SetItemSize(item->ItemIndex, item->ItemSize(), item->Padding);
    }
    UpdateContentSize();
    UpdateAllShownItemsPos();
}

void QvnLoopListView::OnItemSizeChanged(int itemIndex) {
    QvnLoopListViewItem* item = GetShownItemByItemIndex(itemIndex);
    // An item that is not shown needs no work here, since it is measured when it is next created.
    if (!item) return;
    // The layout is rebuilt before ItemSize is read, so that the size reflects the item's present
    // content.
    item->ForceRebuildLayout();
    SetItemSize(itemIndex, item->ItemSize(), item->Padding);
    UpdateContentSize();
    UpdateAllShownItemsPos();
}

void QvnLoopListView::RefreshAllItemData(const std::function<void(QvnLoopListViewItem*)>& action) {
    PruneDead();
    if (!action) return;
    // Runs over a copy of the list, so an action that changes m_ItemList does not break the
    // iteration.
    for (auto& item : GetShownItem()) action(item);
}

void QvnLoopListView::OnItemPrefabChanged(const std::string& prefabName) {
    const ItemPrefabConfData* data = GetItemPrefabConfData(prefabName);
    auto it = m_ItemPoolDict.find(prefabName);
    if (!data || it == m_ItemPoolDict.end()) return;
    PruneDead();
    // Taken before the items are recycled, as the list is rebuilt from this index and position at
    // the end.
    int firstIndex = -1;
    Vector3 pos{};
    if (!m_ItemList.empty()) {
        firstIndex = Item(0)->ItemIndex;
        pos = Item(0)->CachedRectTransform()->AnchoredPosition3D();
    }
    // Items of all prefabs go back, not just those of the changed one, because the whole shown
    // range is built again.
    RecycleAllItem();
    ClearAllTmpRecycledItem();
    ItemPool* pool = it->second;
    // The old instances go before Init fills the pool from the changed prefab.
    pool->DestroyAllItem();
    if (Engine::SceneObject* prefab = data->mItemPrefab.Get()) {
        if (!prefab->GetComponent<QvnLoopListViewItem>()) prefab->AddComponent<QvnLoopListViewItem>();
        pool->Init(prefab, data->mPadding, data->mStartPosOffset, data->mInitCreateCount,
                   m_ContainerTrans.Get());
    }
    if (firstIndex >= 0) RefreshAllShownItemWithFirstIndexAndPos(firstIndex, pos);
}

// ---- queries -----------------------------------------------------------------------------

QvnLoopListViewItem* QvnLoopListView::GetShownItemByItemIndex(int itemIndex) {
    PruneDead();
    if (m_ItemList.empty()) return nullptr;
    // With index 12 shown first, index 15 is found in slot 3, which relies on consecutive indices
    // as in RefreshItemByItemIndex.
    const int first = Item(0)->ItemIndex;
    if (itemIndex < first || itemIndex > Item(m_ItemList.size() - 1)->ItemIndex) return nullptr;
    return Item(static_cast<std::size_t>(itemIndex - first));
}

// The index counts shown items from 0; it is not an index into the whole list.
QvnLoopListViewItem* QvnLoopListView::GetShownItemByIndex(int index) {
    PruneDead();
    if (index < 0 || index >= static_cast<int>(m_ItemList.size())) return nullptr;
    return Item(static_cast<std::size_t>(index));
}

// The range is checked here too; the difference from GetShownItemByIndex is the error line for a
// slot that does not exist.
QvnLoopListViewItem* QvnLoopListView::GetShownItemByIndexWithoutCheck(int index) {
    QvnLoopListViewItem* item = GetShownItemByIndex(index);
    if (!item)
        Engine::Log::Error("QvnLoopListView.GetShownItemByIndexWithoutCheck: no shown item at " +
                           std::to_string(index));
    return item;
}

// Returns a separate vector, so callers can loop over it while the shown list changes.
std::vector<QvnLoopListViewItem*> QvnLoopListView::GetShownItem() {
    PruneDead();
    std::vector<QvnLoopListViewItem*> out;
    out.reserve(m_ItemList.size());
    for (auto& r : m_ItemList) out.push_back(r.Get());
    return out;
}

int QvnLoopListView::ShownItemCount() {
    PruneDead();
    return static_cast<int>(m_ItemList.size());
}

int QvnLoopListView::ShownItemMinIndex() {
    PruneDead();
    // An empty list gives -1 and an error line, so callers may want to test ShownItemCount first.
    if (m_ItemList.empty()) {
        Engine::Log::Error("QvnLoopListView.ShownItemMinIndex: no item is shown");
        return -1;
    }
    return Item(0)->ItemIndex;
}

int QvnLoopListView::ShowItemMaxIndex() {
    PruneDead();
    if (m_ItemList.empty()) {
        Engine::Log::Error("QvnLoopListView.ShowItemMaxIndex: no item is shown");
        return -1;
    }
    return Item(m_ItemList.size() - 1)->ItemIndex;
}

int QvnLoopListView::GetIndexInShownItemList(QvnLoopListViewItem* item) {
    if (!item) return -1;
    PruneDead();
    for (std::size_t i = 0; i < m_ItemList.size(); ++i)
        if (Item(i) == item) return static_cast<int>(i);
    return -1;
}

void QvnLoopListView::DoActionForEachShownItem(
    const std::function<void(QvnLoopListViewItem*, const std::any&)>& action, const std::any& param) {
    if (!action) return;
    // Iterates over a copy for the same reason as RefreshAllItemData.
    for (auto* item : GetShownItem()) action(item, param);
}

Vector3 QvnLoopListView::GetItemCornerPosInViewPort(QvnLoopListViewItem* item, ItemCornerEnum corner) {
    Vector3 corners[4];
    item->CachedRectTransform()->GetWorldCorners(corners);
    // The enum value is the position in the corner array, so ItemCornerEnum has to keep the order
    // GetWorldCorners uses. The result is a plain viewport coordinate without the sign applied in
    // EdgesInViewport.
    return m_ViewPortRectTransform->GetSceneObject()->InverseTransformPoint(
        corners[static_cast<int>(corner)]);
}

// Appends to the vector without clearing it; a prefab that is gone adds a null entry.
void QvnLoopListView::GetItemPrefabs(std::vector<Engine::SceneObject*>& prefabs) const {
    for (const auto& d : mItemPrefabDataList) prefabs.push_back(d.mItemPrefab.Get());
}

// The pointer leads into mItemPrefabDataList and holds only as long as that list is not changed.
const ItemPrefabConfData* QvnLoopListView::GetItemPrefabConfData(const std::string& prefabName) const {
    for (const auto& d : mItemPrefabDataList) {
        Engine::SceneObject* prefab = d.mItemPrefab.Get();
        if (!prefab) {
            Engine::Log::Error("A item prefab is null ");
            continue;
        }
        if (prefab->Name() == prefabName) return &d;
    }
    return nullptr;
}

float QvnLoopListView::ViewPortWidth() const {
    Engine::RectTransform* vp = m_ViewPortRectTransform.Get();
    return vp ? vp->GetRect().width : 0;
}

float QvnLoopListView::ViewPortHeight() const {
    Engine::RectTransform* vp = m_ViewPortRectTransform.Get();
    return vp ? vp->GetRect().height : 0;
}

bool QvnLoopListView::IsRolling() const {
    Engine::ScrollRect* scroll = m_ScrollRect.Get();
    // Compares squares, so the limit is a speed of 0.00001; anything slower counts as standing
    // still.
    return scroll && scroll->Velocity().SqrMagnitude() >= 0.0000000001f;
}

// ---- frames and drags ---------------------------------------------------------------------

void QvnLoopListView::Update() {
    if (!m_ListViewInitialized || !m_ScrollRect.Get() || !m_ContainerTrans.Get()) return;
    Engine::ScrollRect* scroll = m_ScrollRect.Get();
    // Follows a layout done during a drag. The measured speed is put back only if the scroll rect
    // still moves the same way, so a reversal by the user is not overridden.
    if (m_NeedAdjustVec) {
        m_NeedAdjustVec = false;
        if (scroll->Velocity()[Axis()] * m_AdjustedVec[Axis()] > 0) scroll->SetVelocity(m_AdjustedVec);
    }
    // Spreads the work of stale groups over several frames; a lookup in between still brings all
    // of them up to date.
    if (mSupportScrollBar && m_ItemPosMgr) m_ItemPosMgr->Update(false);
    UpdateSnapMove(false);
    UpdateListView(m_DistanceForRecycle0, m_DistanceForRecycle1, m_DistanceForNew0, m_DistanceForNew1);
    ClearAllTmpRecycledItem();
    // Stored last, after this frame's layout shifts, so that the next speed measurement does not
    // take them for scrolling.
    m_LastFrameContainerPos = m_ContainerTrans->AnchoredPosition3D();
}

// UpdateAllShownItemsPos may need the event after the handler has returned, so the fields used to
// begin a drag again are kept in an object of the view's own.
void QvnLoopListView::CopyEvent(const Engine::PointerEventData& e) {
    if (!m_PointerEventData)
        m_PointerEventData = std::make_unique<Engine::PointerEventData>(Engine::EventSystem::Current());
    m_PointerEventData->button = e.button;
    m_PointerEventData->position = e.position;
    m_PointerEventData->pointerPressRaycast = e.pointerPressRaycast;
    m_PointerEventData->pointerCurrentRaycast = e.pointerCurrentRaycast;
    m_PointerEventData->pressEventCamera = e.pressEventCamera;
}

void QvnLoopListView::OnBeginDrag(Engine::PointerEventData& e) {
    if (e.button != Engine::PointerEventData::InputButton::Left) return;
    m_IsDragging = true;
    CopyEvent(e);
    ClearSnapData();
    if (mOnBeginDragAction) mOnBeginDragAction();
    // Holds the vertical pointer position where the drag began, despite the name.
    m_LastDragIndex = e.position.y;
}

void QvnLoopListView::OnDrag(Engine::PointerEventData& e) {
    if (e.button != Engine::PointerEventData::InputButton::Left) return;
    CopyEvent(e);
    if (mOnDragingAction) mOnDragingAction();
    // The direction is reported once per drag and -1 marks it as done. From 300, an event at 305
    // runs the up action and later events run neither; one at exactly 300 leaves the question
    // open.
    if (m_LastDragIndex != -1) {
        if (e.position.y > m_LastDragIndex) {
            if (mOnDragUpAction) mOnDragUpAction();
            m_LastDragIndex = -1;
        } else if (e.position.y < m_LastDragIndex) {
            if (mOnDragDownAction) mOnDragDownAction();
            m_LastDragIndex = -1;
        }
    }
}

void QvnLoopListView::OnEndDrag(Engine::PointerEventData& e) {
    if (e.button != Engine::PointerEventData::InputButton::Left) return;
    m_IsDragging = false;
    // The stored event goes with the drag, so that a later layout does not begin it again.
    m_PointerEventData.reset();
    if (mOnEndDragAction) mOnEndDragAction();
    ForceSnapUpdateCheck();
}

}  // namespace Qvn::UI
