/*
 * Switches scene objects and behaviours on and off as the render quality changes. A node hides the
 * lists it holds and then shows the one for the current level, both when it is enabled and when a
 * handler call arrives. Nodes that opt in read the level through a redirect, kept in one static
 * state, which falls back to GameQuality until a level is set. The other component subscribes to
 * the quality event in Start and compares the level with its own minimum.
 */
#include "core/Runtime/Device/QualityChangeListeners.hpp"

#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "engine/UI/Camera.hpp"

namespace Qvn::LOD {
namespace {

// An empty redirect means that GameQuality is followed.
struct RedirectState {
    Engine::Event<Qvn::RenderQuality, Qvn::RenderQuality> changed;
    std::optional<Qvn::RenderQuality> redirect;
    Utility::IndexedSet<IGameQualityChangeHandler*> handlers;
};

RedirectState& R() {
    static RedirectState state;
    return state;
}

}  // namespace

// A level without a list gets no entry, so nothing is shown at that level. The redirect flag picks
// the registrations here and the removals in OnDisable, so it must keep its value while the node
// is enabled.
void GameQualityChangeNode::OnEnable() {
    if (m_LayerLow) m_NodeDict[RenderQuality::LowQuality] = *m_LayerLow;
    if (m_LayerMedium) m_NodeDict[RenderQuality::MediumQuality] = *m_LayerMedium;
    if (m_LayerHigh) m_NodeDict[RenderQuality::HighQuality] = *m_LayerHigh;
    ApplyQuality(m_EnableQualityRedirect ? QualityRedirect::RenderQuality() : GameQuality::Quality());
    GameQuality::RegisterQualityChangeHandler(this);
    // Registered with both sources: until a redirect is set, the level still comes from
    // GameQuality and its changes matter.
    if (m_EnableQualityRedirect) QualityRedirect::RegisterQualityChangeHandler(this);
}

void GameQualityChangeNode::OnDisable() {
    GameQuality::UnregisterQualityChangeHandler(this);
    if (m_EnableQualityRedirect) QualityRedirect::UnregisterQualityChangeHandler(this);
}

// Before-apply callbacks are not carried over, so they have to be registered again on the copy.
// The level map is refilled by OnEnable.
std::shared_ptr<Engine::Component> GameQualityChangeNode::Clone() const {
    auto copy = std::make_shared<GameQualityChangeNode>();
    copy->m_LayerLow = m_LayerLow;
    copy->m_LayerMedium = m_LayerMedium;
    copy->m_LayerHigh = m_LayerHigh;
    copy->m_CloseScritp = m_CloseScritp;
    copy->m_EnableQualityRedirect = m_EnableQualityRedirect;
    return copy;
}

void GameQualityChangeNode::OnQualityChanged(RenderQuality, RenderQuality to) {
    ApplyQuality(m_EnableQualityRedirect ? QualityRedirect::RenderQuality() : to);
}

void GameQualityChangeNode::ApplyQuality(RenderQuality quality) {
    // Copies: a before-apply callback may change the node.
    std::vector<ObjectList> lists;
    for (const auto& [level, list] : m_NodeDict) lists.push_back(list);
    // Hiding comes first, so an object in both the low and the medium list ends up shown at
    // medium.
    for (const auto& list : lists) SetActive(&list, false);
    const RenderQuality key =
        quality == RenderQuality::VeryHighQuality ? RenderQuality::HighQuality : quality;
    auto it = m_NodeDict.find(key);
    if (it != m_NodeDict.end()) {
        const ObjectList list = it->second;
        SetActive(&list, true);
    }
}

void GameQualityChangeNode::SetActive(const ObjectList* list, bool active) {
    if (!list) return;
    for (const auto& ref : *list) {
        Engine::SceneObject* obj = ref.Get();
        if (!obj) continue;
        if (m_CloseScritp) {
            auto it = m_BeforeApplyGameQuality.find(obj);
            if (it != m_BeforeApplyGameQuality.end()) {
                // Copied because the callback may unregister itself, which would destroy the
                // function while it runs.
                auto callback = it->second;
                callback(active);
            }
            // The callback may have destroyed the object.
            if (!ref) continue;
        }
        SceneObjectExtensions::TrySetActive(obj, active);
    }
}

void GameQualityChangeNode::RegisterBeforeApplyGameQuality(Engine::SceneObject* obj,
                                                           std::function<void(bool)> callback) {
    if (!obj) return;
    // The first callback for an object stays; a second one is ignored until the first is
    // unregistered.
    m_BeforeApplyGameQuality.try_emplace(obj, std::move(callback));
}

void GameQualityChangeNode::UnregisterBeforeApplyGameQuality(Engine::SceneObject* obj) {
    m_BeforeApplyGameQuality.erase(obj);
}

Qvn::RenderQuality QualityRedirect::RenderQuality() {
    return R().redirect ? *R().redirect : GameQuality::Quality();
}

void QualityRedirect::SetRenderQuality(Qvn::RenderQuality value) {
    const Qvn::RenderQuality from = RenderQuality();
    if (value == from) return;
    // Stored before anyone is told, since nodes ignore the level passed to them and read
    // RenderQuality() again.
    R().redirect = value;
    R().changed.Raise(from, value);
    NotifyQualityHandlers(R().handlers, from, value);
}

Engine::Event<Qvn::RenderQuality, Qvn::RenderQuality>& QualityRedirect::QualityChanged() {
    return R().changed;
}

bool QualityRedirect::RegisterQualityChangeHandler(IGameQualityChangeHandler* handler) {
    return handler && R().handlers.AddUnique(handler);
}
bool QualityRedirect::UnregisterQualityChangeHandler(IGameQualityChangeHandler* handler) {
    return R().handlers.Remove(handler);
}

void QualityRedirect::ResetForTests() {
    R().changed.Clear();
    R().redirect.reset();
    R().handlers.Clear();
}

}  // namespace Qvn::LOD

namespace Qvn {

void GameQualityActiveComp::Start() {
    m_Camera = GetComponent<Engine::Camera>();
    if (auto* camera = m_Camera.Get()) camera->SetForceIntoRenderTexture(false);
    m_Active = false;
    m_Subscription =
        GameQuality::QualityChanged().Add([this](RenderQuality from, RenderQuality to) { Deal(from, to); });
    Deal(RenderQuality::Undefined, RenderQuality::Undefined);
}

// The subscription lasts until destruction, not just until disabling: Deal may deactivate the own
// object, and a later event has to switch it on again.
void GameQualityActiveComp::OnDestroy() {
    GameQuality::QualityChanged().Remove(m_Subscription);
    m_Subscription = 0;
}

std::shared_ptr<Engine::Component> GameQualityActiveComp::Clone() const {
    auto copy = std::make_shared<GameQualityActiveComp>();
    copy->m_RenderQuality = m_RenderQuality;
    copy->m_Behaviours = m_Behaviours;
    return copy;
}

void GameQualityActiveComp::Deal(RenderQuality, RenderQuality) {
    const bool active = GameQuality::Quality() >= m_RenderQuality;
    // The first call applies the state even if it equals the initial m_Active. With a minimum of
    // HighQuality, medium gives off and very high gives on.
    if (!mInitFlag) {
        mInitFlag = true;
    } else if (active == m_Active) {
        return;
    }
    m_Active = active;
    if (!m_Behaviours.empty()) {
        const auto behaviours = m_Behaviours;
        for (const auto& ref : behaviours) {
            if (auto* behaviour = ref.Get()) behaviour->SetEnabled(active);
        }
        return;
    }
    if (auto* obj = GetSceneObject()) obj->SetActive(active);
}

}  // namespace Qvn
