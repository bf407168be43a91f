/*
 * Implements click-driven widgets and an image whose corners can be shifted. The button widgets
 * hook their listeners in Start and afterwards only react to clicks. The accordion pairs three
 * parallel arrays by index and keeps at most one entry recorded as open in currentActiveIndex,
 * where -1 means none. Listeners hold a weak reference and check it before using the component,
 * because the button's listener list may outlive it.
 */
#include "core/Runtime/UI/Component/Widgets/SmallWidgets.hpp"

#include <algorithm>
#include <functional>

#include "engine/Log.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Mesh.hpp"

namespace Qvn::UI {

// ---- buttons -----------------------------------------------------------------------------

void BtnDropDown::Start() {
    if (auto* button = GetComponent<Engine::Button>()) {
        std::weak_ptr<Engine::Object> self = weak_from_this();
        button->OnClick().AddListener([self, this] {
            if (Engine::IsAlive(self.lock())) OnBtnDropDownClicked();
        });
    }
}

void BtnDropDown::OnBtnDropDownClicked() {
    // The flag is passed before it flips: when it is true the list is shown and the flag becomes
    // false, so the next click hides the list.
    ListShowControl(mIsHiden);
    mIsHiden = !mIsHiden;
}

void BtnDropDown::ListShowControl(bool showOrHide) {
    if (Engine::SceneObject* list = ListView.Get()) list->SetActive(showOrHide);
}

namespace {
// The first active object of that name in the loaded scenes, depth first.
Engine::SceneObject* FindActiveByName(const std::string& name) {
    std::function<Engine::SceneObject*(Engine::SceneObject*)> walk =
        [&](Engine::SceneObject* o) -> Engine::SceneObject* {
        // An inactive object ends the search of its whole branch, so nothing below it is visited.
        if (!o->ActiveInHierarchy()) return nullptr;
        if (o->Name() == name) return o;
        for (const auto& c : o->Children())
            if (Engine::SceneObject* hit = walk(c.get())) return hit;
        return nullptr;
    };
    for (Engine::Scene* scene : Engine::SceneManager::LoadedScenes())
        for (const auto& root : scene->GetRootObjects())
            if (Engine::SceneObject* hit = walk(root.get())) return hit;
    return nullptr;
}
}  // namespace

void BtnGiftController::Start() {
    m_button = GetComponent<Engine::Button>();
    m_arrow = FindActiveByName("IconArrow");
    // Without a button or an arrow active at this moment no listener is added, and clicks leave
    // the arrow alone.
    if (!m_button.Get() || !m_arrow.Get()) return;
    std::weak_ptr<Engine::Object> self = weak_from_this();
    m_button->OnClick().AddListener([self, this] {
        if (!Engine::IsAlive(self.lock())) return;
        if (Engine::SceneObject* arrow = m_arrow.Get()) {
            Engine::Vector3 e = arrow->LocalEulerAngles();
            // Half a turn per click: z goes from 0 to 180, and the next click brings it to an
            // angle equivalent to 0.
            arrow->SetLocalEulerAngles({e.x, e.y, e.z + 180});
        }
    });
}

// ---- accordion -----------------------------------------------------------------------------

int DropDownList::EntryCount() const {
    // The shortest array sets the limit, so each index below it is valid in all three: sizes 4, 3
    // and 4 give 3 usable entries.
    return static_cast<int>(std::min({btnDropDowns.size(), listViews.size(), btnHideUps.size()}));
}

void DropDownList::Activate(const std::vector<Engine::Ref<Engine::SceneObject>>& list, int index,
                            bool active) {
    // Out-of-range indices and empty references are skipped quietly, which lets callers switch all
    // three parts of an entry without checking each one.
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    if (Engine::SceneObject* o = list[static_cast<std::size_t>(index)].Get()) o->SetActive(active);
}

void DropDownList::Start() {
    currentActiveIndex = defaultListViewIndex;
    const int n = EntryCount();
    if (n != static_cast<int>(btnDropDowns.size()) || n != static_cast<int>(listViews.size()) ||
        n != static_cast<int>(btnHideUps.size()))
        Engine::Log::Error("DropDownList: the button, list and close arrays differ in length; " +
                           std::to_string(n) + " entries are used");
    std::weak_ptr<Engine::Object> self = weak_from_this();
    for (int i = 0; i < n; ++i) {
        Engine::SceneObject* open = btnDropDowns[static_cast<std::size_t>(i)].Get();
        Engine::SceneObject* close = btnHideUps[static_cast<std::size_t>(i)].Get();
        if (open) {
            auto* b = open->GetComponent<Engine::Button>();
            if (!b) b = open->AddComponent<Engine::Button>();
            // The index is captured by value, so each button keeps its own entry number after the
            // loop ends.
            b->OnClick().AddListener([self, this, i] {
                if (Engine::IsAlive(self.lock())) ShowListView(i);
            });
        }
        if (close) {
            auto* b = close->GetComponent<Engine::Button>();
            if (!b) b = close->AddComponent<Engine::Button>();
            b->OnClick().AddListener([self, this, i] {
                if (Engine::IsAlive(self.lock())) HideListView(i);
            });
        }
        // Every entry begins closed, with its open button visible and its close button and list
        // hidden; the default entry is opened after the loop.
        Activate(btnDropDowns, i, true);
        Activate(btnHideUps, i, false);
        Activate(listViews, i, false);
    }
    if (defaultListViewIndex < 0 || defaultListViewIndex >= n) {
        Engine::Log::Error("DropDownList: default index " + std::to_string(defaultListViewIndex) +
                           " lies outside the entries; no list is opened");
        // Replaces the rejected default stored at the top, so the first ShowListView has no
        // previous entry to close. With 3 entries, a default of 3 ends up here.
        currentActiveIndex = -1;
        return;
    }
    Activate(btnDropDowns, defaultListViewIndex, false);
    Activate(btnHideUps, defaultListViewIndex, true);
    Activate(listViews, defaultListViewIndex, true);
}

void DropDownList::ShowListView(int index) {
    if (index < 0 || index >= EntryCount()) return;
    // The previous entry is closed before the new one opens. Going from 0 to 2 restores the open
    // button of 0 and then reveals list 2; asking for the entry already open still leaves it open,
    // because the opening calls come last.
    if (currentActiveIndex != -1) {
        Activate(listViews, currentActiveIndex, false);
        Activate(btnHideUps, currentActiveIndex, false);
        Activate(btnDropDowns, currentActiveIndex, true);
    }
    Activate(listViews, index, true);
    Activate(btnHideUps, index, true);
    Activate(btnDropDowns, index, false);
    currentActiveIndex = index;
}

void DropDownList::HideListView(int index) {
    if (index < 0 || index >= EntryCount()) return;
    Activate(listViews, index, false);
    Activate(btnHideUps, index, false);
    Activate(btnDropDowns, index, true);
    currentActiveIndex = -1;
}

// ---- skewed image --------------------------------------------------------------------------

void UISkewImage::OnPopulateMesh(Engine::VertexHelper& vh) {
    // The base class has to fill the mesh first, since the loop moves the vertices it produced.
    RawImage::OnPopulateMesh(vh);
    Engine::UIVertex v;
    for (int i = 0; i < vh.CurrentVertCount(); ++i) {
        vh.PopulateUIVertex(v, i);
        // Vertices 0 to 3 each take their own offset, and any later vertex shares the fourth,
        // which keeps the index within those four. The change is made on the local v and reaches
        // the mesh only through SetUIVertex.
        v.position = v.position + m_offsets[std::min(i, 3)];
        vh.SetUIVertex(v, i);
    }
}

}  // namespace Qvn::UI
