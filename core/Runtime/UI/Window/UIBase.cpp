/*
 * Carries a window from Initialize to Destroy. Initialize and Restart either adopt the object in
 * the init data or load the prefab, and both ways end in SetUpTemplate, which fills in the canvas,
 * order and mask, runs OnLoad and then shows or hides. Show and Hide called before that point only
 * record the wish in m_IsActive, which SetUpTemplate reads when the template arrives. Destroy also
 * works during a load: the late template finds m_IsDestroyed set and is disposed of. Methods that
 * call hooks hold a shared reference to the window, so it has to be owned by a shared_ptr.
 */
#include "core/Runtime/UI/Window/UIBase.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Backtrace.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::UI {

namespace {

Engine::CanvasGroup* RootCanvasGroup(Engine::SceneObject* root) {
    return root ? root->GetComponent<Engine::CanvasGroup>() : nullptr;
}

std::string Describe(const std::exception_ptr& e) { return Engine::DescribeException(e); }

}  // namespace

Engine::Event<UIBase*>& UIBase::OnWindowLoaded() {
    static Engine::Event<UIBase*> e;
    return e;
}
Engine::Event<UIBase*>& UIBase::OnWindowShow() {
    static Engine::Event<UIBase*> e;
    return e;
}
Engine::Event<UIBase*>& UIBase::OnWindowHide() {
    static Engine::Event<UIBase*> e;
    return e;
}
Engine::Event<UIBase*>& UIBase::OnUnregisterEvent() {
    static Engine::Event<UIBase*> e;
    return e;
}

UIBase::UIBase() = default;

// The registered update captures a bare this, so it must not outlive the window.
UIBase::~UIBase() {
    if (m_IsUpdateEnable) FrameUpdateRegistry::UnregisterUpdate(LoopListener(this));
}

// The name is cut after the last "::" that stands before any template bracket, so A::Panel<B::C>
// gives Panel<B::C> and not C>. The demangled buffer comes from malloc, hence the free; if
// demangling fails, the mangled name is used.
std::string UIBase::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    auto angle = full.find('<');
    auto colon = full.rfind("::", angle);
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

// The new prefab root wins when the file exists there. The old root is returned without a check,
// so a prefab missing from both shows up only as a failed load.
std::string UIBase::GetUIPrefabPath(const std::string& name) const {
    std::string path = QvnConfig::GameConfig::UIPrefabResRootNew() + name + ".prefab";
    if (ResourceMgr::Exists(path, false)) return path;
    return QvnConfig::GameConfig::UIPrefabResRoot() + name + ".prefab";
}

void UIBase::OnReturn() { WndMgr::Hide(m_Name); }

// A full-screen window can be active and yet count as not shown, when its canvas group has alpha 0
// or is absent. SetUpTemplate adds the group for this reason.
bool UIBase::IsLogicShown() const {
    Engine::SceneObject* root = gameObject();
    if (!root || !m_IsActive) return false;
    if (!IsFullScreen()) return true;
    Engine::CanvasGroup* group = RootCanvasGroup(root);
    return group && group->Alpha() != 0;
}

int UIBase::CanvasOrder() const {
    Engine::Canvas* c = m_canvas.Get();
    return c ? c->SortingOrder() : 0;
}

void UIBase::CanvasOrder(int order) {
    if (Engine::Canvas* c = m_canvas.Get()) c->SetSortingOrder(order);
}

void UIBase::UpdateEnable(bool enable) {
    // Keeps registering and unregistering in pairs, however often the same value is set.
    if (enable == m_IsUpdateEnable) return;
    m_IsUpdateEnable = enable;
    if (enable)
        FrameUpdateRegistry::RegisterUpdate(LoopListener(this), [this](float dt) { Update(dt); });
    else
        FrameUpdateRegistry::UnregisterUpdate(LoopListener(this));
}

// Made on first request, so Destroy has something to cancel only for windows that asked for it.
Engine::CancellationTokenSource& UIBase::WindowCancellationTokenSource() {
    if (!m_CancellationTokenSource)
        m_CancellationTokenSource = std::make_unique<Engine::CancellationTokenSource>();
    return *m_CancellationTokenSource;
}

// m_IsActive is set before Restart because a synchronous load reaches SetUpTemplate inside this
// call, and the window should then come up shown.
void UIBase::Initialize(const std::string& name, std::shared_ptr<UIData> data) {
    m_Name = name;
    m_InitData = std::move(data);
    m_IsActive = true;
    m_scale = {1, 1};
    localScale = {1, 1, 1};
    OnInit();
    // Read after OnInit, so init data that the hook sets or replaces still decides between
    // adopting an object and loading one.
    InitWithLoadedObj = m_InitData && m_InitData->gameObject();
    Restart();
}

// Refuses while a root exists. Otherwise it clears the destroyed flag, so a destroyed window can
// be set up again. True means only that set-up was started, since the result of Load is not passed
// on.
bool UIBase::Restart() {
    if (gameObject()) return false;
    m_IsLoaded = false;
    m_IsDestroyed = false;
    if (InitWithLoadedObj)
        SetUpTemplate(m_InitData->gameObject());
    else
        Load();
    return true;
}

// A synchronous load has run SetUpTemplate by the time this returns true. On the asynchronous path
// true means only that the request was made, and a missing template is reported later from the
// callback.
bool UIBase::Load() {
    if (gameObject() || assetPath().empty()) return false;
    const std::string path = GetUIPrefabPath(assetPath());
    if (SyncLoad()) {
        auto instance = ResourceMgr::LoadSceneObject(path);
        if (!Engine::IsAlive(instance)) {
            D::Error("UIBase Load SyncLoad, DynamicResMgr.LoadGameObject go == null, fullResPath: " + path);
            return false;
        }
        instance->SetParent(UIMgr::UIRoot(), false);
        SetUpTemplate(std::move(instance));
        return true;
    }
    // The pending load holds the window weakly, so waiting for a template does not keep a dropped
    // window alive.
    std::weak_ptr<UIBase> weak = weak_from_this();
    ResourceMgr::LoadResourceAsync<Engine::SceneObject>(
        path,
        [weak, path](std::shared_ptr<Engine::SceneObject> instance) {
            auto self = weak.lock();
            if (!self) {
                // With the window gone nobody would own this instance, and it would stay behind in
                // the scene.
                if (Engine::IsAlive(instance)) Engine::DestroyImmediate(instance.get());
                return;
            }
            if (!Engine::IsAlive(instance)) {
                // The manager treats the window as closed, so no queue waits for it.
                D::Error("UIBase Load, template not found, fullResPath: " + path);
                self->IsLoading = false;
                // On the next frame: the manager may still be putting the window in place.
                Engine::Loop::Post([weak] {
                    if (auto w = weak.lock()) WndMgr::OnTemplateMissing(w.get());
                });
                return;
            }
            instance->SetParent(UIMgr::UIRoot(), false);
            self->SetUpTemplate(instance);
            // The instance is the owner here, and TryDestroyGameObject names the root as owner
            // when it unloads.
            ResourceMgr::BindAsset(AssetOwner(instance), path);
        },
        true);
    return true;
}

// Gets a shared reference from the engine's weak handle, so an object passed as a bare pointer is
// held like a loaded one. A null pointer goes on as null and ends the set-up early.
void UIBase::SetUpTemplate(Engine::SceneObject* instance) {
    std::shared_ptr<Engine::SceneObject> held;
    if (instance) held = std::static_pointer_cast<Engine::SceneObject>(Engine::Weak(instance).lock());
    SetUpTemplate(std::move(held));
}

void UIBase::SetUpTemplate(std::shared_ptr<Engine::SceneObject> instance) {
    auto self = shared_from_this();  // alive while the hooks below run
    // Stored before the destroyed check because TryDestroyGameObject works on the stored root, not
    // on the argument.
    m_gameObject = instance.get();
    m_ownedRoot = instance;
    // Destroy was called while the template was loading. It had no root to remove then, so the new
    // one is handled here, under the m_DestroyGameObject choice made at that time.
    if (m_IsDestroyed) {
        WndMgr::CheckPopPopWnd(m_Name);
        TryDestroyGameObject();
        return;
    }
    Engine::SceneObject* root = instance.get();
    if (!root) return;
    // IsLogicShown reads the alpha of this group and takes a full-screen window without one as not
    // shown.
    if (IsFullScreen() && !RootCanvasGroup(root)) root->AddComponent<Engine::CanvasGroup>();
    m_rectTransform = root->GetRectTransform();
    m_canvas = root->GetComponent<Engine::Canvas>();
    int order = static_cast<int>(SortingOrder());
    if (SortingOrder() == ESortingOrder::Auto) order = WndMgr::Order();
    // Both flags change before OnLoad runs, since GetChild and FindChild find nothing by path
    // until m_IsLoaded is true.
    IsLoading = false;
    m_IsLoaded = true;
    if (Engine::RectTransform* rt = m_rectTransform.Get()) {
        const Engine::Rect r = rt->GetRect();
        const float sw = static_cast<float>(Engine::Screen::Width());
        const float sh = static_cast<float>(Engine::Screen::Height());
        // Canvas units per screen pixel: a root 1920 wide on a 960 pixel screen gives 2. A screen
        // side of 0 gives 1 instead of a division by zero.
        m_scale = {sw > 0 ? r.width / sw : 1, sh > 0 ? r.height / sh : 1};
    }
    if (IsNeedAddUIMask(PopPanelType())) BuildInputMask();
    root->SetActive(m_IsActive);
    if (Engine::Canvas* c = m_canvas.Get()) c->SetSortingOrder(order);
    // A throw from OnLoad, a handler or a show hook is logged and goes no further. The window
    // still counts as loaded and UILoaded is still raised, but the steps after the throw, showing
    // included, are skipped.
    try {
        OnLoad();
        OnWindowLoaded().Raise(this);
        // Hide may have been called during the load. DoHide then runs OnHidden and the hide event
        // for a window that was not shown since loading.
        if (m_IsActive)
            DoShow();
        else
            DoHide();
    } catch (...) {
        D::Error("[" + ClassName() + "] Failed to load ui, " + Describe(std::current_exception()) + "\r\n" +
                 Engine::CurrentBacktrace(1));
    }
    UILoaded.RaiseGuarded();
}

// Puts a mask object under the root that blocks input and closes the window as the rules for its
// panel type say. A type without rules gets a mask with neither closing handler.
void UIBase::BuildInputMask() {
    Engine::SceneObject* root = gameObject();
    auto mask = Engine::SceneObject::Create("QvnUIMask", root);
    if (!mask) return;
    mask->AddComponent<Engine::RectTransform>();
    const UIOperationMode* mode = UIPanelRules::GetUIRespCfg(PopPanelType());
    // The mask-layer component comes with the downloaded input module, else the core.
    const bool fromInput = AppShellSeam::HasHotupdateAsmdef("Qvn.Input");
    const std::string_view module = fromInput ? "Qvn.Input" : AppShellSeam::kCoreModule;
    const std::string_view typeName = fromInput ? "QvnInput.QvnUIMaskLayer" : "Qvn.UI.QvnUIMaskLayer";
    // The layer is added by name only if its module and type are both present. Without it the mask
    // still has the listener below, so closing by click or drag keeps working.
    if (AppShellSeam::HasModule(module) && !AppShellSeam::FindType(module, typeName).empty()) {
        if (Engine::Component* layer = mask->AddComponentByName(typeName)) {
            for (const auto& [prop, wanted] : {std::pair{"BlockClick", mode && mode->blockClick},
                                               std::pair{"BlockDrag", mode && mode->blockDrag}}) {
                // The wanted flag can switch blocking on but not off: a component that starts with
                // BlockClick true keeps it even when the rule says false. A missing or unreadable
                // field counts as false.
                bool current = false;
                if (auto text = Engine::ComponentFields::Get(*layer, prop))
                    Engine::FieldText::Parse(*text, current);
                Engine::ComponentFields::Set(*layer, prop, Engine::FieldText::Format(current || wanted));
            }
        }
    }
    auto* hub = mask->AddComponent<EventTriggerListener>();
    // The handlers live on a child of the window's own root, so they hold the window weakly and do
    // nothing once it is gone.
    std::weak_ptr<UIBase> weak = weak_from_this();
    if (mode && mode->clickClose)
        hub->AddListener(EventTriggerType::Click, [weak](Engine::SceneObject*, Engine::PointerEventData& e) {
            // A click that arrives with the pointer marked as dragging belongs to a drag and must
            // not close the window.
            if (e.dragging) return;
            if (auto self = weak.lock()) WndMgr::Hide(self.get());
        });
    if (mode && mode->dragClose)
        hub->AddListener(EventTriggerType::Drag, [weak](Engine::SceneObject*, Engine::PointerEventData&) {
            if (auto self = weak.lock()) WndMgr::Hide(self.get());
        });
}

void UIBase::Show() {
    // HideAfter runs the hide animation under the window's name. Stopping it here keeps an
    // unfinished animation from hiding the window again after this call.
    if (!m_Name.empty()) RoutineMgr::StopRoutine(m_Name);
    m_IsActive = true;
    if (m_IsLoaded) DoShow();
}

void UIBase::DoShow() {
    // A hook or handler may drop the last outside reference to the window, so one is held until
    // the end.
    auto self = shared_from_this();
    m_IsActive = true;
    if (Engine::SceneObject* root = gameObject()) {
        root->SetActive(true);
        OnShown();
    }
    // Changes marked while the window was out of sight are caught up here. The flag is cleared
    // after Refresh, so a Refresh that throws leaves the window dirty.
    if (DirtyFlag()) {
        Refresh();
        DirtyFlag(false);
    }
    // By default a window without an asset path is not standalone and raises no show event.
    if (IsStandaloneWindow()) OnWindowShow().Raise(this);
}

// Hides at once, without the animation. A second call does nothing, so OnHidden is not repeated.
void UIBase::Hide() {
    if (!m_IsActive) return;
    m_IsActive = false;
    if (m_IsLoaded) DoHide();
}

void UIBase::DoHide() {
    auto self = shared_from_this();
    m_IsActive = false;
    if (Engine::SceneObject* root = gameObject()) {
        root->SetActive(false);
        OnHidden();
        OnWindowHide().Raise(this);
    }
}

Engine::Routine UIBase::HideWithAnimation() { return HideAfter(shared_from_this()); }

// Static, with the window passed as a shared pointer by value, so the coroutine frame itself keeps
// the window alive across its waits. A member coroutine would hold only a bare this.
Engine::Routine UIBase::HideAfter(std::shared_ptr<UIBase> self) {
    // Drops a hide already running under this name, so two animations do not run side by side.
    if (!self->m_Name.empty()) RoutineMgr::StopRoutine(self->m_Name);
    Engine::RoutineHandle inner = RoutineMgr::StartRoutine(InnerHide(self), self->m_Name);
    co_yield inner;
}

Engine::Routine UIBase::InnerHide(std::shared_ptr<UIBase> self) {
    if (!self->gameObject()) co_return;
    if (self->NeedHideAnimation()) {
        self->OnHideAnimation();
        while (!self->IsHideAnimationDone()) co_yield nullptr;
    }
    // A plain Hide during the animation has already run OnHidden and raised the event; going on
    // would do both twice.
    if (!self->m_IsActive) co_return;
    self->m_IsActive = false;
    // The root is fetched anew because it may have been destroyed during the waits.
    if (Engine::SceneObject* root = self->gameObject()) root->SetActive(false);
    self->OnHidden();
    OnWindowHide().Raise(self.get());
}

// Runs once until Restart clears the flag. The flags are set before any hook or event, so a
// handler that calls Destroy again returns at once.
void UIBase::Destroy(bool destroyGameObject) {
    if (m_IsDestroyed) return;
    auto self = shared_from_this();
    IsLoading = false;
    m_IsLoaded = false;
    m_IsDestroyed = true;
    // Kept in a member because a template still loading is judged by it later, in SetUpTemplate.
    m_DestroyGameObject = destroyGameObject;
    TryDestroyGameObject();
    // These are assets bound to the window itself; those bound to its root were unloaded in the
    // step before.
    ResourceMgr::UnloadAssets(AssetOwner(self));
    UnregisterEvent();
    UpdateEnable(false);
    UILoaded.Clear();
    if (m_CancellationTokenSource) m_CancellationTokenSource->Cancel();
    // OnDestroyed comes last, when gameObject() is already null, so overrides cannot reach the
    // template. What it throws is logged and does not reach the caller.
    try {
        OnDestroyed();
    } catch (...) {
        D::Error(Describe(std::current_exception()) + "\r\n" + Engine::CurrentBacktrace(1));
    }
}

void UIBase::TryDestroyGameObject() {
    Engine::SceneObject* root = gameObject();
    if (root) {
        // The root serves as the owner key, so its assets are unloaded while it still exists.
        ResourceMgr::UnloadAssets(AssetOwner(root));
        if (m_DestroyGameObject) Engine::DestroyImmediate(root);
    }
    // With m_DestroyGameObject false the root is not destroyed; the window only lets go of it.
    m_gameObject = nullptr;
    m_ownedRoot.reset();
}

// Applies the same choice as SetUpTemplate: a fixed order is used as it is, and Auto asks the
// manager for a new one.
void UIBase::RefreshOrder() {
    int order = static_cast<int>(SortingOrder());
    if (SortingOrder() == ESortingOrder::Auto) order = WndMgr::Order();
    CanvasOrder(order);
}

// ---- children -------------------------------------------------------------------------------

Engine::SceneObject* UIBase::GetChild(const std::string& path, bool fuzzy) {
    // An empty path means the root, which is null before the template is set.
    if (path.empty()) return gameObject();
    if (m_IsLoaded) return UIMgr::GetChildByPath(gameObject(), path, fuzzy);
    Engine::Log::Error(Engine::Format("Failed to fetch child: {0}, window {1} is not loaded", path, m_Name));
    return nullptr;
}

// The quiet lookup behind GetComponent and the listener calls that take a path: a window not yet
// loaded gives null with no log, where GetChild logs an error.
Engine::SceneObject* UIBase::FindChild(const std::string& path) {
    if (path.empty()) return gameObject();
    if (!m_IsLoaded) return nullptr;
    return UIMgr::GetChildByPath(gameObject(), path, true);
}

// A missing child or one without a Text component is passed over without a log.
void UIBase::SetText(const std::string& childPath, const std::string& content) {
    if (auto* text = GetComponent<Engine::Text>(childPath)) text->SetText(content);
}

void UIBase::ShowChild(const std::string& path, bool showOrHide) {
    // An empty path is refused here rather than meaning the root, whose active state belongs to
    // Show and Hide.
    if (path.empty() || !m_IsLoaded) return;
    if (Engine::SceneObject* child = UIMgr::GetChildByPath(gameObject(), path, true))
        child->SetActive(showOrHide);
    else
        Engine::Log::Error(
            Engine::Format("Failed to fetch child: {0}, window {1} is not loaded", path, m_Name));
}

// ---- pointer helpers ------------------------------------------------------------------------

namespace {
void WarnNoHub(const std::string& where) {
    Engine::Log::Warning("[UIBase] Failed to find EventTriggerListener on " + where + ".");
}
void WarnNoHub(const Engine::SceneObject* go) { WarnNoHub(go ? go->Name() : std::string()); }
}  // namespace

// The object must already carry an EventTriggerListener. None is added here, and without one the
// handler is dropped with a warning.
void UIBase::AddListener(EventTriggerType eventType, Engine::SceneObject* gameObject, Handler handler) {
    auto* hub = gameObject ? gameObject->GetComponent<EventTriggerListener>() : nullptr;
    if (!hub) return WarnNoHub(gameObject);
    hub->AddListener(eventType, std::move(handler));
}

void UIBase::AddUniqListener(EventTriggerType eventType, Engine::SceneObject* go, Handler handler) {
    auto* hub = go ? go->GetComponent<EventTriggerListener>() : nullptr;
    if (!hub) return WarnNoHub(go);
    // The removal has to come before the add, or the new handler would be within its reach.
    hub->RemoveListener(eventType, 0);
    hub->AddListener(eventType, std::move(handler));
}

void UIBase::RemoveListener(EventTriggerType eventType, Engine::SceneObject* gameObject) {
    RemoveListener(eventType, gameObject, 0);
}

void UIBase::RemoveListener(EventTriggerType eventType, Engine::SceneObject* obj,
                            Engine::EventHandle handler) {
    auto* hub = obj ? obj->GetComponent<EventTriggerListener>() : nullptr;
    if (!hub) {
        D::Error("Component EventTriggerListener not found");
        return;
    }
    hub->RemoveListener(eventType, handler);
}

void UIBase::RemoveListener(Engine::SceneObject* gameObject) {
    auto* hub = gameObject ? gameObject->GetComponent<EventTriggerListener>() : nullptr;
    if (!hub) {
        D::Error("Component EventTriggerListener not found");
        return;
    }
    hub->RemoveAllListener();
}

Engine::SceneObject* UIBase::AddListener(EventTriggerType eventType, const std::string& childPath,
                                         Handler handler) {
    // Null means that the child or its listener component was not found, and unlike the static
    // form nothing is logged, so the caller has to check the result.
    Engine::SceneObject* child = FindChild(childPath);
    auto* hub = child ? child->GetComponent<EventTriggerListener>() : nullptr;
    if (!hub) return nullptr;
    hub->AddListener(eventType, std::move(handler));
    return child;
}

void UIBase::RemoveListener(EventTriggerType eventType, const std::string& childPath) {
    Engine::SceneObject* child = FindChild(childPath);
    auto* hub = child ? child->GetComponent<EventTriggerListener>() : nullptr;
    if (!hub) return WarnNoHub(childPath);
    hub->RemoveListener(eventType, 0);
}

// Measured from the rect at the time of the call, while scale() keeps the value taken at set-up
// and does not follow a later resize.
Engine::Vector2 UIBaseExtensions::GetCanvasScreenScale(const UIBase* window) {
    if (!window || !window->rectTransform()) return {1, 1};
    const Engine::Rect r = window->rectTransform()->GetRect();
    const float sw = static_cast<float>(Engine::Screen::Width());
    const float sh = static_cast<float>(Engine::Screen::Height());
    return {sw > 0 ? r.width / sw : 1, sh > 0 ? r.height / sh : 1};
}

}  // namespace Qvn::UI
