#pragma once
// The engine's content size fitter that, when its size changes, rebuilds its parent's layout
// at once, at most once per frame (in place of the fitter's own reaction).

#include <cstdint>

#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

class QvnContentSizeFitter : public Engine::ContentSizeFitter {
public:
    QvnContentSizeFitter() = default;
    QvnContentSizeFitter(const QvnContentSizeFitter& other) : ContentSizeFitter(other) {}

    std::int64_t lastFrameCnt = 0;
    Engine::RectTransform* rectTransform();

protected:
    void OnRectTransformDimensionsChange() override;

private:
    Engine::Ref<Engine::RectTransform> m_Rect;
};

}  // namespace Qvn::UI
