#pragma once
// Tabs on the engine's toggles: a tab shows its pages and swaps two object lists as it turns
// on or off, hides its background graphic while on, and reports clicks through TabClick. A
// tab group keeps its enabled tabs in order, the current and the default tab, turns tabs on
// by reference or tag (with a callback one frame later) and steps between them with
// wrap-around.

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn::UI {

class QvnTabGroup;
class QvnTab;

using PointerTabFunc = Engine::UnityEvent<QvnTab*, Engine::PointerEventData&>;

class QvnTab : public Engine::Toggle {
public:
    QvnTab() = default;
    QvnTab(const QvnTab& other);

    std::vector<Engine::Ref<Engine::SceneObject>> TabPage;
    std::string TabTag;
    std::vector<Engine::Ref<Engine::SceneObject>> Activate;
    std::vector<Engine::Ref<Engine::SceneObject>> DeActivate;
    Engine::Ref<QvnTabGroup> m_TabGroup;

    PointerTabFunc& TabClick() { return m_TabClick; }

    // Without the value-changed event, then pages and children applied for `on`.
    void SetIsOnWithoutNotify(bool on);
    void SetPageAndChildren(bool active);
    void SetSubChild(bool active);
    Engine::EventHandle AddTabClickEvent(std::function<void(QvnTab*, Engine::PointerEventData&)> handler);
    void RemoveTabClickEvent(Engine::EventHandle handler);
    // One frame later, on a routine of this tab: obj's active flag set to state when it differs.
    void Set(Engine::SceneObject* obj, bool state);

    void OnPointerClick(Engine::PointerEventData& e) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static Engine::Routine SetLater(Engine::Ref<Engine::SceneObject> obj, bool state);

    PointerTabFunc m_TabClick;
    Engine::EventHandle m_valueChangedHandle = 0;
};

class QvnTabGroup : public Engine::ToggleGroup {
public:
    using Callback = std::function<void()>;

    QvnTabGroup() = default;
    QvnTabGroup(const QvnTabGroup& other);

    std::vector<Engine::Ref<QvnTab>> TabList;
    bool isVertical = true;
    Engine::Ref<Engine::SceneObject> Tabs;
    Engine::Ref<Engine::SceneObject> Pages;
    Engine::Ref<QvnTab> mCurTab;
    Engine::Ref<QvnTab> mDefaultTab;

    QvnTab* CurTab() const { return mCurTab.Get(); }
    void CurTab(QvnTab* tab) { mCurTab = tab; }

    // Errors (and nothing changed) for a missing tab or one of another group.
    void TurnTabOn(QvnTab* tab, Callback onTurnOn = {});
    void TurnTabOn(const std::string& tabTag, Callback onTurnOn = {});
    void SetDefaultTabOn(const std::string& tabTag);
    void SetDefaultTabOn(QvnTab* tab) { mDefaultTab = tab; }
    void RegisterTab(QvnTab* tab, bool registerToggle);
    void UnregisterTab(QvnTab* tab, bool unregisterToggle);
    using TabClickHandler = std::function<void(QvnTab*, Engine::PointerEventData&)>;
    // 0 for a missing tab.
    Engine::EventHandle AddSingleTabClickEvent(QvnTab* tab, TabClickHandler handler);
    void RemoveSingleTabClickEvent(QvnTab* tab, Engine::EventHandle handler);
    // The handler on every tab of TabList; the returned id removes it from all of them.
    int AddTabsClickEvent(const TabClickHandler& handler);
    void RemoveTabsClickEvent(int handler);
    QvnTab* FindNextTab() const;
    QvnTab* FindPreviousTab() const;
    QvnTab* GetTab(const std::string& tabTag) const;
    void SubTab(int index) {}

protected:
    void Start() override;

private:
    static Engine::Routine InvokeNextFrame(Callback callback);
    int IndexOfCurrent() const;

    std::vector<std::pair<int, std::vector<std::pair<Engine::Ref<QvnTab>, Engine::EventHandle>>>> m_tabsClick;
    int m_lastTabsClick = 0;
};

}  // namespace Qvn::UI
