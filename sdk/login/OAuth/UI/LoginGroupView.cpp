#include "sdk/login/OAuth/UI/LoginGroupView.hpp"

#include <algorithm>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::OAuth::UI {

namespace {
void Log(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

void LoginGroupView::Start() {
    Engine::SceneObject& self = *GetSceneObject();
    if (auto* close = self.FindChild("loginContentView/top/closeBtn"))
        closeBtn = close->GetComponent<Engine::Button>();
    _listViewTransform = self.FindChild("loginContentView/content/loginContentView/Viewport/Content");
    LoadLoginType();
    if (closeBtn) {
        std::weak_ptr<Engine::Object> weakSelf = weak_from_this();
        closeBtn->OnClick().AddListener([this, weakSelf] {
            if (!Engine::IsAlive(weakSelf.lock()) || !IsBind) return;
            Engine::Destroy(GetSceneObject());
            if (CloseAction) CloseAction();
        });
    }
}

void LoginGroupView::LoadLoginType() {
    auto prefab =
        std::dynamic_pointer_cast<Engine::SceneObject>(Engine::BuiltinResources::Load(ItemPrefabPath));
    if (!Engine::IsAlive(prefab)) {
        Log("Not Found LoginPlatformItem Prefab");
        return;
    }
    for (size_t i = 0; i < LoginTypeList.size(); ++i) {
        const std::string type = LoginTypeList[i];
        std::shared_ptr<Engine::SceneObject> item = Engine::Instantiate(*prefab, _listViewTransform);
        if (auto* icon = item->FindChild("Icon")) {
            auto sprite = std::dynamic_pointer_cast<Engine::Sprite>(
                Engine::BuiltinResources::Load("Images/login_" + Lower(type)));
            auto* image = icon->GetComponent<Engine::Image>();
            if (sprite && image)
                image->SetSprite(sprite);
            else
                icon->SetActive(false);
        }
        if (auto* name = item->FindChild("Name"))
            if (auto* text = name->GetComponent<Engine::Text>()) text->SetText(type);
        if (auto* mark = item->FindChild("Bind")) mark->SetActive(false);
        if (auto* button = item->GetComponent<Engine::Button>()) {
            std::weak_ptr<Engine::Object> weakSelf = weak_from_this();
            button->OnClick().AddListener([this, weakSelf, type] {
                if (!Engine::IsAlive(weakSelf.lock())) return;
                if (IsBind)
                    Bind(type);
                else
                    Login(type);
            });
        }
        if (auto* rect = item->GetRectTransform()) {
            rect->SetSizeDelta({450.0f, 75.0f});
            rect->SetAnchoredPosition({0.0f, -55.0f - 95.0f * static_cast<float>(i)});
        }
        _loginItems.push_back(std::move(item));
    }
}

void LoginGroupView::BindedAccounts(std::vector<std::string> accounts) {
    m_bindedAccounts = std::move(accounts);
    UpdateUI();
}

void LoginGroupView::UpdateUI() {
    for (size_t i = 0; i < LoginTypeList.size() && i < _loginItems.size(); ++i) {
        if (std::find(m_bindedAccounts.begin(), m_bindedAccounts.end(), LoginTypeList[i]) ==
            m_bindedAccounts.end())
            continue;
        if (auto* mark = _loginItems[i]->FindChild("Bind")) mark->SetActive(IsBind);
    }
}

void LoginGroupView::Login(const std::string& type) {
    Log("OAuth Login select type " + type);
    if (SelectedLoginCallback) SelectedLoginCallback(type, false);
}

void LoginGroupView::Bind(const std::string& type) {
    Log("OAuth Bind select type " + type);
    if (SelectedLoginCallback) SelectedLoginCallback(type, true);
}

}  // namespace Zel::OAuth::UI
