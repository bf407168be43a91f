#pragma once
// The recycling list view: a component beside the engine's scroll view that keeps as objects
// only the items within reach of the viewport, places them one after another in one of four
// arrangements, hands far-away items back to their template's pool, sizes the content, and
// (with scrollbar support) keeps a size for every index so that the content and the bar
// stand for the whole sequence. Snapping to an item, the animated move to an index and the
// item shrink share its state.
//
// Items are held by handle: an item destroyed by someone else reads as missing and leaves
// the shown list. Positions outside the shown list and calls that need a shown item while
// none is shown are answered with none or -1 and an error line. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "core/Runtime/UI/Component/ListView/ItemPool.hpp"
#include "core/Runtime/UI/Component/ListView/ItemPosMgr.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListViewItem.hpp"
#include "engine/UI/ScrollRect.hpp"

namespace Qvn {
class EventTriggerListener;
}

namespace Qvn::UI {

enum class ItemCornerEnum : int { LeftBottom = 0, LeftTop = 1, RightTop = 2, RightBottom = 3 };
enum class SnapStatus : int { NoTargetSet = 0, TargetHasSet = 1, SnapMoving = 2, SnapMoveFinish = 3 };

struct SnapData {
    SnapStatus snapStatus = SnapStatus::NoTargetSet;
    int snapTargetIndex = 0;
    float targetSnapVal = 0;
    float curSnapVal = 0;
    bool isForceSnapTo = false;
    void Clear() {
        snapStatus = SnapStatus::NoTargetSet;
        isForceSnapTo = false;
    }
};

struct LoopListAnimData {
    std::function<void()> callBack;
    float offset = 0;
    float smoothTime = 0;
    float scaleFactor = 0;
    float minAnimDistance = 0;
    float fastV = 0;
    float minV = 0;
    bool isHorizontal = false;
    bool IsCreated = false;  // false only in a default value
    static LoopListAnimData New() {
        LoopListAnimData d;
        d.smoothTime = 1;
        d.scaleFactor = 1;
        d.minAnimDistance = 10;
        d.fastV = 6000;
        d.minV = 10;
        d.IsCreated = true;
        return d;
    }
};

struct LoopListViewInitParam {
    float distanceForRecycle0 = 300;
    float distanceForNew0 = 200;
    float distanceForRecycle1 = 300;
    float distanceForNew1 = 200;
    float smoothDumpRate = 0.3f;
    float snapFinishThreshold = 0.01f;
    float snapVecThreshold = 145;
    float itemDefaultWithPaddingSize = 20;
};

class QvnLoopListView : public Engine::Component, public ILoopListViewDrag {
public:
    using OnGetItemByIndex = std::function<QvnLoopListViewItem*(QvnLoopListView*, int)>;
    using ItemAction = std::function<void(QvnLoopListView*, QvnLoopListViewItem*)>;

    QvnLoopListView() = default;
    QvnLoopListView(const QvnLoopListView& other);
    ~QvnLoopListView() override;

    // Configuration.
    std::vector<ItemPrefabConfData> mItemPrefabDataList;
    ListItemArrangeType mArrangeType = ListItemArrangeType::TopToBottom;
    bool mSupportScrollBar = true;
    bool m_ItemCenterIfNotEnough = false;
    bool mItemSnapEnable = false;
    Engine::Vector2 mViewPortSnapPivot{};
    Engine::Vector2 mItemSnapPivot{};
    // Callbacks.
    std::function<void()> mOnBeginDragAction, mOnDragingAction, mOnEndDragAction, mOnDragUpAction,
        mOnDragDownAction;
    ItemAction mOnSnapItemFinished, mOnSnapNearestChanged;
    // Tuning.
    float m_DistanceForRecycle0 = 300;
    float m_DistanceForNew0 = 200;
    float m_DistanceForRecycle1 = 300;
    float m_DistanceForNew1 = 200;
    float m_SmoothDumpRate = 0.3f;
    float m_SnapFinishThreshold = 0.1f;
    float m_SnapVecThreshold = 145;
    float m_ItemDefaultWithPaddingSize = 20;

    void InitListView(int itemTotalCount, OnGetItemByIndex onGetItemByIndex,
                      const LoopListViewInitParam* initParam = nullptr);
    void SetListItemCount(int itemCount, bool resetPos = true);
    void ResetListView(bool resetPos = true);
    void MovePanelToItemIndex(int itemIndex, float offset);
    void RefreshAllShownItem();
    void RefreshItemByItemIndex(int itemIndex);
    void RefreshItemPos();
    void RefreshAllItemData(const std::function<void(QvnLoopListViewItem*)>& action);
    void OnItemSizeChanged(int itemIndex);
    void OnItemPrefabChanged(const std::string& prefabName);
    QvnLoopListViewItem* NewListViewItem(const std::string& itemPrefabName);
    QvnLoopListViewItem* GetShownItemByItemIndex(int itemIndex);
    QvnLoopListViewItem* GetShownItemByIndex(int index);
    // A position outside the shown list: none, with an error line.
    QvnLoopListViewItem* GetShownItemByIndexWithoutCheck(int index);
    std::vector<QvnLoopListViewItem*> GetShownItem();
    int GetIndexInShownItemList(QvnLoopListViewItem* item);
    void DoActionForEachShownItem(const std::function<void(QvnLoopListViewItem*, const std::any&)>& action,
                                  const std::any& param);
    Engine::Vector3 GetItemCornerPosInViewPort(QvnLoopListViewItem* item,
                                               ItemCornerEnum corner = ItemCornerEnum::LeftBottom);
    void GetItemPrefabs(std::vector<Engine::SceneObject*>& prefabs) const;
    const ItemPrefabConfData* GetItemPrefabConfData(const std::string& prefabName) const;
    const std::vector<ItemPrefabConfData>& ItemPrefabConfDatas() const { return mItemPrefabDataList; }

    // Snapping and the animated move.
    void SetSnapTargetItemIndex(int itemIndex);
    void FinishSnapImmediately() { UpdateSnapMove(true); }
    void MoveToIndex(int index, LoopListAnimData data = {});

    ListItemArrangeType ArrangeType() const { return mArrangeType; }
    void SetArrangeType(ListItemArrangeType t) { mArrangeType = t; }
    bool SupportScrollBar() const { return mSupportScrollBar; }
    void SetSupportScrollBar(bool v) { mSupportScrollBar = v; }
    bool ItemSnapEnable() const { return mItemSnapEnable; }
    void SetItemSnapEnable(bool v) { mItemSnapEnable = v; }
    Engine::RectTransform* ViewPortRectTransform() const { return m_ViewPortRectTransform.Get(); }
    bool ListViewInitialized() const { return m_ListViewInitialized; }
    bool IsVertList() const { return m_IsVertList; }
    int ItemTotalCount() const { return m_ItemTotalCount; }
    Engine::RectTransform* ContainerTrans() const { return m_ContainerTrans.Get(); }
    Engine::ScrollRect* ScrollRect() const { return m_ScrollRect.Get(); }
    bool IsDragging() const { return m_IsDragging; }
    int ShownItemCount();
    // -1 (with an error line) while no item is shown.
    int ShownItemMinIndex();
    int ShowItemMaxIndex();
    float ViewPortWidth() const;
    float ViewPortHeight() const;
    float ViewPortSize() const { return m_IsVertList ? ViewPortHeight() : ViewPortWidth(); }
    bool IsRolling() const;
    bool IsPlayingAnim() const { return m_IsPlayingAnim; }
    int CurSnapNearestItemIndex() const { return m_CurSnapNearestItemIndex; }
    const SnapData& CurSnapData() const { return m_CurSnapData; }
    // The extra position checks left (tests).
    int LeftSnapUpdateExtraCount() const { return m_LeftSnapUpdateExtraCount; }

    void OnBeginDrag(Engine::PointerEventData& e) override;
    void OnDrag(Engine::PointerEventData& e) override;
    void OnEndDrag(Engine::PointerEventData& e) override;

protected:
    void Update() override;

private:
    // Positions along the list: index order grows along it (the sign of the axis).
    float Sign() const;
    int Axis() const { return m_IsVertList ? 1 : 0; }
    void PruneDead();
    QvnLoopListViewItem* Item(std::size_t i) const { return m_ItemList[i].Get(); }
    QvnLoopListViewItem* GetNewItemByIndex(int index);
    void RecycleItemTmp(QvnLoopListViewItem* item);
    void RecycleAllItem();
    void ClearAllTmpRecycledItem();
    void SetItemSize(int itemIndex, float itemSize, float padding);
    void UpdateContentSize();
    float GetContentPanelSize();
    void CheckIfNeedUpdataItemPos();
    void UpdateAllShownItemsPos();
    void AdjustPanelPos();
    void PinToStart();
    bool UpdateListView(float distanceForRecycle0, float distanceForRecycle1, float distanceForNew0,
                        float distanceForNew1);
    bool UpdateForStep(float distanceForRecycle0, float distanceForRecycle1, float distanceForNew0,
                       float distanceForNew1);
    void RefreshAllShownItemWithFirstIndex(int firstItemIndex);
    void RefreshAllShownItemWithFirstIndexAndPos(int firstItemIndex, Engine::Vector3 pos);
    void PlaceItem(QvnLoopListViewItem* item, float axisCoordinate);
    float AxisCoordinate(QvnLoopListViewItem* item) const;
    void SetAxisCoordinate(QvnLoopListViewItem* item, float c);
    // An item's leading and trailing edges along the list, in the viewport's local space.
    void EdgesInViewport(QvnLoopListViewItem* item, float& start, float& end);
    void ViewportEdges(float& start, float& end) const;
    void CopyEvent(const Engine::PointerEventData& e);
    void InitItemPool();
    void SetScrollbarListener();
    void OnPointerDownInScrollBar();
    void OnPointerUpInScrollBar();

    // Snapping and the animated move.
    void ClearSnapData() { m_CurSnapData.Clear(); }
    void ForceSnapUpdateCheck() {
        if (m_LeftSnapUpdateExtraCount < 1) m_LeftSnapUpdateExtraCount = 1;
    }
    bool CanSnap();
    void UpdateSnapMove(bool immediate);
    void UpdateAllShownItemSnapData();
    void UpdateCurSnapData();
    void OnScrollValueChanged(Engine::Vector2 value);
    bool IsTargetArrived();
    Engine::Vector2 MoveVelocity();
    void EndMove();

    std::map<std::string, ItemPool*> m_ItemPoolDict;
    std::vector<std::unique_ptr<ItemPool>> m_ItemPoolList;
    std::vector<Engine::Ref<QvnLoopListViewItem>> m_ItemList;
    std::vector<Engine::Ref<QvnLoopListViewItem>> m_ShownScratch;
    Engine::Ref<Engine::RectTransform> m_ContainerTrans;
    Engine::Ref<Engine::ScrollRect> m_ScrollRect;
    Engine::Ref<Engine::RectTransform> m_ScrollRectTransform;
    Engine::Ref<Engine::RectTransform> m_ViewPortRectTransform;
    OnGetItemByIndex m_OnGetItemByIndex;
    std::unique_ptr<ItemPosMgr> m_ItemPosMgr;
    Engine::Vector3 m_ViewPortRectLocalCorners[4]{};
    int m_ItemTotalCount = 0;
    bool m_IsVertList = false;
    bool m_IsDragging = false;
    bool m_ListViewInitialized = false;
    int m_CurReadyMinItemIndex = 0;
    int m_CurReadyMaxItemIndex = 0;
    bool m_NeedCheckNextMinItem = true;
    bool m_NeedCheckNextMaxItem = true;
    int m_LastItemIndex = 0;
    float m_LastItemPadding = 0;
    int m_ListUpdateCheckFrameCount = 0;
    std::unique_ptr<Engine::PointerEventData> m_PointerEventData;
    float m_LastDragIndex = -1;
    Engine::Vector3 m_LastFrameContainerPos{};
    Engine::Vector2 m_AdjustedVec{};
    bool m_NeedAdjustVec = false;
    Engine::EventHandle m_ValueChangedHandle = 0;

    SnapData m_CurSnapData;
    int m_CurSnapNearestItemIndex = -1;
    Engine::Vector3 m_LastSnapCheckPos{};
    int m_LeftSnapUpdateExtraCount = 1;
    float m_SmoothDumpVel = 0;
    Engine::Ref<EventTriggerListener> m_ScrollBarClickEventListener;

    bool m_IsPlayingAnim = false;
    int m_TarIndex = -1;
    LoopListAnimData m_AnimData;
    float m_Offset = 0;
    float m_Velocity = 0;
    float m_TargetPos = 0;
    bool m_SetTargetPos = false;
};

}  // namespace Qvn::UI
