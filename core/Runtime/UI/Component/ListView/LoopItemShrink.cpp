/*
 * Runs a timed scale animation on a list item: PlayShrink stores the start time and callback,
 * Update derives the scale from the elapsed time, and End restores full scale, notifies the list
 * and runs the callback. Init has to come first, since it supplies the item and canvas group that
 * the later steps use.
 */
#include "core/Runtime/UI/Component/ListView/LoopItemShrink.hpp"

#include <algorithm>

#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

namespace Qvn::UI {

void LoopItemShrink::Init(QvnLoopListViewItem* item) {
    itemView = item;
    canvasGroup = GetComponent<Engine::CanvasGroup>();
    if (item && item->CachedRectTransform()) {
        width = item->CachedRectTransform()->GetRect().width;
        height = item->CachedRectTransform()->GetRect().height;
    }
}

void LoopItemShrink::PlayShrink(std::function<void()> action, bool resize) {
    // A call during a running animation is dropped, its action included.
    if (isPlaying) return;
    endAction = std::move(action);
    isPlaying = true;
    autoResize = resize;
    playTime = Engine::Time::RealtimeSinceStartup();
}

void LoopItemShrink::SetScale(float s) {
    GetSceneObject()->SetLocalScale({s, s, s});
    if (Engine::CanvasGroup* g = canvasGroup.Get()) g->SetAlpha(std::clamp(s, 0.0f, 1.0f));
}

void LoopItemShrink::Update() {
    if (!isPlaying) return;
    const double t = Engine::Time::RealtimeSinceStartup();
    QvnLoopListViewItem* item = itemView.Get();
    // A duration of 0 or less skips its phase instead of dividing by it.
    if (shrinkDuration <= 0 || t > playTime + shrinkDuration) {
        if (autoResize) {
            End();
            return;
        }
        const double regrowEnd = playTime + std::max(0.0f, shrinkDuration) + reshrinkDuration;
        if (reshrinkDuration <= 0 || t > regrowEnd) {
            End();
            return;
        }
        // With durations 0.3 and 0.1, a time 0.35 after the start leaves 0.05 of the regrowth, so
        // the scale is 1 - 0.05 / 0.1 = 0.5.
        SetScale(1 - static_cast<float>(std::max(0.0, regrowEnd - t) / reshrinkDuration));
        return;
    }
    SetScale(static_cast<float>(std::max(0.0, playTime + shrinkDuration - t) / shrinkDuration));
    if (autoResize && item)
        if (QvnLoopListView* list = item->Parent.Get()) list->OnItemSizeChanged(item->ItemIndex);
}

void LoopItemShrink::End() {
    SetScale(1);
    QvnLoopListViewItem* item = itemView.Get();
    if (item)
        if (QvnLoopListView* list = item->Parent.Get()) list->OnItemSizeChanged(item->ItemIndex);
    isPlaying = false;
    // The playing flag and the stored action are cleared before the call, so the action can start
    // a new PlayShrink without being refused or having its callback wiped.
    auto action = std::move(endAction);
    endAction = nullptr;
    if (action) action();
}

}  // namespace Qvn::UI
