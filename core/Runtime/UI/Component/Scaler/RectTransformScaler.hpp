#pragma once
// Keeps an element's visible size tied to its parent's rect through its local scale:
// matched by width or height, expanded, shrunk, or followed per axis. The parent carries a
// RectTransformScaleParent that reports its size changes; its flag is shared by every
// scaler under that parent. Handlers are held by handle, so a destroyed scaler is removed
// from the notifier and never called.

#include <cstdint>

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn::UI {

class RectTransformScaleParent : public Engine::Component {
public:
    RectTransformScaleParent() = default;
    RectTransformScaleParent(const RectTransformScaleParent& other)
        : Engine::Component(other), m_Flag(other.m_Flag) {}

    void Init(bool flag) { m_Flag = flag; }
    bool Flag() const { return m_Flag; }
    Engine::Event<>& OnSizeChange() { return m_OnSizeChange; }

protected:
    void OnRectTransformDimensionsChange() override;

private:
    bool m_Flag = false;
    Engine::Event<> m_OnSizeChange;
};

class RectTransformScaler : public Engine::Component {
public:
    enum class MatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2, FollowWidthAndHeight = 3 };

    RectTransformScaler() = default;
    RectTransformScaler(const RectTransformScaler& other);

    MatchMode matchMode = MatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;
    Engine::Ref<Engine::SceneObject> ParentObj;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;

private:
    // The scale step.
    void Handle();
    static RectTransformScaleParent* NotifierOf(Engine::SceneObject* object);

    Engine::Ref<RectTransformScaleParent> m_ScaleParent;
    Engine::EventHandle m_handler = 0;
};

}  // namespace Qvn::UI
