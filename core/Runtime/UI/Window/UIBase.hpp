#pragma once
// The base class of every window: a plain object that owns one instantiated UI template
// (loaded by path under the UI root, or given already instantiated) and drives its life:
// initialize, load, set up canvas, sorting order and input mask, show, hide (optionally
// animated), focus, refresh and destroy. Windows are shared objects: the manager and a
// window's own routines and handlers hold it while they run.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerTypes.hpp"
#include "core/Runtime/UI/Window/UIPanelTypes.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Event.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

class UIBase;

// A window's init data; window-specific data derives from it.
class UIData {
public:
    virtual ~UIData() = default;
    virtual const std::string& name() const { return m_name; }
    virtual void name(std::string value) { m_name = std::move(value); }
    virtual Engine::SceneObject* gameObject() const { return m_gameObject.Get(); }
    virtual void gameObject(Engine::SceneObject* value) { m_gameObject = value; }
    // Carried for the window's own code; the framework does not call it.
    std::function<void(UIBase*)> onShown;

private:
    std::string m_name;
    Engine::Ref<Engine::SceneObject> m_gameObject;
};

using UILoadedEvent = Engine::Event<>;

class UIBase : public std::enable_shared_from_this<UIBase> {
public:
    using Handler = UIEventHandler;

    UIBase();
    virtual ~UIBase();
    UIBase(const UIBase&) = delete;
    UIBase& operator=(const UIBase&) = delete;

    // The UIBase(UIData) form: a window made, initialised under data's name and shown.
    template <class T>
    static std::shared_ptr<T> CreateShown(std::shared_ptr<UIData> slotData) {
        auto w = std::make_shared<T>();
        w->Initialize(slotData ? slotData->name() : std::string(), slotData);
        w->Show();
        return w;
    }

    // ---- static events (each handler receives the window) ----
    static Engine::Event<UIBase*>& OnWindowLoaded();
    static Engine::Event<UIBase*>& OnWindowShow();
    static Engine::Event<UIBase*>& OnWindowHide();
    static Engine::Event<UIBase*>& OnUnregisterEvent();

    UILoadedEvent UILoaded;

    // ---- virtual properties and hooks, in the order the system declares them ----
    virtual bool EnableCache() const { return m_EnableCache; }
    virtual void EnableCache(bool v) { m_EnableCache = v; }
    virtual ESortingOrder SortingOrder() const { return ESortingOrder::Auto; }
    virtual bool BreakOperation() const { return m_BreakOperation; }
    virtual void BreakOperation(bool v) { m_BreakOperation = v; }
    virtual bool DirtyFlag() const { return m_DirtyFlag; }
    virtual void DirtyFlag(bool v) { m_DirtyFlag = v; }
    virtual bool CanCloseByBluredBackground() const { return IsLoaded(); }
    virtual bool IsLogicShown() const;
    virtual EPopPanelType PopPanelType() const { return m_PopPanelType; }
    virtual void PopPanelType(EPopPanelType v) { m_PopPanelType = v; }
    virtual bool NeedHideWhenShowFullScreen() const { return false; }
    virtual bool NeedHideAnimation() const { return false; }
    virtual bool IsStandaloneWindow() const { return !assetPath().empty(); }
    virtual std::string GetUIPrefabPath(const std::string& name) const;
    virtual void OnHideAnimation() {}
    virtual bool IsHideAnimationDone() { return true; }
    virtual void OnReturn();
    virtual void Refresh() {}
    virtual void ReShow() {}
    virtual std::string assetPath() const = 0;
    virtual bool SyncLoad() const { return false; }
    virtual void OnInit() {}
    virtual void OnLoad() = 0;
    virtual void OnShown() {}
    virtual void OnHidden() {}
    virtual void OnLostFocus() {}
    virtual void OnFocus() {}
    virtual void OnDestroyed() {}
    virtual void Update(float deltaTime) {}
    virtual bool IsNeedAddUIMask(EPopPanelType popType) const {
        return UIPanelRules::IsNeedAddUIMask(popType);
    }

    // ---- state ----
    bool IsRenderShown = false;
    bool IsLoading = false;
    bool IsActive() const { return m_IsActive; }
    const std::string& Name() const { return m_Name; }
    const std::shared_ptr<UIData>& InitData() const { return m_InitData; }
    void InitData(std::shared_ptr<UIData> data) { m_InitData = std::move(data); }
    Engine::RectTransform* rectTransform() const { return m_rectTransform.Get(); }
    bool IsLoaded() const { return m_IsLoaded; }
    bool IsDestroyed() const { return m_IsDestroyed; }
    Engine::Vector2 scale() const { return m_scale; }
    Engine::SceneObject* gameObject() const { return m_gameObject.Get(); }
    Engine::Vector3 localScale{1, 1, 1};
    // The window's class name: the manager's default window name.
    std::string ClassName() const;

    bool IsFullScreen() const { return UIPanelRules::IsFullScreen(PopPanelType()); }
    int CanvasOrder() const;
    void CanvasOrder(int order);
    bool UpdateEnable() const { return m_IsUpdateEnable; }
    void UpdateEnable(bool enable);
    Engine::CancellationTokenSource& WindowCancellationTokenSource();

    // ---- life cycle ----
    void Initialize(const std::string& name, std::shared_ptr<UIData> data);
    bool Restart();
    bool Load();
    void Show();
    void Hide();
    // Hides after the window's hide animation; the caller waits on the routine.
    Engine::Routine HideWithAnimation();
    void Destroy(bool destroyGameObject = true);
    void Focus() { OnFocus(); }
    void LostFocus() { OnLostFocus(); }
    void RefreshOrder();

    // ---- pointer-event helpers over the hub ----
    static void AddListener(EventTriggerType eventType, Engine::SceneObject* gameObject, Handler handler);
    static void AddUniqListener(EventTriggerType eventType, Engine::SceneObject* go, Handler handler);
    static void RemoveListener(EventTriggerType eventType, Engine::SceneObject* gameObject);

protected:
    Engine::SceneObject* GetChild(const std::string& path, bool fuzzy = true);
    template <class T>
    T* GetComponent(const std::string& path) {
        Engine::SceneObject* child = FindChild(path);
        return child ? child->GetComponent<T>() : nullptr;
    }
    void SetText(const std::string& childPath, const std::string& content);
    void ShowChild(const std::string& path, bool showOrHide);
    void UnregisterEvent() { OnUnregisterEvent().RaiseGuarded(this); }
    static void RemoveListener(EventTriggerType eventType, Engine::SceneObject* obj,
                               Engine::EventHandle handler);
    static void RemoveListener(Engine::SceneObject* gameObject);
    Engine::SceneObject* AddListener(EventTriggerType eventType, const std::string& childPath,
                                     Handler handler);
    void RemoveListener(EventTriggerType eventType, const std::string& childPath);

    Engine::Canvas* canvas() const { return m_canvas.Get(); }
    bool InitWithLoadedObj = false;

private:
    friend class WndMgr;
    void SetUpTemplate(std::shared_ptr<Engine::SceneObject> instance);
    void SetUpTemplate(Engine::SceneObject* instance);
    void BuildInputMask();
    void DoShow();
    void DoHide();
    void TryDestroyGameObject();
    Engine::SceneObject* FindChild(const std::string& path);
    static Engine::Routine InnerHide(std::shared_ptr<UIBase> self);
    static Engine::Routine HideAfter(std::shared_ptr<UIBase> self);

    bool m_EnableCache = false;
    bool m_BreakOperation = true;
    bool m_DirtyFlag = false;
    bool m_IsActive = false;
    std::string m_Name;
    std::shared_ptr<UIData> m_InitData;
    Engine::Ref<Engine::RectTransform> m_rectTransform;
    EPopPanelType m_PopPanelType = EPopPanelType::Other;
    bool m_IsLoaded = false;
    bool m_IsDestroyed = false;
    Engine::Vector2 m_scale{1, 1};
    bool m_IsUpdateEnable = false;
    Engine::Ref<Engine::SceneObject> m_gameObject;
    // Keeps a root instance alive until it is destroyed with the window.
    std::shared_ptr<Engine::SceneObject> m_ownedRoot;
    Engine::Ref<Engine::Canvas> m_canvas;
    bool m_DestroyGameObject = true;
    std::unique_ptr<Engine::CancellationTokenSource> m_CancellationTokenSource;
};

class UIBaseExtensions {
public:
    // Current rect size over screen size; (1, 1) for no window.
    static Engine::Vector2 GetCanvasScreenScale(const UIBase* window);
};

}  // namespace Qvn::UI
