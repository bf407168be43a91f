/*
 * Scales an element by the inverse of its size relative to its parent, so that it keeps fitting as
 * the parent changes. Start finds or adds a notifier on the parent, switches its flag on and
 * subscribes Handle, which does all the scaling. Handle also runs on enable and after a change of
 * parent. The re-parenting callbacks switch the flag off on the old parent and on for the new one.
 */
#include "core/Runtime/UI/Component/Scaler/RectTransformScaler.hpp"

#include <algorithm>
#include <cmath>

#include "common/Runtime/Debug/D.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

void RectTransformScaleParent::OnRectTransformDimensionsChange() {
    if (m_Flag && !m_OnSizeChange.Empty()) m_OnSizeChange.Raise();
}

// The subscription handle and the notifier are not copied, so a copy subscribes for itself in its
// own Start.
RectTransformScaler::RectTransformScaler(const RectTransformScaler& other)
    : Engine::Component(other),
      matchMode(other.matchMode),
      matchWidthOrHeight(other.matchWidthOrHeight),
      ParentObj(other.ParentObj) {}

RectTransformScaleParent* RectTransformScaler::NotifierOf(Engine::SceneObject* object) {
    auto* notifier = object->GetComponent<RectTransformScaleParent>();
    return notifier ? notifier : object->AddComponent<RectTransformScaleParent>();
}

void RectTransformScaler::Handle() {
    Engine::SceneObject* self = GetSceneObject();
    Engine::SceneObject* parent = self ? self->Parent() : nullptr;
    const Engine::RectTransform* own = GetRectTransform();
    const Engine::RectTransform* parentRect =
        parent ? parent->GetComponent<Engine::RectTransform>() : nullptr;
    // Also covers a null self, which is not touched before this point.
    if (!parent) {
        D::Warning("[RectTransformScaler] Null parent.");
        return;
    }
    const Engine::Vector2 a = own ? own->GetRect().Size() : Engine::Vector2{};
    const Engine::Vector2 b = parentRect ? parentRect->GetRect().Size() : Engine::Vector2{};
    // For an element of 200x100 in a parent of 100x100, sx is 2 and sy is 1: Expand then scales by
    // 1, Shrink by 0.5, and following both axes gives (0.5, 1).
    const float sx = a.x / b.x, sy = a.y / b.y;
    // When both sizes are 0 the ratio is NaN, and the scale falls back to 1.
    auto uniform = [self](float f) {
        const float inv = 1 / f;
        self->SetLocalScale(std::isnan(inv) ? Engine::Vector3{1, 1, 1} : Engine::Vector3{inv, inv, inv});
    };
    switch (matchMode) {
        case MatchMode::MatchWidthOrHeight: {
            const float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
            const float lx = std::log2(sx), ly = std::log2(sy);
            // Blending the logarithms gives a geometric mean: ratios 2 and 1 at t = 0.5 give about
            // 1.41, a scale of about 0.71.
            uniform(std::pow(2.0f, lx + (ly - lx) * t));
            break;
        }
        case MatchMode::Expand:
            uniform(std::min(sx, sy));
            break;
        case MatchMode::Shrink:
            uniform(std::max(sx, sy));
            break;
        case MatchMode::FollowWidthAndHeight: {
            const float ix = 1 / sx, iy = 1 / sy;
            self->SetLocalScale(!std::isnan(ix) && !std::isnan(iy) ? Engine::Vector3{ix, iy, 1}
                                                                   : Engine::Vector3{1, 1, 1});
            break;
        }
    }
}

void RectTransformScaler::Start() {
    // The actual parent wins; a preset ParentObj counts only when there is none.
    if (Engine::SceneObject* parent = GetSceneObject()->Parent()) ParentObj = parent;
    Engine::SceneObject* target = ParentObj.Get();
    if (!target) return;
    RectTransformScaleParent* notifier = NotifierOf(target);
    m_ScaleParent = notifier;
    notifier->Init(true);
    if (!m_handler) m_handler = notifier->OnSizeChange().Add([this] { Handle(); });
    Handle();
}

void RectTransformScaler::OnEnable() { Handle(); }

void RectTransformScaler::OnBeforeTransformParentChanged() {
    Engine::SceneObject* target = ParentObj.Get();
    if (!target) return;
    NotifierOf(target)->Init(false);
    ParentObj = nullptr;
}

void RectTransformScaler::OnTransformParentChanged() {
    Engine::SceneObject* parent = GetSceneObject()->Parent();
    if (!parent) return;
    Handle();
    ParentObj = parent;
    NotifierOf(parent)->Init(true);
}

void RectTransformScaler::OnDestroy() {
    // Start's notifier is kept apart from ParentObj, which re-parenting changes, so the handle
    // goes back to the event that issued it.
    if (auto* notifier = m_ScaleParent.Get(); notifier && m_handler)
        notifier->OnSizeChange().Remove(m_handler);
    m_handler = 0;
}

}  // namespace Qvn::UI
