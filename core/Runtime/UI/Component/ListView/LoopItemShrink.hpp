#pragma once
// Shrinks an item's object (and fades its canvas group) over shrinkDuration, telling its list
// to re-measure the item each frame; without auto-resize it grows back over reshrinkDuration.
// A duration of 0 or less skips its phase. Times from the real-time clock.

#include <functional>

#include "core/Runtime/UI/Component/ListView/QvnLoopListViewItem.hpp"
#include "engine/UI/Canvas.hpp"

namespace Qvn::UI {

class LoopItemShrink : public Engine::Component {
public:
    LoopItemShrink() = default;
    LoopItemShrink(const LoopItemShrink& other)
        : Component(other), shrinkDuration(other.shrinkDuration), reshrinkDuration(other.reshrinkDuration) {}

    float shrinkDuration = 0.3f;
    float reshrinkDuration = 0.1f;

    void Init(QvnLoopListViewItem* item);
    void PlayShrink(std::function<void()> action, bool resize = true);
    bool IsPlaying() const { return isPlaying; }

protected:
    void Update() override;

private:
    void SetScale(float s);
    void End();

    bool autoResize = true;
    std::function<void()> endAction;
    double playTime = 0;
    bool isPlaying = false;
    Engine::Ref<QvnLoopListViewItem> itemView;
    Engine::Ref<Engine::CanvasGroup> canvasGroup;
    float width = 0, height = 0;
};

}  // namespace Qvn::UI
