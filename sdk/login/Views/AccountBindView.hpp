#pragma once
// The SDK's own account-binding dialog, for games without account screens: offers to bind
// the signed-in account to Google or Facebook and runs the binding through the login
// facade. Built from the template "Prefabs/AccountBind" of the engine's loadable resources,
// which holds the buttons "google", "facebook" and "close". Main thread.

#include <memory>

#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Engine {
class SceneObject;
}

namespace Zel {

class AccountBindView {
public:
    static constexpr const char* PrefabPath = "Prefabs/AccountBind";
    // Opens a new dialog; "close" hides it without answering, a binding's answer hides it and
    // reaches the callback unchanged. Without the template: AUTH_UNKNOWN_ERROR at once.
    static void Show(std::shared_ptr<SDKAuthInitparameter> bindParam, SDKAuth::AuthCallBack callBack);
    // The last dialog made (nullptr before the first Show).
    static Engine::SceneObject* Current();

private:
    static void StartAccountBind(std::shared_ptr<SDKAuthInitparameter> bindParam,
                                 SDKAuth::AuthCallBack callBack);
    static void Destroy();
};

}  // namespace Zel
