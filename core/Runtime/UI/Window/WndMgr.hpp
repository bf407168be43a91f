#pragma once
// The window manager: creates windows by type, keeps the shown ones by name with a
// newest-first order, decides what a newly shown window hides, gives and takes focus,
// shows the shared blurred background behind windows that need it, switches the gameplay's
// camera zoom off under blocking windows, caches hidden windows, queues pop-ups and keeps
// proxy windows outside the order. Walks over the order and the shown table run on copies,
// so hooks that show or hide windows cannot invalidate them. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/CachePool.hpp"
#include "common/Runtime/Collection/LinkedHashList.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Window/UIBase.hpp"
#include "core/Runtime/UI/Window/UIPanelTypes.hpp"
#include "engine/Event.hpp"
#include "engine/TypeRegistry.hpp"

namespace Engine {
class Camera;
}

namespace Qvn::UI {

class UICommonBluredBackground;

// A window class: its class name and a maker. Of<T>() for a C++ type; ByName for a type
// registered with the engine's type registry (none made when it is not a window).
struct WindowType {
    std::string className;
    std::function<std::shared_ptr<UIBase>()> create;
    std::function<bool(const UIBase&)> isInstance;

    template <class T>
    static WindowType Of() {
        return {std::string(ShortTypeName<T>()),
                [] { return std::static_pointer_cast<UIBase>(std::make_shared<T>()); },
                [](const UIBase& w) { return dynamic_cast<const T*>(&w) != nullptr; }};
    }
    static WindowType ByName(const std::string& registeredName);
    bool Valid() const { return static_cast<bool>(create); }
    bool IsInstance(const UIBase& w) const { return isInstance ? isInstance(w) : w.ClassName() == className; }
};

class WndMgr {
public:
    struct UICreateData {
        std::string name;
        WindowType t;
        std::shared_ptr<UIData> data;
    };
    using Window = std::shared_ptr<UIBase>;

    template <class T>
    static std::shared_ptr<T> Show(const std::string& name = {}, std::shared_ptr<UIData> data = nullptr,
                                   bool hideAll = false) {
        return std::dynamic_pointer_cast<T>(ShowTyped(WindowType::Of<T>(), name, std::move(data), hideAll));
    }
    template <class T>
    static std::shared_ptr<T> Show(std::shared_ptr<UIData> data, bool hideAll = false) {
        return Show<T>(std::string(), std::move(data), hideAll);
    }
    static Window Show(const std::string& name, const WindowType& type,
                       std::shared_ptr<UIData> data = nullptr);
    static Window Show(const WindowType& type, std::shared_ptr<UIData> data = nullptr) {
        return Show(type.className, type, std::move(data));
    }
    template <class T>
    static void ShowPop(const std::string& name = {}, std::shared_ptr<UIData> data = nullptr) {
        ShowPopTyped(WindowType::Of<T>(), name, std::move(data));
    }
    template <class T>
    static void Hide(const std::string& name = {}) {
        Hide(name.empty() ? std::string(ShortTypeName<T>()) : name);
    }
    static void Hide(UIBase* ui);
    static void Hide(const std::string& name);
    static bool Pop();
    static void HideAll();

    template <class T>
    static std::shared_ptr<T> Get(const std::string& name = {}) {
        return std::dynamic_pointer_cast<T>(Find(name.empty() ? std::string(ShortTypeName<T>()) : name));
    }
    static Window Get(const std::string& name);
    template <class T>
    static bool TryGet(const std::string& name, std::shared_ptr<T>& ret) {
        ret = Get<T>(name);
        return ret != nullptr;
    }
    template <class T>
    static std::shared_ptr<T> GetByType() {
        for (const auto& [key, w] : Shown())
            if (auto t = std::dynamic_pointer_cast<T>(w)) return t;
        return nullptr;
    }
    template <class T>
    static bool Contains() {
        return GetByType<T>() != nullptr;
    }
    static Window GetTop();
    static Window GetShownTopUI() { return GetTop(); }
    static bool IsUIOnTop(const UIBase* menu);
    static bool IsUIStackEmpty();
    static bool Exist(const std::string* menuName, const UIBase* menu = nullptr);
    static bool Exist(const std::string& menuName = {}, const UIBase* menu = nullptr) {
        return Exist(&menuName, menu);
    }
    static bool IsAnyUIShown();
    static int GetFullScreenUICount();
    static bool HasLogicFullScreenUI();
    static std::string PrintShownUIName();

    template <class T>
    static std::shared_ptr<T> AddProxy(const std::string& name = {}, std::shared_ptr<UIData> data = nullptr,
                                       bool doShow = true) {
        return std::dynamic_pointer_cast<T>(AddProxy(WindowType::Of<T>(), name, std::move(data), doShow));
    }
    static Window AddProxy(const WindowType& type, const std::string& name, std::shared_ptr<UIData> data,
                           bool doShow = true);
    template <class T>
    static bool RemoveProxy(const std::string& name = {}) {
        return RemoveProxy(name.empty() ? std::string(ShortTypeName<T>()) : name, true);
    }
    static bool RemoveProxy(const std::string& name, bool destroyGameObj);
    template <class T>
    static std::shared_ptr<T> GetProxy(const std::string& name = {}) {
        if (name.empty()) {
            for (const auto& [key, w] : Proxies())
                if (auto t = std::dynamic_pointer_cast<T>(w)) return t;
            return nullptr;
        }
        return std::dynamic_pointer_cast<T>(GetProxy(name));
    }
    static Window GetProxy(const std::string& name);

    static const UIOperationMode* GetUIRespCfg(EPopPanelType popType) {
        return UIPanelRules::GetUIRespCfg(popType);
    }
    static bool IsBlurredBackgroundWnd(const UIBase* ui) {
        return ui && UIPanelRules::NeedBackgroundBlur(ui->PopPanelType());
    }
    static void CheckPopPopWnd(const std::string& name);
    static void UICanvasHide(UIBase* ui);
    static void UICanvasShow(UIBase* ui);
    static void ToggleCommonBlurredBackground(bool show, bool reblur = false,
                                              std::function<void()> onToggle = {});
    static bool IsCommonBlurredBackgroundShown();

    // The next automatic sorting order (the counter starts at 100 and only grows).
    static int Order();
    static bool EnableUICache();
    static void EnableUICache(bool v);
    static bool BlockZoom();
    static void BlockZoom(bool v);
    static Engine::Camera* UICamera();
    static UICommonBluredBackground* CommonBlurredBackground();
    // Tests and hosts without the template: the shared blurred background to use.
    static void SetCommonBlurredBackground(UICommonBluredBackground* background);

    static void Init();
    static void DeInit();
    // Back to the state of first use (tests): tables, queue, cache and counter.
    static void ResetForTests();

    static Engine::Event<>& OnUIStackEmpty();
    static Engine::Event<>& OnShowUI();
    static Engine::Event<>& OnUIHideAll();

    // Switches camera zoom of the gameplay scene through its downloaded type.
    static void EnableCameraZoom(bool enable);
    // A window whose asynchronous template never came: treated as closed.
    static void OnTemplateMissing(UIBase* ui);

    // The pop-up queue, for inspection.
    static std::size_t PopQueueCount();
    static const std::string& CurPopType();

private:
    static Window ShowTyped(const WindowType& type, const std::string& name, std::shared_ptr<UIData> data,
                            bool hideAll);
    static void ShowPopTyped(const WindowType& type, const std::string& name, std::shared_ptr<UIData> data);
    static Window Find(const std::string& name);
    static std::vector<std::pair<std::string, Window>> Shown();
    static std::vector<std::pair<std::string, Window>> Proxies();
    static void DoShow(const std::string& name, const Window& u, std::shared_ptr<UIData> data);
    static void DoRefreshLoadedMenu(const Window& u, std::shared_ptr<UIData> data);
    static void HideOtherUI(const Window& u, bool fromBelow);
    static void FullScreenShown(const Window& u, bool fromBelow);
    static Engine::Routine DoHide(std::string name, Window menu);
    static void AfterHide(const std::string& name, const Window& menu);
    static std::vector<std::string> OrderNames();
};

}  // namespace Qvn::UI
