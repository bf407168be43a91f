/*
 * Answers a size change by laying out the parent again straight away, so the new size takes effect
 * within the same frame.
 */
#include "core/Runtime/UI/Component/Controls/QvnContentSizeFitter.hpp"

#include "engine/Time.hpp"

namespace Qvn::UI {

Engine::RectTransform* QvnContentSizeFitter::rectTransform() {
    if (!m_Rect) m_Rect = GetRectTransform();
    return m_Rect.Get();
}

void QvnContentSizeFitter::OnRectTransformDimensionsChange() {
    if (!IsActiveAndEnabled()) return;
    Engine::RectTransform* rt = rectTransform();
    if (!rt || !GetSceneObject()->HasChanged()) return;
    const std::int64_t frame = Engine::Time::FrameCount();
    if (frame == lastFrameCnt) return;
    Engine::SceneObject* parent = GetSceneObject()->Parent();
    if (!parent) return;
    if (Engine::RectTransform* parentRect = parent->GetRectTransform()) {
        Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(parentRect);
        // Recorded only after a rebuild, so a call that found no parent rect does not use up the
        // frame.
        lastFrameCnt = frame;
    }
}

}  // namespace Qvn::UI
