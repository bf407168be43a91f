/*
 * Brings shown items to rest on a snap line in the viewport and drives animated moves to a chosen
 * index. Snapping runs through UpdateSnapMove: it measures the shown items, picks the nearest,
 * asks CanSnap, lets UpdateCurSnapData advance the state and then shifts the container itself. A
 * move to an index instead gives the scroll rect a velocity, which OnScrollValueChanged renews
 * until IsTargetArrived; EndMove then places the panel. Both work on m_ItemList, so dead entries
 * are pruned before it is indexed.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "engine/Log.hpp"
#include "engine/Math.hpp"
#include "engine/Time.hpp"

// The list view's snapping of items to the viewport and its animated moves to an index; the
// item pool, layout and drags are in QvnLoopListView.cpp.

namespace Qvn::UI {

using Engine::Vector2;
using Engine::Vector3;

// ---- snapping ----------------------------------------------------------------------------

bool QvnLoopListView::CanSnap() {
    if (m_IsDragging) return false;
    if (EventTriggerListener* hub = m_ScrollBarClickEventListener.Get(); hub && hub->IsPressed())
        return false;
    Engine::RectTransform* container = m_ContainerTrans.Get();
    const float containerSize = container->GetRect().Size()[Axis()];
    const float viewSize = ViewPortSize();
    if (containerSize <= viewSize) return false;
    const float v = std::fabs(m_ScrollRect->Velocity()[Axis()]);
    if (v > m_SnapVecThreshold) return false;
    // Below a speed of 2 the list may snap wherever it stands. Between 2 and the threshold, the
    // scroll offset q must also lie within 3 units of the range 0 to m, so a list pulled well past
    // an end is left to the scroll rect. With content 1000 and viewport 400, q may run from -3 to
    // 603.
    if (v < 2) return true;
    const float m = containerSize - viewSize;
    const float q = -Sign() * container->AnchoredPosition()[Axis()];
    return !(q < -3 || q > m + 3);
}

void QvnLoopListView::UpdateAllShownItemSnapData() {
    if (!mItemSnapEnable) return;
    PruneDead();
    if (m_ItemList.empty()) return;
    const float s = Sign();
    const int axis = Axis();
    // With a negative Sign() the coordinates fall along the list, so the pivots are mirrored to
    // count from the leading edge, as start does.
    const float pv = s < 0 ? 1 - mViewPortSnapPivot[axis] : mViewPortSnapPivot[axis];
    const float pi = s < 0 ? 1 - mItemSnapPivot[axis] : mItemSnapPivot[axis];
    const float vpSnap = pv * ViewPortSize();
    float start = 0, end = 0;
    EdgesInViewport(Item(0), start, end);
    for (auto& r : m_ItemList) {
        QvnLoopListViewItem* item = r.Get();
        const float itemSnap = start + item->ItemSize() * pi;
        // Multiplying by s turns a distance along the list into a shift of the container, which
        // UpdateSnapMove can add as it is. With s = -1, a snap line at 200 and an item's snap
        // point at 100, the result is -100.
        item->DistanceWithViewPortSnapCenter = s * (vpSnap - itemSnap);
        start += item->ItemSizeWithPadding();
    }
}

void QvnLoopListView::UpdateSnapMove(bool immediate) {
    if (!mItemSnapEnable) return;
    PruneDead();
    if (m_ItemList.empty()) return;
    Engine::RectTransform* container = m_ContainerTrans.Get();
    Vector3 p = container->AnchoredPosition3D();
    const int axis = Axis();
    bool check = p[axis] != m_LastSnapCheckPos[axis];
    m_LastSnapCheckPos = p;
    // A container that has not moved needs no new search, except while the extra count lasts;
    // those passes catch changes that leave the container where it is.
    if (!check && m_LeftSnapUpdateExtraCount > 0) {
        --m_LeftSnapUpdateExtraCount;
        check = true;
    }
    if (check) {
        UpdateAllShownItemSnapData();
        // Distances fall towards the snap line and rise after it, so the scan stops at the first
        // one that is not smaller. For 120, 20, 80 it stops at the third item and takes the
        // second; if they fall to the end, the last item stays chosen. A tie keeps the earlier
        // item.
        std::size_t nearest = m_ItemList.size() - 1;
        float prev = std::fabs(Item(0)->DistanceWithViewPortSnapCenter);
        for (std::size_t i = 1; i < m_ItemList.size(); ++i) {
            const float d = std::fabs(Item(i)->DistanceWithViewPortSnapCenter);
            if (!(d < prev)) {
                nearest = i - 1;
                break;
            }
            prev = d;
        }
        if (m_ItemList.size() == 1) nearest = 0;
        const int old = m_CurSnapNearestItemIndex;
        m_CurSnapNearestItemIndex = Item(nearest)->ItemIndex;
        if (old != m_CurSnapNearestItemIndex && mOnSnapNearestChanged)
            mOnSnapNearestChanged(this, Item(nearest));
    }
    if (!CanSnap()) {
        ClearSnapData();
        return;
    }
    Engine::ScrollRect* scroll = m_ScrollRect.Get();
    const float speed = std::fabs(scroll->Velocity()[axis]);
    UpdateCurSnapData();
    if (m_CurSnapData.snapStatus != SnapStatus::SnapMoving) return;
    // Left-over inertia would move the container as well and spoil the damped approach.
    if (speed != 0) scroll->StopMovement();
    const float old = m_CurSnapData.curSnapVal;
    m_CurSnapData.curSnapVal =
        Engine::Mathf::SmoothDamp(old, m_CurSnapData.targetSnapVal, m_SmoothDumpVel, m_SmoothDumpRate,
                                  std::numeric_limits<float>::infinity(), Engine::Time::DeltaTime());
    if (immediate ||
        std::fabs(m_CurSnapData.targetSnapVal - m_CurSnapData.curSnapVal) < m_SnapFinishThreshold) {
        m_CurSnapData.snapStatus = SnapStatus::SnapMoveFinish;
        // curSnapVal counts from 0 to targetSnapVal and the container receives the differences.
        // The last step adds all that remains from the old value, so the steps add up to the
        // target: at 49.5 of 50 it adds 0.5.
        p[axis] += m_CurSnapData.targetSnapVal - old;
        if (mOnSnapItemFinished)
            if (QvnLoopListViewItem* item = GetShownItemByItemIndex(m_CurSnapNearestItemIndex))
                mOnSnapItemFinished(this, item);
    } else {
        p[axis] += m_CurSnapData.curSnapVal - old;
    }
    const float m = container->GetRect().Size()[axis] - ViewPortSize();
    const float s = Sign();
    // q = -s p runs 0 .. M.
    const float q = std::clamp(-s * p[axis], 0.0f, std::max(0.0f, m));
    p[axis] = -s * q;
    if (p[axis] == 0) p[axis] = 0;  // no negative zero
    container->SetAnchoredPosition3D(p);
}

void QvnLoopListView::UpdateCurSnapData() {
    PruneDead();
    if (m_ItemList.empty()) {
        m_CurSnapData.Clear();
        return;
    }
    const int n = m_CurSnapNearestItemIndex;
    // Starts a move from the target's present distance. A target that is not shown has no
    // distance, so the snap data is cleared instead.
    auto compute = [&] {
        QvnLoopListViewItem* target = GetShownItemByItemIndex(m_CurSnapData.snapTargetIndex);
        if (!target) {
            m_CurSnapData.Clear();
            return;
        }
        UpdateAllShownItemSnapData();
        m_CurSnapData.curSnapVal = 0;
        m_CurSnapData.snapStatus = SnapStatus::SnapMoving;
        m_CurSnapData.targetSnapVal = target->DistanceWithViewPortSnapCenter;
    };
    auto choose = [&] {
        if (!GetShownItemByItemIndex(n)) return;
        m_CurSnapData.isForceSnapTo = false;
        m_CurSnapData.snapStatus = SnapStatus::TargetHasSet;
        m_CurSnapData.snapTargetIndex = n;
        compute();
    };
    switch (m_CurSnapData.snapStatus) {
        case SnapStatus::NoTargetSet:
            choose();
            break;
        case SnapStatus::TargetHasSet:
            compute();
            break;
        case SnapStatus::SnapMoving:
            // A forced target holds until the move ends; an unforced one gives way as soon as
            // another item is nearest.
            if (m_CurSnapData.snapTargetIndex == n || m_CurSnapData.isForceSnapTo) return;
            m_CurSnapData.snapStatus = SnapStatus::NoTargetSet;
            choose();
            break;
        case SnapStatus::SnapMoveFinish:
            // Staying in this state while the nearest item is unchanged keeps the finished snap
            // from starting again, and its callback from repeating.
            if (m_CurSnapData.snapTargetIndex == n) return;
            m_CurSnapData.snapStatus = SnapStatus::NoTargetSet;
            choose();
            break;
    }
}

// Records the request without moving anything; a later UpdateSnapMove that passes CanSnap works
// out the distance.
void QvnLoopListView::SetSnapTargetItemIndex(int itemIndex) {
    m_CurSnapData.snapTargetIndex = itemIndex;
    m_CurSnapData.snapStatus = SnapStatus::TargetHasSet;
    m_CurSnapData.isForceSnapTo = true;
}

// ---- the animated move -------------------------------------------------------------------

void QvnLoopListView::MoveToIndex(int index, LoopListAnimData data) {
    if (!data.IsCreated) data = LoopListAnimData::New();
    m_TarIndex = index;
    m_Velocity = 0;
    m_TargetPos = 0;
    m_SetTargetPos = false;
    m_AnimData = data;
    m_IsPlayingAnim = true;
    if (data.offset < 0 || data.offset > ViewPortSize()) {
        Engine::Log::Error("[QvnLoopListView] offset invalid.");
        m_Offset = 0;
    } else {
        m_Offset = data.offset;
    }
    PruneDead();
    if (!GetShownItemByItemIndex(m_TarIndex) && m_ItemList.empty()) {
        Engine::Log::Error("[QvnLoopListView] MoveToIndex: no item is shown.");
        EndMove();
        return;
    }
    Vector2 direction{};
    if (!IsTargetArrived()) {
        direction = MoveVelocity();
        m_ScrollRect->SetVelocity(direction);
    }
    // No velocity means the target is already in place or there is nothing to drive the scroll,
    // and then no scroll event would come to finish the move. EndMove is called here instead.
    if (direction.SqrMagnitude() < 0.0000000001f) EndMove();
}

bool QvnLoopListView::IsTargetArrived() {
    Engine::ScrollRect* scroll = m_ScrollRect.Get();
    const Vector2 n = scroll->NormalizedPosition();
    const bool h = m_AnimData.isHorizontal;
    // Overshooting an end by a tenth of the scroll range counts as arrival, so a target that
    // cannot reach its place does not keep the move running.
    if ((!h && n.y <= -0.1f) || n.y >= 1.1f || (h && n.x <= -0.1f) || n.x >= 1.1f) return true;
    QvnLoopListViewItem* target = GetShownItemByItemIndex(m_TarIndex);
    if (!target) return false;
    const int axis = h ? 0 : 1;
    const float itemPos = target->GetSceneObject()->Position()[axis];
    const float ref = m_ViewPortRectTransform->GetSceneObject()->Position()[axis];
    // The item belongs m_Offset times scaleFactor below the viewport's coordinate: with the
    // viewport at 0, offset 20 and scale 0.5, an item at -10 gives 0.
    return std::fabs(itemPos - ref + m_Offset * m_AnimData.scaleFactor) <= m_AnimData.minAnimDistance;
}

Vector2 QvnLoopListView::MoveVelocity() {
    const int axis = m_AnimData.isHorizontal ? 0 : 1;
    Vector2 v{};
    QvnLoopListViewItem* target = GetShownItemByItemIndex(m_TarIndex);
    // An item that is not shown has no position to aim at, so the list runs at fastV, reversed
    // when the index lies before the first shown item.
    if (!target) {
        PruneDead();
        float fast = m_AnimData.fastV;
        if (!m_ItemList.empty() && m_TarIndex < Item(0)->ItemIndex) fast = -fast;
        v[axis] = fast;
        return v;
    }
    if (!m_SetTargetPos) {
        m_TargetPos = target->GetSceneObject()->Position()[axis];
        m_SetTargetPos = true;
    }
    const float ref = m_ViewPortRectTransform->GetSceneObject()->Position()[axis];
    // The returned position is dropped because the scroll rect does the moving; m_Velocity is what
    // this call is for.
    Engine::Mathf::SmoothDamp(m_TargetPos, ref - m_Offset * m_AnimData.scaleFactor, m_Velocity,
                              m_AnimData.smoothTime, std::numeric_limits<float>::infinity(),
                              Engine::Time::DeltaTime());
    // Raises a slow approach to minV in its own direction, so it cannot fade out short of the
    // target: with minV 50, -12 becomes -50. A velocity of exactly 0 stays.
    if (m_Velocity > -m_AnimData.minV && m_Velocity < 0) m_Velocity = -m_AnimData.minV;
    if (m_Velocity > 0 && m_Velocity < m_AnimData.minV) m_Velocity = m_AnimData.minV;
    v[axis] = m_Velocity;
    return v;
}

void QvnLoopListView::OnScrollValueChanged(Vector2) {
    if (!m_IsPlayingAnim) return;
    if (!IsTargetArrived()) {
        m_ScrollRect->SetVelocity(MoveVelocity());
        return;
    }
    m_ScrollRect->SetVelocity({0, 0});
    EndMove();
}

void QvnLoopListView::EndMove() {
    // Cleared before the panel is placed, so that a scroll event from the placing is ignored by
    // OnScrollValueChanged.
    m_IsPlayingAnim = false;
    MovePanelToItemIndex(m_TarIndex, m_Offset);
    m_Offset = 0;
    m_TarIndex = -1;
    // The callback is taken out and the move's state reset before it runs, so it may start another
    // MoveToIndex without having that move overwritten here.
    auto callBack = std::move(m_AnimData.callBack);
    m_AnimData.callBack = nullptr;
    if (callBack) callBack();
}

}  // namespace Qvn::UI
