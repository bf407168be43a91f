#pragma once
// A selectable item that flips its selected state on each click and shows one of two object
// lists accordingly. Its object also carries the engine's event trigger (added on waking when
// missing); clicks arrive through the pointer hub on the same object, when there is one.

#include <functional>
#include <vector>

#include "engine/Component.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

class QvnContainerItem : public Engine::Component {
public:
    using RectList = std::vector<Engine::Ref<Engine::RectTransform>>;

    QvnContainerItem() = default;
    QvnContainerItem(const QvnContainerItem& other)
        : Component(other),
          ControlChildsOn(other.ControlChildsOn),
          ControlChildsOff(other.ControlChildsOff),
          ControlChilds(other.ControlChilds) {}

    RectList ControlChildsOn;
    RectList ControlChildsOff;
    RectList ControlChilds;
    std::function<void(bool)> onSelectedChange;

    bool Selected() const { return m_Selected; }
    void Selected(bool selected) {
        m_Selected = selected;
        RefreshSelectState(selected);
    }
    void RefreshSelectState(bool selected);
    static void SetActive(const RectList& list, bool active);
    void Click();
    void OnClick(Engine::SceneObject* go, Engine::PointerEventData* eventData);

protected:
    void Awake() override;
    void OnDestroy() override { onSelectedChange = nullptr; }

private:
    bool m_Selected = false;
};

}  // namespace Qvn::UI
