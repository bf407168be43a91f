/*
 * Ties tab toggles to a group that knows which tab is current. A tab joins its QvnTabGroup in
 * OnEnable and leaves in OnDisable, so TabList follows the order of enabling, and lookups by tag
 * or by neighbour search just that list. A value change reaches SetPageAndChildren through a
 * listener, which switches pages, background and object lists. A click makes the tab current and
 * then raises its click event, while TurnTabOn selects a registered tab from code.
 */
#include "core/Runtime/UI/Component/Tab/QvnTab.hpp"

#include <algorithm>

#include "core/Runtime/Scene/Common.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Graphic.hpp"

namespace Qvn::UI {

// ---- tab ------------------------------------------------------------------------------------

QvnTab::QvnTab(const QvnTab& other)
    : Toggle(other),
      TabPage(other.TabPage),
      TabTag(other.TabTag),
      Activate(other.Activate),
      DeActivate(other.DeActivate) {}

void QvnTab::OnEnable() {
    Toggle::OnEnable();
    // The name stands in for a missing tag, so GetTab can find the tab; a tag already present is
    // kept.
    if (TabTag.empty()) TabTag = Name();
    // Zero means no listener is attached, which stops a second one from applying each change
    // twice.
    if (m_valueChangedHandle == 0)
        m_valueChangedHandle = OnValueChanged().AddListener([this](bool on) { SetPageAndChildren(on); });
    if (auto* group = dynamic_cast<QvnTabGroup*>(Group())) {
        // Remembered so that OnDisable leaves the group joined here, whatever Group() answers by
        // then.
        m_TabGroup = group;
        group->RegisterTab(this, true);
    }
    SetSubChild(IsOn());
}

void QvnTab::OnDisable() {
    Toggle::OnDisable();
    OnValueChanged().RemoveListener(m_valueChangedHandle);
    m_valueChangedHandle = 0;
    if (QvnTabGroup* group = m_TabGroup.Get()) group->UnregisterTab(this, true);
}

void QvnTab::SetIsOnWithoutNotify(bool on) {
    Toggle::SetIsOnWithoutNotify(on);
    SetPageAndChildren(on);
}

void QvnTab::SetPageAndChildren(bool active) {
    for (const auto& page : TabPage)
        if (Engine::SceneObject* o = page.Get()) o->SetActive(active);
    if (Engine::Graphic* g = TargetGraphic())
        if (Engine::CanvasRenderer* cr = g->GetCanvasRenderer()) cr->SetCull(active);
    SetSubChild(active);
}

void QvnTab::SetSubChild(bool active) {
    for (const auto& o : Activate)
        if (Engine::SceneObject* obj = o.Get()) obj->SetActive(active);
    // Runs second, so an object in both lists ends up inactive when the tab turns on.
    for (const auto& o : DeActivate)
        if (Engine::SceneObject* obj = o.Get()) obj->SetActive(!active);
}

Engine::EventHandle QvnTab::AddTabClickEvent(
    std::function<void(QvnTab*, Engine::PointerEventData&)> handler) {
    return m_TabClick.AddListener(std::move(handler));
}

void QvnTab::RemoveTabClickEvent(Engine::EventHandle handler) { m_TabClick.RemoveListener(handler); }

void QvnTab::Set(Engine::SceneObject* obj, bool state) {
    if (!obj) return;
    StartRoutine(SetLater(obj, state));
}

// Takes a Ref because the object may be destroyed during the one-frame wait; its active flag is
// compared after the wait for the same reason.
Engine::Routine QvnTab::SetLater(Engine::Ref<Engine::SceneObject> obj, bool state) {
    co_yield nullptr;
    if (Engine::SceneObject* o = obj.Get(); o && o->ActiveSelf() != state) o->SetActive(state);
}

void QvnTab::OnPointerClick(Engine::PointerEventData& e) {
    Toggle::OnPointerClick(e);
    // Set before the click handlers run, so a handler reading CurTab sees the clicked tab.
    if (QvnTabGroup* group = m_TabGroup.Get()) group->CurTab(this);
    if (m_TabClick.Count() > 0) m_TabClick.Invoke(this, e);
}

// ---- group ----------------------------------------------------------------------------------

QvnTabGroup::QvnTabGroup(const QvnTabGroup& other)
    : ToggleGroup(other),
      isVertical(other.isVertical),
      Tabs(other.Tabs),
      Pages(other.Pages),
      mDefaultTab(other.mDefaultTab) {}

void QvnTabGroup::Start() {
    ToggleGroup::Start();
    // TurnTabOn refuses an unregistered tab, so the default tab must have joined the group before
    // this runs.
    if (QvnTab* def = mDefaultTab.Get()) {
        // Off and on again, so the default's pages and lists are applied even when it was on.
        def->SetIsOn(false);
        TurnTabOn(def);
    }
}

void QvnTabGroup::TurnTabOn(QvnTab* tab, Callback onTurnOn) {
    if (!tab) {
        Engine::Log::Error("Tab can not be null");
        return;
    }
    if (!IsRegistered(tab)) {
        Engine::Log::Error("Tab " + tab->Name() + " is not part of this tag group, path: " +
                           Common::GetHierarchyPath(tab->GetSceneObject()));
        return;
    }
    // Assigned before the toggle changes, so value-changed listeners already see the new current
    // tab.
    mCurTab = tab;
    tab->SetIsOn(true);
    NotifyToggleOn(tab, true);
    if (onTurnOn) StartRoutine(InvokeNextFrame(std::move(onTurnOn)));
}

void QvnTabGroup::TurnTabOn(const std::string& tabTag, Callback onTurnOn) {
    TurnTabOn(GetTab(tabTag), std::move(onTurnOn));
}

// The callback is taken by value so that it lives in the routine across the yield; a reference
// could dangle by then.
Engine::Routine QvnTabGroup::InvokeNextFrame(Callback callback) {
    co_yield nullptr;
    callback();
}

void QvnTabGroup::SetDefaultTabOn(const std::string& tabTag) {
    // An unknown tag leaves the earlier default in place.
    if (QvnTab* tab = GetTab(tabTag)) mDefaultTab = tab;
}

void QvnTabGroup::RegisterTab(QvnTab* tab, bool registerToggle) {
    if (!tab) return;
    if (registerToggle) RegisterToggle(tab);
    // A repeated registration keeps the tab's place and adds no second entry, which would make
    // stepping visit it twice.
    if (std::none_of(TabList.begin(), TabList.end(),
                     [tab](const Engine::Ref<QvnTab>& r) { return r.Get() == tab; }))
        TabList.emplace_back(tab);
}

void QvnTabGroup::UnregisterTab(QvnTab* tab, bool unregisterToggle) {
    if (!tab) return;
    if (unregisterToggle) UnregisterToggle(tab);
    // A tab that registers again goes to the end: A, B, C becomes B, C, A once A is disabled and
    // enabled.
    std::erase_if(TabList, [tab](const Engine::Ref<QvnTab>& r) { return r.Get() == tab; });
}

Engine::EventHandle QvnTabGroup::AddSingleTabClickEvent(QvnTab* tab, TabClickHandler handler) {
    return tab ? tab->AddTabClickEvent(std::move(handler)) : 0;
}

void QvnTabGroup::RemoveSingleTabClickEvent(QvnTab* tab, Engine::EventHandle handler) {
    if (tab) tab->RemoveTabClickEvent(handler);
}

int QvnTabGroup::AddTabsClickEvent(const TabClickHandler& handler) {
    std::vector<std::pair<Engine::Ref<QvnTab>, Engine::EventHandle>> added;
    // Reaches the tabs listed at this moment; one that registers later does not get the handler.
    for (const auto& r : TabList)
        if (QvnTab* tab = r.Get()) added.emplace_back(tab, tab->AddTabClickEvent(handler));
    m_tabsClick.emplace_back(++m_lastTabsClick, std::move(added));
    return m_lastTabsClick;
}

void QvnTabGroup::RemoveTabsClickEvent(int handler) {
    for (auto it = m_tabsClick.begin(); it != m_tabsClick.end(); ++it) {
        if (it->first != handler) continue;
        // Uses the recorded pairs instead of TabList, so a tab that has left the group since still
        // loses its handler.
        for (const auto& [tab, handle] : it->second)
            if (QvnTab* t = tab.Get()) t->RemoveTabClickEvent(handle);
        m_tabsClick.erase(it);
        return;
    }
}

// Gives -1 without a current tab or when it is not listed, for example while disabled. Any other
// result proves TabList is not empty, which the modulo in FindNextTab relies on.
int QvnTabGroup::IndexOfCurrent() const {
    QvnTab* cur = mCurTab.Get();
    if (!cur) return -1;
    for (size_t i = 0; i < TabList.size(); ++i)
        if (TabList[i].Get() == cur) return static_cast<int>(i);
    return -1;
}

QvnTab* QvnTabGroup::FindNextTab() const {
    const int i = IndexOfCurrent();
    if (i < 0) return nullptr;
    // With three tabs, index 2 gives (2 + 1) % 3 = 0, the first tab; a lone tab is its own
    // neighbour.
    return TabList[(static_cast<size_t>(i) + 1) % TabList.size()].Get();
}

QvnTab* QvnTabGroup::FindPreviousTab() const {
    const int i = IndexOfCurrent();
    if (i < 0) return nullptr;
    // Index 0 is handled apart because subtracting 1 from an unsigned zero would wrap; with three
    // tabs it gives 2.
    return TabList[i == 0 ? TabList.size() - 1 : static_cast<size_t>(i) - 1].Get();
}

QvnTab* QvnTabGroup::GetTab(const std::string& tabTag) const {
    // When two tabs share a tag, the one earlier in the list wins.
    for (const auto& r : TabList)
        if (QvnTab* tab = r.Get(); tab && tab->TabTag == tabTag) return tab;
    return nullptr;
}

}  // namespace Qvn::UI
