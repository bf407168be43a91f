/*
 * Keeps the open windows, decides which is on top, and takes them through showing, covering,
 * hiding and reuse. A show call gets a window from the cache pool, gives it its data, shows it and
 * puts its name at the front of the order. A single hide takes the name out first, waits for a
 * hide animation if there is one, then works out blur, camera zoom and focus for what remains.
 * Pop-ups can wait in a queue, and proxies live in a separate list outside the order. All of it
 * shares one State object without locking, so calls belong on one thread.
 */
#include "core/Runtime/UI/Window/WndMgr.hpp"

#include <algorithm>
#include <deque>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/UI/Window/UIBlur.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WindowComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::UI {

namespace {

using Window = WndMgr::Window;

// m_AllUIsDict owns the windows, while m_UIOrderStack holds just their names, with the first entry
// as the top window. The two can disagree for a moment, as when Pop takes a name off the order
// before DoHide drops the window, so code that walks the order has to cope with Find returning
// null.
struct State {
    Engine::Ref<UICommonBluredBackground> CommonBlurredBackground;
    Engine::Event<> OnUIStackEmpty, OnShowUI, OnUIHideAll;
    bool EnableUICache = false;
    bool BlockZoom = false;
    std::vector<std::pair<std::string, Window>> m_AllUIsDict;  // insertion order
    LinkedHashList<std::string, void> m_UIOrderStack;
    std::vector<std::pair<std::string, Window>> m_ProxyUIs;
    std::unique_ptr<CachePool<Window, WndMgr::UICreateData>> m_UICachePool;
    std::deque<std::pair<WindowType, std::shared_ptr<UIData>>> m_CachePopWindows;
    std::string m_CurPopType;
    bool bUseUICamera = false;
    std::int32_t m_OrderCounter = 100;
    Engine::Ref<Engine::Camera> UICamera;
    Engine::EventHandle pauseHandle = 0;
};

Window CreateWnd(const WndMgr::UICreateData& info);
void DestroyWnd(Window w);
bool CheckWndCache(const Window& w);

State& S() {
    // Allocated once and not deleted, so the windows and events held here are not torn down during
    // static destruction at exit.
    static State* s = [] {
        auto* state = new State();
        state->m_UICachePool = std::make_unique<CachePool<Window, WndMgr::UICreateData>>(
            6, 2, CreateWnd, DestroyWnd, CheckWndCache);
        return state;
    }();
    return *s;
}

Window CreateWnd(const WndMgr::UICreateData& info) {
    Window w = info.t.create ? info.t.create() : nullptr;
    if (!w) return nullptr;
    w->IsLoading = true;
    w->Initialize(info.name, info.data);
    return w;
}

void DestroyWnd(Window w) {
    if (!w) return;
    if (w->IsActive()) w->Hide();
    w->Destroy(true);
}

// The manager's switch and the window's own EnableCache both have to agree; the switch starts off,
// so by default this is false for all windows.
bool CheckWndCache(const Window& w) { return S().EnableUICache && w && w->EnableCache(); }

void ReleaseToCache(const std::string& name, const Window& w) { S().m_UICachePool->Release(name, w); }

// Runs fn once, the next time the window's template is set up.
void OnceLoaded(const Window& w, std::function<void()> fn) {
    // The handle is known only once Add has returned, so the callback holds a shared cell that is
    // filled afterwards. It holds the window weakly, because the window owns the event and a
    // strong pointer would keep it alive through its own callback list.
    auto handle = std::make_shared<Engine::EventHandle>(0);
    std::weak_ptr<UIBase> weak = w;
    *handle = w->UILoaded.Add([weak, handle, fn = std::move(fn)] {
        if (auto self = weak.lock()) self->UILoaded.Remove(*handle);
        fn();
    });
}

bool Hides(const Window& w) { return w && (w->IsFullScreen() || w->NeedHideWhenShowFullScreen()); }

// Templates loaded before Init still bring the framework's components.
[[maybe_unused]] const bool g_fieldsRegistered = (RegisterWindowComponentFields(), true);

}  // namespace

WindowType WindowType::ByName(const std::string& registeredName) {
    auto info = Engine::TypeRegistry::Find(registeredName);
    // An unregistered name is paired with typeid(void), which no window's type equals, so the
    // instance check fails for it. For a registered one the exact dynamic type is compared: a
    // class derived from it does not match.
    std::string shortName = info ? info->shortName : registeredName;
    std::type_index registered = info ? info->type : std::type_index(typeid(void));
    return {shortName,
            [registeredName]() -> std::shared_ptr<UIBase> {
                return Engine::TypeRegistry::Create<UIBase>(registeredName);
            },
            [registered](const UIBase& w) { return std::type_index(typeid(w)) == registered; }};
}

// ---- lookups --------------------------------------------------------------------------------

Window WndMgr::Find(const std::string& name) {
    for (const auto& [key, w] : S().m_AllUIsDict)
        if (key == name) return w;
    return nullptr;
}

// Returned by value, so a caller can loop over the copy while Hide calls change the real list, and
// its shared pointers keep the windows alive meanwhile.
std::vector<std::pair<std::string, Window>> WndMgr::Shown() { return S().m_AllUIsDict; }
std::vector<std::pair<std::string, Window>> WndMgr::Proxies() { return S().m_ProxyUIs; }

std::vector<std::string> WndMgr::OrderNames() {
    std::vector<std::string> names;
    for (const auto& n : S().m_UIOrderStack) names.push_back(n);
    return names;
}

Window WndMgr::Get(const std::string& name) { return Find(name.empty() ? std::string("UIBase") : name); }

Window WndMgr::GetTop() {
    if (S().m_UIOrderStack.Count() == 0) return nullptr;
    return Find(S().m_UIOrderStack.PeekFirst());
}

bool WndMgr::IsUIStackEmpty() { return S().m_UIOrderStack.Count() == 0; }

bool WndMgr::Exist(const std::string* menuName, const UIBase* menu) {
    // A null name gives false, while an empty one falls back to the name of menu.
    if (!menuName) return false;
    std::string name = *menuName;
    if (name.empty()) {
        if (!menu) return false;
        name = menu->Name();
    }
    return S().m_UIOrderStack.ContainsKey(name);
}

bool WndMgr::IsUIOnTop(const UIBase* menu) {
    if (!menu || !menu->IsLogicShown() || !S().m_UIOrderStack.ContainsKey(menu->Name())) return false;
    // Goes from the top down and skips windows that are not logically shown. With the order A, B,
    // C and just A not shown, B is on top and C is not.
    for (const auto& name : OrderNames()) {
        Window w = Find(name);
        if (!w) continue;
        if (w.get() == menu) return true;
        if (w->IsLogicShown()) return false;
    }
    return false;
}

bool WndMgr::IsAnyUIShown() {
    for (const auto& [key, w] : Shown())
        if (w->IsLogicShown()) return true;
    return false;
}

int WndMgr::GetFullScreenUICount() {
    int n = 0;
    for (const auto& [key, w] : Shown())
        if (w->IsFullScreen() && w->IsLogicShown()) ++n;
    return n;
}

// Unlike GetFullScreenUICount, this ignores whether the window is logically shown: with one
// registered full-screen window that is not shown, the count is 0 and this is true.
bool WndMgr::HasLogicFullScreenUI() {
    for (const auto& [key, w] : Shown())
        if (w->IsFullScreen()) return true;
    return false;
}

std::string WndMgr::PrintShownUIName() {
    std::string out;
    for (const auto& [key, w] : Shown())
        if (w->IsLogicShown()) out += key + ":" + w->Name() + ";";
    return out;
}

// ---- showing --------------------------------------------------------------------------------

Window WndMgr::ShowTyped(const WindowType& type, const std::string& inName, std::shared_ptr<UIData> data,
                         bool hideAll) {
    const std::string name = inName.empty() ? type.className : inName;
    S().OnShowUI.RaiseGuarded();
    if (Window existing = Find(name)) {
        if (!type.IsInstance(*existing)) {
            D::Error("[WndMgr] " + name + " is shown as " + existing->ClassName() + ", not as " +
                     type.className);
            return nullptr;
        }
        // A window already on top is returned as it is and the new data is dropped. For one
        // further down the refresh has to come before MoveToFirst, because it uses GetTop to find
        // the window that loses focus; after the move that would be this window itself.
        if (GetTop() != existing) {
            DoRefreshLoadedMenu(existing, std::move(data));
            S().m_UIOrderStack.MoveToFirst(name);
            existing->RefreshOrder();
        }
        return existing;
    }
    if (hideAll) HideAll();
    Window w = S().m_UICachePool->Get(name, UICreateData{name, type, data});
    if (!w) return nullptr;
    DoShow(name, w, std::move(data));
    return w;
}

Window WndMgr::Show(const std::string& name, const WindowType& type, std::shared_ptr<UIData> data) {
    if (Window existing = Find(name)) return existing;
    Window w = S().m_UICachePool->Get(name, UICreateData{name, type, data});
    if (!w) return nullptr;
    DoShow(name, w, std::move(data));
    return w;
}

void WndMgr::DoShow(const std::string& name, const Window& u, std::shared_ptr<UIData> data) {
    u->InitData(std::move(data));
    const EPopPanelType type = u->PopPanelType();
    // An exclusive pop-up clears the others away when it opens, and is itself hidden when another
    // window opens over it; other top windows just lose focus.
    if (type == EPopPanelType::PopUpMaskExclusive) HideAll();
    if (Window top = GetTop()) {
        if (top->PopPanelType() == EPopPanelType::PopUpMaskExclusive)
            Hide(top->Name());
        else
            top->LostFocus();
    }
    UICommonBluredBackground* blur = CommonBlurredBackground();
    if (UIPanelRules::NeedBackgroundBlur(type) && blur) {
        // Showing waits for the background's callback, and the weak pointer lets a window that has
        // gone by then be skipped.
        std::weak_ptr<UIBase> weak = u;
        blur->Show(true, [weak] {
            if (auto w = weak.lock()) w->Show();
        });
    } else {
        u->Show();
    }
    if (UIPanelRules::IsNeedBlockZoom(type)) EnableCameraZoom(false);
    if (u->IsFullScreen()) {
        // UICanvasShow needs the template's canvas group, so a window still loading gets its
        // full-screen treatment later. By then it is in the order and others may have opened above
        // it, hence true for fromBelow; in the direct case it is not in the order yet.
        if (u->IsLoading)
            OnceLoaded(u, [weak = std::weak_ptr<UIBase>(u)] {
                if (auto w = weak.lock()) FullScreenShown(w, true);
            });
        else
            FullScreenShown(u, false);
    }
    // Registered after the steps above, which rely on GetTop giving the window being covered.
    // Removing the name first lets AddFirst put it at the front.
    S().m_AllUIsDict.emplace_back(name, u);
    S().m_UIOrderStack.Remove(name);
    S().m_UIOrderStack.AddFirst(name);
}

void WndMgr::FullScreenShown(const Window& u, bool fromBelow) {
    const EPopPanelType type = u->PopPanelType();
    if (UICommonBluredBackground* blur = CommonBlurredBackground()) {
        if (!UIPanelRules::NeedBackgroundBlur(type)) blur->Hide();
        if (UIPanelRules::NeedBackGroundBlurWithoutBg(type)) blur->HideBgWithoutCallBack();
    }
    HideOtherUI(u, fromBelow);
    UICanvasShow(u.get());
}

void WndMgr::HideOtherUI(const Window& u, bool fromBelow) {
    auto names = OrderNames();
    std::size_t start = 0;
    if (fromBelow) {
        auto it = std::find(names.begin(), names.end(), u->Name());
        if (it != names.end()) start = static_cast<std::size_t>(it - names.begin()) + 1;
    }
    // Hides one window and stops, since those further down were hidden in their turn. With
    // full-screen A, then B, then C opened, C hides B and A is already hidden; closing C makes
    // DoHide show B again and A stays hidden.
    for (std::size_t i = start; i < names.size(); ++i) {
        Window w = Find(names[i]);
        if (!w || w == u || !Hides(w)) continue;
        if (w->IsLoading)
            OnceLoaded(w, [weak = std::weak_ptr<UIBase>(w)] {
                if (auto x = weak.lock()) UICanvasHide(x.get());
            });
        else
            UICanvasHide(w.get());
        return;
    }
}

void WndMgr::DoRefreshLoadedMenu(const Window& u, std::shared_ptr<UIData> data) {
    u->InitData(std::move(data));
    u->ReShow();
    if (Window top = GetTop()) {
        if (top->PopPanelType() == EPopPanelType::PopUpMaskExclusive)
            Hide(top->Name());
        else
            top->LostFocus();
    }
    const EPopPanelType type = u->PopPanelType();
    UICommonBluredBackground* blur = CommonBlurredBackground();
    if (UIPanelRules::NeedBackgroundBlur(type) && blur) {
        blur->Show(true, {});
        if (UIPanelRules::NeedBackGroundBlurWithoutBg(type)) blur->HideBgWithoutCallBack();
    } else if (u->IsFullScreen() && blur) {
        blur->Hide();
    }
    if (UIPanelRules::IsNeedBlockZoom(type)) EnableCameraZoom(false);
    if (u->IsFullScreen()) {
        // The loop may hit u itself, as it is still at its old place in the order; showing u comes
        // last so that it ends up visible.
        for (const auto& name : OrderNames()) {
            Window w = Find(name);
            if (!Hides(w)) continue;
            UICanvasHide(w.get());
            break;
        }
        UICanvasShow(u.get());
    }
}

void WndMgr::UICanvasHide(UIBase* ui) {
    auto* group = ui && ui->gameObject() ? ui->gameObject()->GetComponent<Engine::CanvasGroup>() : nullptr;
    if (!group) {
        if (ui && D::I())
            D::I()->Warning("[WndMgr] " + ui->Name() + " should contains canvas group", __func__);
        return;
    }
    // Hidden by alpha and raycasts alone: the window's own Hide does not run, and it stays in the
    // list and the order. AfterHide reads IsRenderShown, so the flag has to follow the canvas.
    group->SetAlpha(0);
    group->SetBlocksRaycasts(false);
    ui->IsRenderShown = false;
}

void WndMgr::UICanvasShow(UIBase* ui) {
    auto* group = ui && ui->gameObject() ? ui->gameObject()->GetComponent<Engine::CanvasGroup>() : nullptr;
    if (!group) {
        if (ui && D::I())
            D::I()->Warning("[WndMgr] " + ui->Name() + " should contains canvas group", __func__);
        return;
    }
    group->SetAlpha(1);
    group->SetBlocksRaycasts(true);
    ui->IsRenderShown = true;
}

// ---- hiding ---------------------------------------------------------------------------------

void WndMgr::Hide(UIBase* ui) {
    if (!ui) return;
    if (Find(ui->Name()))
        Hide(ui->Name());
    else
        Hide(ui->ClassName());
}

void WndMgr::Hide(const std::string& inName) {
    if (S().m_UIOrderStack.Count() == 0) return;
    const std::string name = inName.empty() ? S().m_UIOrderStack.PeekFirst() : inName;
    if (Window w = Find(name)) RoutineMgr::StartRoutine(DoHide(name, w));
}

bool WndMgr::Pop() {
    if (S().m_UIOrderStack.Count() == 0) return false;
    const std::string name = S().m_UIOrderStack.PeekFirst();
    // Taken off right away, so a second Pop goes to the next window while this one is still
    // hiding.
    S().m_UIOrderStack.Remove(name);
    if (Window w = Find(name)) RoutineMgr::StartRoutine(DoHide(name, w));
    return true;
}

Engine::Routine WndMgr::DoHide(std::string name, Window menu) {
    // name and menu are taken by value because the coroutine outlives its caller's locals once it
    // suspends. Both entries go before the animation starts, so lookups, GetTop and the order
    // already treat the window as closed.
    S().m_UIOrderStack.Remove(name);
    std::erase_if(S().m_AllUIsDict, [&](const auto& e) { return e.first == name; });
    if (menu->IsFullScreen()) {
        for (const auto& n : OrderNames()) {
            Window w = Find(n);
            if (!Hides(w)) continue;
            if (w->IsLoading)
                OnceLoaded(w, [weak = std::weak_ptr<UIBase>(w)] {
                    if (auto x = weak.lock()) UICanvasShow(x.get());
                });
            else
                UICanvasShow(w.get());
            break;
        }
    }
    if (menu->NeedHideAnimation()) {
        co_yield menu->HideWithAnimation();
        // Shown again while the animation ran (its Show stops the hide): it stays up, back in the
        // order as the newest window, and is neither cached nor destroyed.
        if (menu->IsActive() && !menu->IsDestroyed()) {
            if (!Find(name)) {
                S().m_AllUIsDict.emplace_back(name, menu);
                S().m_UIOrderStack.Remove(name);
                S().m_UIOrderStack.AddFirst(name);
            }
            co_return;
        }
    } else {
        menu->Hide();
    }
    AfterHide(name, menu);
}

void WndMgr::AfterHide(const std::string& name, const Window& menu) {
    UICommonBluredBackground* blur = CommonBlurredBackground();
    if (IsAnyUIShown()) {
        Window top = GetTop();
        bool noBlur = true, zoomFree = true;
        // Blur looks at the top window and those still rendered, zoom at all windows in the order.
        // With a PopUp (2) over a rendered Mask (4), noBlur ends false because of the Mask, and
        // zoomFree is false as well, so the background is shown with reblur false and the zoom
        // stays as it was.
        for (const auto& n : OrderNames()) {
            Window p = Find(n);
            if (!p) continue;
            if (p == top || p->IsRenderShown)
                noBlur = noBlur && !UIPanelRules::NeedBackgroundBlur(p->PopPanelType());
            zoomFree = zoomFree && !UIPanelRules::IsNeedBlockZoom(p->PopPanelType());
        }
        bool withoutPicture = false;
        // A full-screen top settles the matter: with FullScreen (1) on top, a blurred window
        // beneath no longer keeps the background up.
        if (top && top->IsFullScreen()) {
            noBlur = noBlur || !UIPanelRules::NeedBackgroundBlur(top->PopPanelType());
            withoutPicture = UIPanelRules::NeedBackGroundBlurWithoutBg(top->PopPanelType());
        }
        if (blur) {
            if (noBlur) {
                blur->Hide();
            } else {
                blur->Show(false, {});
                if (withoutPicture) blur->HideBgWithoutCallBack();
            }
        }
        if (zoomFree) EnableCameraZoom(true);
        if (top) top->Focus();
    } else {
        if (blur) blur->Hide();
        EnableCameraZoom(true);
        S().OnUIStackEmpty.RaiseGuarded();
    }
    // The window goes back first, so the pool can hand it out again if the next queued pop-up has
    // the same name.
    ReleaseToCache(name, menu);
    CheckPopPopWnd(name);
}

void WndMgr::HideAll() {
    if (S().m_UIOrderStack.Count() == 0) return;
    // Windows are hidden at once, without hide animations or focus changes, and the loop runs over
    // a copy because entries are erased on the way. With an empty order the function returns
    // above, and OnUIHideAll is not raised.
    S().m_UIOrderStack.Clear();
    for (const auto& entry : Shown()) {
        const auto& name = entry.first;
        const auto& w = entry.second;
        w->Hide();
        std::erase_if(S().m_AllUIsDict, [&name](const auto& e) { return e.first == name; });
        ReleaseToCache(name, w);
    }
    S().m_AllUIsDict.clear();
    if (UICommonBluredBackground* blur = CommonBlurredBackground()) blur->Hide();
    EnableCameraZoom(true);
    S().OnUIHideAll.RaiseGuarded();
}

void WndMgr::OnTemplateMissing(UIBase* ui) {
    if (!ui) return;
    Window shown = Find(ui->Name());
    if (shown.get() == ui)
        Hide(ui->Name());
    else
        CheckPopPopWnd(ui->Name());
}

// ---- pop-up queue ---------------------------------------------------------------------------

void WndMgr::ShowPopTyped(const WindowType& type, const std::string& name, std::shared_ptr<UIData> data) {
    // A pop-up is shown directly when none is current and none waits. If A is shown and B and C
    // follow, B and C are queued in that order.
    if (S().m_CachePopWindows.empty() && S().m_CurPopType.empty()) {
        S().m_CurPopType = type.className;
        ShowTyped(type, name, std::move(data), false);
    } else {
        S().m_CachePopWindows.emplace_back(type, std::move(data));
    }
}

void WndMgr::CheckPopPopWnd(const std::string& name) {
    if (name != S().m_CurPopType) return;
    if (S().m_CachePopWindows.empty()) {
        S().m_CurPopType.clear();
        return;
    }
    // Moved out before pop_front, which destroys the entry. The current type is set before Show so
    // that a nested call made while showing already sees the new pop-up as current.
    auto [type, data] = std::move(S().m_CachePopWindows.front());
    S().m_CachePopWindows.pop_front();
    S().m_CurPopType = type.className;
    Show(type, std::move(data));
}

std::size_t WndMgr::PopQueueCount() { return S().m_CachePopWindows.size(); }
const std::string& WndMgr::CurPopType() { return S().m_CurPopType; }

// ---- proxies --------------------------------------------------------------------------------

Window WndMgr::AddProxy(const WindowType& type, const std::string& inName, std::shared_ptr<UIData> data,
                        bool doShow) {
    const std::string name = inName.empty() ? type.className : inName;
    // Replaces a proxy of the same name, and does so before creation: if create gives nullptr, the
    // old one is gone already.
    RemoveProxy(name, true);
    Window w = type.create ? type.create() : nullptr;
    if (!w) return nullptr;
    w->Initialize(name, std::move(data));
    S().m_ProxyUIs.emplace_back(name, w);
    if (doShow) w->Show();
    return w;
}

bool WndMgr::RemoveProxy(const std::string& name, bool destroyGameObj) {
    if (name.empty()) {
        D::Error("Empty proxy window name");
        return false;
    }
    auto& proxies = S().m_ProxyUIs;
    auto it = std::find_if(proxies.begin(), proxies.end(), [&](const auto& e) { return e.first == name; });
    if (it == proxies.end()) return false;
    Window w = it->second;
    proxies.erase(it);
    w->Hide();
    w->Destroy(destroyGameObj);
    return true;
}

Window WndMgr::GetProxy(const std::string& name) {
    for (const auto& [key, w] : S().m_ProxyUIs)
        if (key == name) return w;
    return nullptr;
}

// ---- blurred background, zoom, switches ------------------------------------------------------

void WndMgr::ToggleCommonBlurredBackground(bool show, bool reblur, std::function<void()> onToggle) {
    UICommonBluredBackground* blur = CommonBlurredBackground();
    if (!blur) return;
    if (show) {
        blur->Show(reblur, std::move(onToggle));
    } else {
        blur->Hide();
        if (onToggle) onToggle();
    }
}

bool WndMgr::IsCommonBlurredBackgroundShown() {
    UICommonBluredBackground* blur = CommonBlurredBackground();
    return blur && blur->m_IsShow;
}

void WndMgr::EnableCameraZoom(bool enable) {
    // Both requests, on and off, are dropped while blocked and are not repeated later, so the zoom
    // keeps its last state.
    if (AppShellSeam::IsInNewbieFTE || S().BlockZoom) return;
    if (AppShellSeam::HasHotupdateAsmdef("Qvn.Camera"))
        AppShellSeam::InvokeStatic("Qvn.Camera", "QvnCamera.CameraSystem", "EnableZoom", enable);
    else
        AppShellSeam::InvokeStatic("MapCore", "Qvn.Map.MapCameraMgr", "EnableCameraZoom", enable);
}

// Gives 100 first, then 101, so a window ordered later is drawn above earlier ones.
int WndMgr::Order() { return S().m_OrderCounter++; }
bool WndMgr::EnableUICache() { return S().EnableUICache; }
void WndMgr::EnableUICache(bool v) { S().EnableUICache = v; }
bool WndMgr::BlockZoom() { return S().BlockZoom; }
void WndMgr::BlockZoom(bool v) { S().BlockZoom = v; }
Engine::Camera* WndMgr::UICamera() { return S().UICamera.Get(); }
UICommonBluredBackground* WndMgr::CommonBlurredBackground() { return S().CommonBlurredBackground.Get(); }
void WndMgr::SetCommonBlurredBackground(UICommonBluredBackground* background) {
    S().CommonBlurredBackground = background;
}
Engine::Event<>& WndMgr::OnUIStackEmpty() { return S().OnUIStackEmpty; }
Engine::Event<>& WndMgr::OnShowUI() { return S().OnShowUI; }
Engine::Event<>& WndMgr::OnUIHideAll() { return S().OnUIHideAll; }

void WndMgr::Init() {
    RegisterWindowComponentFields();
    const std::string path = QvnConfig::GameConfig::UIPrefabResRoot() + "Misc/CommonBluredBackground.prefab";
    if (auto instance = ResourceMgr::LoadSceneObject(path); Engine::IsAlive(instance)) {
        if (auto* c = instance->GetComponent<Engine::Canvas>())
            c->SetSortingOrder(static_cast<int>(ESortingOrder::BlurBackground));
        instance->SetParent(UIMgr::UIRoot(), true);
        auto* blur = instance->GetComponent<UICommonBluredBackground>();
        if (!blur) {
            auto found = instance->GetComponentsInChildren<UICommonBluredBackground>(true);
            blur = found.empty() ? nullptr : found.front();
        }
        S().CommonBlurredBackground = blur;
    }
    if (Engine::SceneObject* cam = Engine::SceneObject::Find("UICamera"))
        if (auto* camera = cam->GetComponent<Engine::Camera>()) {
            S().UICamera = camera;
            camera->SetEnabled(S().bUseUICamera);
        }
    auto& pause = AppShellSeam::ApplicationPauseEvent();
    // Dropping the earlier handler first keeps one subscription even when Init runs again. On the
    // pause event the waiting pop-ups are forgotten.
    pause.Remove(S().pauseHandle);
    S().pauseHandle = pause.Add([] { DeInit(); });
}

void WndMgr::DeInit() {
    // Clears just the pop-up queue; open windows, proxies and the pause handler stay.
    S().m_CachePopWindows.clear();
    S().m_CurPopType.clear();
}

void WndMgr::ResetForTests() {
    State& s = S();
    s.m_AllUIsDict.clear();
    s.m_UIOrderStack.Clear();
    s.m_ProxyUIs.clear();
    s.m_CachePopWindows.clear();
    s.m_CurPopType.clear();
    // Has to be given the same arguments as in S(), or tests run with a different pool.
    s.m_UICachePool =
        std::make_unique<CachePool<Window, UICreateData>>(6, 2, CreateWnd, DestroyWnd, CheckWndCache);
    s.m_OrderCounter = 100;
    s.EnableUICache = false;
    s.BlockZoom = false;
    s.CommonBlurredBackground = nullptr;
    s.UICamera = nullptr;
    s.OnUIStackEmpty.Clear();
    s.OnShowUI.Clear();
    s.OnUIHideAll.Clear();
    AppShellSeam::ApplicationPauseEvent().Remove(s.pauseHandle);
    s.pauseHandle = 0;
}

}  // namespace Qvn::UI
