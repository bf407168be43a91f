#include "sdk/login/Views/AccountBindView.hpp"

#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/MainThread.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Selectable.hpp"

namespace Zel {

namespace {
// The dialog lives in the scene; this only follows it.
std::weak_ptr<Engine::SceneObject>& Dialog() {
    static std::weak_ptr<Engine::SceneObject> dialog;
    return dialog;
}

Engine::Button* ButtonAt(Engine::SceneObject& root, std::string_view name) {
    Engine::SceneObject* child = root.FindChild(name);
    return child ? child->GetComponent<Engine::Button>() : nullptr;
}
}  // namespace

Engine::SceneObject* AccountBindView::Current() {
    auto dialog = Dialog().lock();
    return Engine::IsAlive(dialog) ? dialog.get() : nullptr;
}

void AccountBindView::Show(std::shared_ptr<SDKAuthInitparameter> bindParam, SDKAuth::AuthCallBack callBack) {
    QVN_ASSERT_MAIN_THREAD();
    auto prefab = std::dynamic_pointer_cast<Engine::SceneObject>(Engine::BuiltinResources::Load(PrefabPath));
    if (!Engine::IsAlive(prefab)) {
        if (callBack)
            callBack(AuthV3CallbackCode::AUTH_UNKNOWN_ERROR, "Not Found AccountBind Prefab", std::string());
        return;
    }
    std::shared_ptr<Engine::SceneObject> dialog = Engine::Instantiate(*prefab);
    Dialog() = dialog;
    dialog->SetActive(true);
    if (!bindParam) bindParam = std::make_shared<SDKAuthInitparameter>();
    const auto bindTo = [bindParam, callBack](Login::Platform platform) {
        return [bindParam, callBack, platform] {
            bindParam->Platform = platform;
            StartAccountBind(bindParam, callBack);
        };
    };
    if (auto* google = ButtonAt(*dialog, "google"))
        google->OnClick().AddListener(bindTo(Login::Platform::GooglePlusV3));
    if (auto* facebook = ButtonAt(*dialog, "facebook"))
        facebook->OnClick().AddListener(bindTo(Login::Platform::Facebook));
    if (auto* close = ButtonAt(*dialog, "close")) close->OnClick().AddListener([] { Destroy(); });
}

void AccountBindView::StartAccountBind(std::shared_ptr<SDKAuthInitparameter> bindParam,
                                       SDKAuth::AuthCallBack callBack) {
    SDKAuth::BindAccountV3(
        std::move(bindParam),
        [callBack](AuthV3CallbackCode code, const std::string& message, const std::any& data) {
            Destroy();
            if (callBack) callBack(code, message, data);
        });
}

void AccountBindView::Destroy() {
    if (auto* dialog = Current()) dialog->SetActive(false);
}

}  // namespace Zel
