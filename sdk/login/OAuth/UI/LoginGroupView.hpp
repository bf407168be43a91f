#pragma once
// A scrolling list of login types, one button per type, for the other-channel login
// adapter: to choose how to sign in, or in bind mode which provider to bind. The adapter
// configures it before it starts and receives each choice through SelectedLoginCallback.
// Items come from the template "Prefabs/LoginPlatformItem" (children "Icon", "Name",
// "Bind"), icons from "Images/login_" + the type in lower case. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"

namespace Engine {
class SceneObject;
class Button;
}  // namespace Engine

namespace Zel::OAuth::UI {

class LoginGroupView : public Engine::Component {
public:
    static constexpr const char* ItemPrefabPath = "Prefabs/LoginPlatformItem";

    std::vector<std::string> LoginTypeList;
    bool IsBind = false;
    std::function<void()> CloseAction;
    std::function<void(const std::string& type, bool isBind)> SelectedLoginCallback;

    const std::vector<std::string>& BindedAccounts() const { return m_bindedAccounts; }
    // Refreshes the marks of the types already bound.
    void BindedAccounts(std::vector<std::string> accounts);

    const std::vector<std::shared_ptr<Engine::SceneObject>>& Items() const { return _loginItems; }

    void Start() override;

private:
    void LoadLoginType();
    void UpdateUI();
    void Login(const std::string& type);
    void Bind(const std::string& type);

    std::vector<std::string> m_bindedAccounts;
    Engine::Button* closeBtn = nullptr;
    Engine::SceneObject* _listViewTransform = nullptr;
    std::vector<std::shared_ptr<Engine::SceneObject>> _loginItems;
};

}  // namespace Zel::OAuth::UI
