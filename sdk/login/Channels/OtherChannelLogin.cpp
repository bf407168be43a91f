#include "sdk/login/Channels/OtherChannelLogin.hpp"

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/login/AccountInfo.hpp"
#include "sdk/login/Channels/ChannelSignInCache.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/OAuth/UI/LoginGroupView.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using LoginSupport::LogError;
using LoginSupport::Name;
using OAuth::UI::LoginGroupView;
using C = AuthV3CallbackCode;

namespace {

const ChannelSignInCache::Keys kKeys{OtherChannelLogin::PREFS_LAST_KEY_PLATFORM,
                                     OtherChannelLogin::PREFS_LAST_KEY_USER,
                                     OtherChannelLogin::PREFS_LAST_KEY_TOKEN};

constexpr const char* kParseError = "Other Channel Login config xml parse error.";

void Answer(const Login::Proxy::LoginCallBack& cb, ResultCode code, const std::string& msg,
            const std::any& data) {
    if (cb) cb(code, msg, data);
}

// Provider answers may arrive on another thread; the view and the state live on the main one.
void OnMainThread(std::function<void()> fn) {
    Chat::Utils::ZelThreadMgr::RunInMainThread(std::move(fn), true);
}

bool Empty(const std::optional<std::string>& text) { return !text || text->empty(); }

// All text content of the node, in document order (the walk keeps no recursion).
std::string InnerText(pugi::xml_node node) {
    struct Collect : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
            return true;
        }
    } collect;
    node.traverse(collect);
    return collect.text;
}

std::vector<std::string> SplitAtComma(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

}  // namespace

OtherChannelLogin::OtherChannelLogin() : Proxy(Platform::OtherChannel) { Register(this); }

void OtherChannelLogin::RegisterViewTemplates() {
    auto child = [](Engine::SceneObject* parent, const char* name) {
        auto object = Engine::SceneObject::Create(name, parent);
        object->AddComponent<Engine::RectTransform>();
        return object.get();
    };
    auto view = Engine::SceneObject::CreateTemplate(ViewTemplate);
    view->AddComponent<Engine::RectTransform>();
    Engine::SceneObject* content = child(view.get(), "loginContentView");
    child(child(content, "top"), "closeBtn")->AddComponent<Engine::Button>();
    child(child(child(child(content, "content"), "loginContentView"), "Viewport"), "Content");

    auto item = Engine::SceneObject::CreateTemplate("LoginPlatformItem");
    item->AddComponent<Engine::RectTransform>();
    item->AddComponent<Engine::Button>();
    child(item.get(), "Icon")->AddComponent<Engine::Image>();
    child(item.get(), "Name")->AddComponent<Engine::Text>();
    child(item.get(), "Bind");

    // A game that ships its own laid-out copies in the package keeps them; these are the fallback.
    auto packaged = [](const char* name, std::shared_ptr<Engine::SceneObject> fallback) {
        return [name, fallback]() -> std::shared_ptr<Engine::Object> {
            if (auto own = Engine::BuiltinResources::LoadFromPackage(name)) return own;
            return fallback;
        };
    };
    Engine::BuiltinResources::Register(ViewTemplate, packaged(ViewTemplate, view));
    Engine::BuiltinResources::Register(OAuth::UI::LoginGroupView::ItemPrefabPath,
                                       packaged(OAuth::UI::LoginGroupView::ItemPrefabPath, item));
}

void OtherChannelLogin::BootstrapInit() {
    if (_inst) return;
    _inst = new OtherChannelLogin();
    auto& reflection = Utils::ReflectionUtils::Instance();
    reflection.RegisterMethod(
        "Zel.OtherChannelLogin", "GetLastLoginPlatform",
        [](void*, const std::vector<std::any>&) { return std::any(GetLastLoginPlatform()); });
    reflection.RegisterMethod(
        "Zel.OtherChannelLogin", "GetLastBindPlatform",
        [](void*, const std::vector<std::any>&) { return std::any(GetLastBindPlatform()); });
}

// ---------------------------------------------------------------- types

Platform OtherChannelLogin::GetPlatformWith(const std::optional<std::string>& type) {
    if (type == "google") return Platform::GooglePlusV3;
    if (type == "facebook") return Platform::Facebook;
    if (type == "anonymous") return Platform::Anonymous;
    return Platform::Unknown;
}

std::string OtherChannelLogin::GetStringWith(Platform platform) {
    switch (platform) {
        case Platform::Facebook:
            return "facebook";
        case Platform::Apple:
            return "apple";
        case Platform::GooglePlusV3:
            return "google";
        case Platform::OpenWeixin:
            return "wechat";
        case Platform::Anonymous:
            return "anonymous";
        case Platform::Phone:
            return "phone";
        case Platform::Email:
            return "email";
        case Platform::Line:
            return "line";
        case Platform::Twitter:
            return "twitter";
        case Platform::OneClickLogin:
            return "oneclick";
        case Platform::VK:
            return "vk";
        default:
            return "unknown";
    }
}

// ---------------------------------------------------------------- configuration

void OtherChannelLogin::SetEntry(const std::string& key, const std::string& value) {
    if (key == "support_platform")
        _supporPlatform = value;
    else if (key == "google_client_id")
        _googleClientId = value;
    else if (key == "google_client_secret")
        _googleClientSecret = value;
    else if (key == "facebook_client_secret")
        _facebookClientSecret = value;
    else if (key == "prefer_platform")
        _preferPlatform = value;
    else if (key == "url_scheme")
        _urlScheme = value;
}

std::string OtherChannelLogin::ReadConfigEntries(std::string_view document,
                                                 std::vector<std::pair<std::string, std::string>>& entries) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(document.data(), document.size());
    if (!parsed) return Engine::Format("{0} at offset {1}", parsed.description(), parsed.offset);
    const pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "resources") return {};
    for (const pugi::xml_node& node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        const pugi::xml_attribute name = node.attribute("name");
        if (!name) return Engine::Format("element <{0}> has no name attribute", node.name());
        entries.emplace_back(name.value(), InnerText(node));
    }
    return {};
}

std::pair<bool, std::string> OtherChannelLogin::CheckZelConfig() {
    const std::filesystem::path path =
        std::filesystem::path(Engine::Application::StreamingAssetsPath()) / _configFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {false, "Other Channel Login config file not exits"};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {false, kParseError + ec.message()};
    if (size > kMaxConfigBytes)
        return {false, Engine::Format("{0}file of {1} bytes is larger than {2} bytes", kParseError, size,
                                      kMaxConfigBytes)};
    std::string bytes(static_cast<size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return {false, std::string(kParseError) + "file unreadable"};

    std::vector<std::pair<std::string, std::string>> entries;
    const std::string fault = ReadConfigEntries(bytes, entries);
    // Entries before a fault keep their new values.
    for (const auto& [key, value] : entries) SetEntry(key, value);
    if (!fault.empty()) return {false, kParseError + fault};
    if (Empty(_supporPlatform))
        return {false, "Other Channel Login config supportPlatform is empty,please set value"};
    return {true, std::string()};
}

void OtherChannelLogin::ConfigAuthParameterFormCode() {
    const std::pair<AuthParameterKey, std::optional<std::string>*> overrides[] = {
        {AuthParameterKey::SupportPlatform, &_supporPlatform},
        {AuthParameterKey::GoogleClientId, &_googleClientId},
        {AuthParameterKey::GoogleClientSecret, &_googleClientSecret},
        {AuthParameterKey::FacebookClientSecret, &_facebookClientSecret},
        {AuthParameterKey::UrlScheme, &_urlScheme},
    };
    for (const auto& [key, field] : overrides) {
        auto value = SDKAuthParameterTool::GetValue(key);
        if (!Empty(value)) *field = std::move(value);
    }
}

void OtherChannelLogin::InitRedirectUrl() {
    const std::string redirect =
        Names::SharedInstance().GetServerUrl(ServerName::Auth) + "/facebook/js/redirect";
    _facebookRedirectUrl = redirect;
    _googleRedirectUrl = redirect;
}

std::optional<std::string> OtherChannelLogin::GetCustomParams(const std::string& key) {
    if (_inst) {
        const std::pair<const char*, const std::optional<std::string>*> fields[] = {
            {"support_platform", &_inst->_supporPlatform},
            {"google_client_id", &_inst->_googleClientId},
            {"google_client_secret", &_inst->_googleClientSecret},
            {"facebook_client_secret", &_inst->_facebookClientSecret},
            {"prefer_platform", &_inst->_preferPlatform},
            {"url_scheme", &_inst->_urlScheme},
        };
        for (const auto& [name, field] : fields)
            if (key == name) return *field;
    }
    return SDKAuthParameterTool::GetValueWithKey(key);
}

// ---------------------------------------------------------------- contract

void OtherChannelLogin::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Other Channel Login Init");
    if (!SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::OtherChannel)) {
        Answer(cb, ResultCode::Error, "IOS Channel Login init, config is empty.", std::string());
        LogError("Other渠道化登录初始化: 参数没有配置");
        return;
    }
    const auto [success, message] = CheckZelConfig();
    ConfigAuthParameterFormCode();
    InitRedirectUrl();
    if (success) {
        Answer(cb, ResultCode::OK, "other channel login init success", std::string());
        return;
    }
    LogError(message);
    Answer(cb, ResultCode::Error, message, std::string());
}

void OtherChannelLogin::Login(LoginCallBack cb, bool, const std::string& pers) {
    Log("Other Channel Login Start Login");
    if (_isLogining) {
        Log("Other Channel Login last login not finish.please wait last time finish");
        return;
    }
    _loginCallBack = std::move(cb);
    _isLogining = true;
    ++_attempt;
    _isBind = pers == Utils::GlobalUtil::isBind;
    if (_isBind) {
        ShowLoginView(true);
        return;
    }
    const Platform p = GetPlatformWith(_preferPlatform);
    const std::string first = Engine::Prefs::GetString(PREFS_LAST_KEY_FIRST);
    if (p == Platform::Unknown || (p == Platform::Anonymous && !first.empty())) {
        ShowLoginView(false);
        return;
    }
    Login(*_preferPlatform, true);
}

void OtherChannelLogin::Logout(LoginCallBack cb) {
    Log("Other Channel Logout");
    ChannelSignInCache::Delete(kKeys);
    Engine::Prefs::Save();
    Answer(cb, ResultCode::OK, "Other Channel Logout success", std::string());
}

void OtherChannelLogin::RefreshAccessToken(LoginCallBack cb, bool) {
    const ChannelSignInCache::Cached cached = ChannelSignInCache::Read(kKeys);
    const Platform p = GetPlatformWith(cached.platform);
    if (cached.platform.empty()) {
        Answer(cb, ResultCode::Error, "Other Channel RefreshAccessToken failed,last login platform is empty",
               std::any());
        return;
    }
    if (cached.user.empty()) {
        Answer(cb, ResultCode::Error, "Other Channel RefreshAccessToken failed,last login user is empty",
               std::any());
        return;
    }
    if (cached.token.empty()) {
        Answer(cb, ResultCode::Error, "Other Channel RefreshAccessToken failed,last login token is empty",
               std::any());
        return;
    }
    Proxy* adapter = P(p);
    if (!adapter) {
        Answer(cb, ResultCode::Error, "Refresh Other channel token Login Type is not supported.", std::any());
        return;
    }
    ChannelSignInCache::PutCredential(*adapter, cached.user, cached.token);
    Answer(cb, ResultCode::OK,
           Engine::Format("Other Channel RefreshAccessToken success,platform is exist={0} {1} platform={2}",
                          true, cached.platform, Name(p)),
           std::any());
}

Platform OtherChannelLogin::GetLastLoginPlatform() {
    if (!Engine::Prefs::HasKey(PREFS_LAST_KEY_PLATFORM)) return Platform::Unknown;
    return GetPlatformWith(Engine::Prefs::GetString(PREFS_LAST_KEY_PLATFORM));
}

Platform OtherChannelLogin::GetLastBindPlatform() {
    return _inst ? GetPlatformWith(_inst->_bindPlatform) : Platform::Unknown;
}

void OtherChannelLogin::SwitchBindCacheToLogin() {
    if (!_inst || Empty(_inst->_bindPlatform) || Empty(_inst->_bindUser) || Empty(_inst->_bindToken)) return;
    ChannelSignInCache::Write(kKeys, {*_inst->_bindPlatform, *_inst->_bindUser, *_inst->_bindToken});
}

// ---------------------------------------------------------------- the view

void OtherChannelLogin::ResetForTests() {
    if (!_inst) return;
    _inst->LoginSuccess();
    OtherChannelLogin& self = *_inst;
    self._loginCallBack = {};
    for (auto* field :
         {&self._supporPlatform, &self._googleClientId, &self._googleClientSecret, &self._googleRedirectUrl,
          &self._facebookClientSecret, &self._facebookRedirectUrl, &self._preferPlatform, &self._urlScheme,
          &self._bindPlatform, &self._bindUser, &self._bindToken})
        field->reset();
    self._bindedAccounts.clear();
    self._isBind = false;
    self._isLogining = false;
    self._attempt = 0;
}

LoginGroupView* OtherChannelLogin::View() const {
    auto object = _loginGroupView.lock();
    return Engine::IsAlive(object) ? object->GetComponent<LoginGroupView>() : nullptr;
}

void OtherChannelLogin::ShowLoginView(bool isBind) {
    auto object = _loginGroupView.lock();
    if (!Engine::IsAlive(object)) {
        auto prefab =
            std::dynamic_pointer_cast<Engine::SceneObject>(Engine::BuiltinResources::Load(ViewTemplate));
        if (!Engine::IsAlive(prefab)) {
            // Without the view nothing could ever answer the caller.
            LogError("Not Found ZelLoginView");
            _isLogining = false;
            Answer(_loginCallBack, ResultCode::Error, "Not Found ZelLoginView", std::string());
            return;
        }
        object = Engine::Instantiate(*prefab);
        object->SetActive(false);
        _loginGroupView = object;
        auto* view = object->GetComponent<LoginGroupView>();
        if (!view) view = object->AddComponent<LoginGroupView>();
        view->IsBind = isBind;
        if (isBind) RequestBindPlatform();
        view->CloseAction = [this] {
            _isLogining = false;
            ++_attempt;
        };
        view->LoginTypeList = SplitAtComma(_supporPlatform.value_or(""));
        view->SelectedLoginCallback = [this](const std::string& type, bool bind) { Login(type, bind); };
    }
    object->SetActive(true);
}

void OtherChannelLogin::LoginSuccess() {
    auto object = _loginGroupView.lock();
    if (!Engine::IsAlive(object)) return;
    object->SetActive(false);
    Engine::Destroy(object.get());
    _loginGroupView.reset();
}

void OtherChannelLogin::RequestBindPlatform() {
    Log("RequestBindPlatforms");
    SDKAuth::AccountFind([this](C code, const std::string&, const std::any& data) {
        if (code != C::AUTH_SUCCESS) return;
        if (const auto* accounts = std::any_cast<std::vector<ChannelAccount>>(&data)) {
            _bindedAccounts.clear();
            for (const ChannelAccount& account : *accounts)
                _bindedAccounts.push_back(GetStringWith(account.UserType));
        }
        if (auto* view = View()) view->BindedAccounts(_bindedAccounts);
    });
}

void OtherChannelLogin::Login(const std::string& platform, bool isPreferLogin) {
    const auto record = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::OtherChannel);
    const Platform current = GetPlatformWith(platform);
    auto param = std::make_shared<SDKAuthInitparameter>();
    param->Platform = current;
    param->Udid = record ? record->Udid.value_or("") : std::string();
    if (current == Platform::Facebook) {
        param->Permissions = "public_profile;email";
        param->RedirectURL = _facebookRedirectUrl.value_or("");
        param->AppKey = _facebookClientSecret.value_or("");
        ObjectMap args;
        args.InsertOrAssign("UrlScheme", Object(_urlScheme.value_or("")));
        param->Args = std::move(args);
    } else if (current == Platform::GooglePlusV3) {
        param->AppKey = _googleClientId.value_or("");
        param->RedirectURL = _googleRedirectUrl.value_or("");
        ObjectMap args;
        args.InsertOrAssign("ClientSecret", Object(_googleClientSecret.value_or("")));
        args.InsertOrAssign("UrlScheme", Object(_urlScheme.value_or("")));
        param->Args = std::move(args);
    } else if (current == Platform::Anonymous) {
        param->Account = record ? record->Account.value_or("") : std::string();
        param->Password = record ? record->Password.value_or("") : std::string();
    }
    const uint64_t attempt = _attempt;
    const auto loginCallback = [this, platform, current, isPreferLogin, attempt](
                                   ResultCode code, const std::string& msg, const std::any& data) {
        OnMainThread([this, platform, current, isPreferLogin, attempt, code, msg, data] {
            if (attempt != _attempt) {
                Log("Other Channel Login drop the answer of a closed sign-in." + Name(current));
                return;
            }
            if (code != ResultCode::OK) {
                if (isPreferLogin) ShowLoginView(false);
                return;
            }
            const auto [user, token] = ChannelSignInCache::CredentialOf(current);
            if (_isBind) {
                _bindPlatform = platform;
                _bindUser = user;
                _bindToken = token;
            } else {
                Engine::Prefs::SetString(PREFS_LAST_KEY_FIRST, "true");
                ChannelSignInCache::Write(kKeys, {platform, user, token});
            }
            _isLogining = false;
            LoginSuccess();
            Answer(_loginCallBack, ResultCode::OK, msg, data);
        });
    };
    SDKAuth::InitV3(
        param, [this, current, loginCallback, attempt](C code, const std::string& msg, const std::any& data) {
            OnMainThread([this, current, loginCallback, attempt, code, msg, data] {
                if (attempt != _attempt) {
                    Log("Other Channel Login drop the answer of a closed sign-in." + Name(current));
                    return;
                }
                if (code == C::AUTH_SUCCESS) {
                    SDKLogin::Login(current, loginCallback, false, "");
                    return;
                }
                _isLogining = false;
                LoginSuccess();
                Answer(_loginCallBack, ResultCode::Error, msg, data);
            });
        });
}

}  // namespace Zel
