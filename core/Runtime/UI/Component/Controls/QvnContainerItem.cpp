/*
 * Keeps one selected flag and shows or hides three object lists to match it: ControlChilds and
 * ControlChildsOn when selected, ControlChildsOff when not. Awake takes the starting flag from the
 * objects themselves; later the click path and the Selected setter change it, and only the click
 * path calls onSelectedChange.
 */
#include "core/Runtime/UI/Component/Controls/QvnContainerItem.hpp"

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/UI/EventTrigger.hpp"

namespace Qvn::UI {

void QvnContainerItem::SetActive(const RectList& list, bool active) {
    for (const auto& r : list)
        if (Engine::RectTransform* rt = r.Get())
            if (Engine::SceneObject* o = rt->GetSceneObject()) o->SetActive(active);
}

void QvnContainerItem::RefreshSelectState(bool selected) {
    SetActive(ControlChilds, selected);
    SetActive(ControlChildsOn, selected);
    SetActive(ControlChildsOff, !selected);
}

void QvnContainerItem::Click() { OnClick(GetSceneObject(), nullptr); }

void QvnContainerItem::OnClick(Engine::SceneObject*, Engine::PointerEventData*) {
    Selected(!Selected());
    if (onSelectedChange) onSelectedChange(m_Selected);
    // The callback may have changed the selection or the objects, so the lists are set again from
    // the current flag.
    RefreshSelectState(m_Selected);
}

void QvnContainerItem::Awake() {
    if (!GetComponent<Engine::EventTrigger>()) GetSceneObject()->AddComponent<Engine::EventTrigger>();
    // The first entry whose object is itself active decides the starting state.
    for (const auto& r : ControlChilds) {
        Engine::RectTransform* rt = r.Get();
        if (rt && rt->GetSceneObject() && rt->GetSceneObject()->ActiveSelf()) {
            m_Selected = true;
            break;
        }
    }
    // One active entry is enough to switch on the rest of ControlChilds; onSelectedChange is not
    // called for this starting state.
    SetActive(ControlChilds, m_Selected);
    SetActive(ControlChildsOn, m_Selected);
    SetActive(ControlChildsOff, !m_Selected);
    if (auto* hub = GetComponent<EventTriggerListener>())
        hub->AddListener(EventTriggerType::Click,
                         [this](Engine::SceneObject* go, Engine::PointerEventData& e) { OnClick(go, &e); });
}

}  // namespace Qvn::UI
