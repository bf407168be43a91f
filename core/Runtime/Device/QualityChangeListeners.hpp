#pragma once
// Scene content that follows the render quality: a node showing one list of objects per
// level, a static redirect of the level for nodes that opt in, and a component that switches
// its object (or some of its behaviours) on from a minimum level. Main thread only.

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"

namespace Engine {
class Camera;
}

namespace Qvn::LOD {

using ObjectList = std::vector<Engine::Ref<Engine::SceneObject>>;

class GameQualityChangeNode : public Engine::Component, public IGameQualityChangeHandler {
public:
    std::optional<ObjectList> m_LayerLow, m_LayerMedium, m_LayerHigh;
    bool m_CloseScritp = false;
    bool m_EnableQualityRedirect = false;

    void OnQualityChanged(RenderQuality from, RenderQuality to) override;
    void RegisterBeforeApplyGameQuality(Engine::SceneObject* obj, std::function<void(bool)> callback);
    void UnregisterBeforeApplyGameQuality(Engine::SceneObject* obj);

protected:
    void OnEnable() override;
    void OnDisable() override;
    std::shared_ptr<Engine::Component> Clone() const override;

private:
    void ApplyQuality(RenderQuality quality);
    void SetActive(const ObjectList* list, bool active);

    // In the order the levels were first stored (low, medium, high): lists are hidden, and
    // their before-apply callbacks run, in that order.
    InsertionOrderedMap<RenderQuality, ObjectList, GameQuality::RenderQualityComparer,
                        GameQuality::RenderQualityComparer>
        m_NodeDict;
    std::unordered_map<Engine::SceneObject*, std::function<void(bool)>> m_BeforeApplyGameQuality;
};

class QualityRedirect {
public:
    // The redirected level once set, else GameQuality::Quality().
    static Qvn::RenderQuality RenderQuality();
    static void SetRenderQuality(Qvn::RenderQuality value);
    static Engine::Event<Qvn::RenderQuality, Qvn::RenderQuality>& QualityChanged();
    static bool RegisterQualityChangeHandler(IGameQualityChangeHandler* handler);
    static bool UnregisterQualityChangeHandler(IGameQualityChangeHandler* handler);
    static void ResetForTests();
};

}  // namespace Qvn::LOD

namespace Qvn {

// Expects a camera on its object; without one the camera step is skipped.
class GameQualityActiveComp : public Engine::Component {
public:
    RenderQuality m_RenderQuality = RenderQuality::LowQuality;
    std::vector<Engine::Ref<Engine::Component>> m_Behaviours;

    void Deal(RenderQuality oldQuality, RenderQuality newQuality);
    bool Active() const { return m_Active; }

protected:
    void Start() override;
    void OnDestroy() override;
    std::shared_ptr<Engine::Component> Clone() const override;

private:
    Engine::Ref<Engine::Camera> m_Camera;
    bool mInitFlag = false;
    bool m_Active = false;
    Engine::EventHandle m_Subscription = 0;
};

}  // namespace Qvn
