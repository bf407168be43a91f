// The global Android channel adapter's contract operations, its kept sign-in and the
// direct re-sign-in; the picker flow is in AndroidGlobalLoginPicker.cpp.
#include "sdk/login/Channels/AndroidGlobalLogin.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/login/Channels/AndroidGlobalLoginSupport.hpp"
#include "sdk/login/Channels/ChannelSignInCache.hpp"
#include "sdk/login/Channels/GooglePlayGamesLogin.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using LoginSupport::Name;
using namespace GlobalLoginDetail;

namespace GlobalLoginDetail {

const ChannelSignInCache::Keys kKeys{AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM,
                                     AndroidGlobalLogin::PREFS_LAST_KEY_USER,
                                     AndroidGlobalLogin::PREFS_LAST_KEY_TOKEN};

void Answer(const Login::Proxy::LoginCallBack& cb, ResultCode code, const std::string& msg,
            const std::any& data) {
    if (cb) cb(code, msg, data);
}

void QueueAnswer(Login::Proxy::LoginCallBack cb, ResultCode code, std::string msg, std::any data) {
    Chat::Utils::ZelThreadMgr::RunInMainThread([cb = std::move(cb), code, msg = std::move(msg),
                                                data = std::move(data)] { Answer(cb, code, msg, data); },
                                               false);
}

std::optional<std::string> ChannelKey(const char* key) {
    try {
        return GlobalSDK::Instance().GetCustomParams(std::string(key));
    } catch (const std::exception& e) {
        Log(std::string("Fail read android channel custom param.key=") + key + " e=" + e.what());
        return std::nullopt;
    }
}

int Length(const std::optional<std::string>& text) { return text ? static_cast<int>(text->size()) : -1; }

std::string GameId() { return V3SDKManager::Instance().appInfo().GameId; }

bool GameIdIs(std::string_view id) { return LoginSupport::Lower(GameId()) == id; }

bool DirectProvider(Platform platform) {
    return platform == Platform::GooglePlusV3 || platform == Platform::GooglePlayGames ||
           platform == Platform::FunTap;
}

ObjectMap GooglePlayGamesArgs() {
    const auto clientId = ChannelKey(AndroidGlobalLogin::GOOGLE_PLAY_GAMES_CLIENT_ID);
    Log(Engine::Format("To init GooglePlayGames after android channel selected it.length={0}",
                       Length(clientId)));
    GooglePlayGamesLoginArgs args;
    args.SetClientId(clientId);
    return ObjectMap(args);
}

}  // namespace GlobalLoginDetail

// ---------------------------------------------------------------- select option

AndroidGlobalLogin::SelectOption& AndroidGlobalLogin::SelectOption::SetSwitchAccount(bool switchAccount) {
    Set(std::string("switchAccount"), Object(switchAccount));
    return *this;
}

AndroidGlobalLogin::SelectOption& AndroidGlobalLogin::SelectOption::SetBind(bool bind) {
    Set(std::string("bind"), Object(bind));
    return *this;
}

bool AndroidGlobalLogin::SelectOption::IsBind() const {
    auto it = find("bind");
    if (it == end()) return false;
    const bool* flag = it->second.Get<bool>();
    return flag && *flag;
}

AndroidGlobalLogin::SelectOption& AndroidGlobalLogin::SelectOption::SetBindPlatforms(
    const std::optional<std::vector<std::string>>& platforms) {
    if (!platforms) return *this;
    ObjectList list;
    for (const auto& p : *platforms) list.emplace_back(p);
    Set(std::string("bindPlatform"), Object(std::move(list)));
    return *this;
}

std::optional<std::vector<std::string>> AndroidGlobalLogin::SelectOption::GetBindPlatforms() const {
    auto it = find("bindPlatform");
    if (it == end()) return std::nullopt;
    const ObjectList* list = it->second.GetList();
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *list) {
        const std::string* text = item.GetString();
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

AndroidGlobalLogin::SelectOption& AndroidGlobalLogin::SelectOption::SetGameId(
    const std::optional<std::string>& gameId) {
    if (gameId) Set(std::string("gameId"), Object(*gameId));
    return *this;
}

AndroidGlobalLogin::SelectOption& AndroidGlobalLogin::SelectOption::SetLanguage(
    const std::optional<std::string>& language) {
    if (language) Set(std::string("language"), Object(*language));
    return *this;
}

std::optional<std::string> AndroidGlobalLogin::SelectOption::GetLanguage(
    const std::optional<std::string>& def) const {
    return GetText("language", def);
}

std::string AndroidGlobalLogin::SelectOption::ToJson() const {
    return Qvn::TMiniJSON::Serialize(Object(ObjectMap(*this)));
}

// ---------------------------------------------------------------- registration

AndroidGlobalLogin::AndroidGlobalLogin() : Proxy(Platform::AndroidGlobal) { Register(this); }

void AndroidGlobalLogin::BootstrapInit() {
    if (_inst) return;
    _inst = new AndroidGlobalLogin();
    auto& reflection = Utils::ReflectionUtils::Instance();
    const char* cls = "Zel.AndroidGlobalLogin";
    reflection.RegisterMethod(cls, "GetLastLoginPlatform", [](void* self, const std::vector<std::any>&) {
        return std::any(static_cast<AndroidGlobalLogin*>(self)->GetLastLoginPlatform());
    });
    reflection.RegisterMethod(cls, "GetLastBindPlatform", [](void* self, const std::vector<std::any>&) {
        return std::any(static_cast<AndroidGlobalLogin*>(self)->GetLastBindPlatform());
    });
    reflection.RegisterMethod(cls, "SwitchBindCacheToLogin", [](void* self, const std::vector<std::any>&) {
        static_cast<AndroidGlobalLogin*>(self)->SwitchBindCacheToLogin();
        return std::any();
    });
}

// ---------------------------------------------------------------- contract

void AndroidGlobalLogin::Init(LoginCallBack cb, const std::string& arg0, const std::string&, bool) {
    V3SDKManager::Instance().RegisterEvent(
        V3EventType::OnAndroidBackPress, [this](const EventArgs& args) { OnBackPress(args); }, this);
    Log("To initial android channel auth.");
    GlobalSDK::Instance().Initial(
        [cb](bool success, int errorCode, const std::string& errMsg, std::string data) {
            const ResultCode result = success && errorCode == 2000 ? ResultCode::OK : ResultCode::Error;
            Log("Finish initial android channel auth." +
                Engine::Format("success={0} errorCode={1} resultCode={2} errMsg={3} data={4}", success,
                               errorCode, Login::ResultCodeName(result), errMsg, data));
            QueueAnswer(cb, result, errMsg, std::move(data));
        },
        arg0, true);
}

void AndroidGlobalLogin::Login(LoginCallBack cb, bool force, const std::string& pers) {
    _isLogining = false;
    const Platform last = GetLastLoginPlatform();
    mIsBind = pers == Utils::GlobalUtil::isBind;
    Log(Engine::Format("AndroidGlobalLogin.Login LastLoginPlatform:{0} isBind:{1}", Name(last),
                       mIsBind.load()));
    if (!mIsBind && DirectProvider(last) && !SDKAuth::IsSwitchAccount()) {
        DirectLogin(last, std::move(cb), force, pers);
        return;
    }
    LoginWithSelectPlatform(std::move(cb), pers);
}

void AndroidGlobalLogin::DirectLogin(Platform last, LoginCallBack cb, bool force, const std::string& pers) {
    auto& impl = SDKAuthImplement::Instance();
    if (last == Platform::FunTap) {
        auto param = std::make_shared<SDKAuthInitparameter>();
        param->Platform = Platform::FunTap;
        param->AppKey = ChannelKey(FUNTAP_APP_KEY);
        if (!impl.mInitializeed) impl.mInitializeed.emplace();
        (*impl.mInitializeed)[Platform::FunTap] = param;
    } else if (last == Platform::GooglePlayGames) {
        auto param = std::make_shared<SDKAuthInitparameter>();
        param->Platform = Platform::GooglePlayGames;
        param->Args = GooglePlayGamesArgs();
        if (!impl.mInitializeed) impl.mInitializeed.emplace();
        (*impl.mInitializeed)[Platform::GooglePlayGames] = param;
    } else {
        const auto clientId = ChannelKey(GOOGLE_CLIENT_ID);
        Log(Engine::Format("To init GooglePlusV3 after android channel selected it.length={0}",
                           Length(clientId)));
        impl.Extension = clientId ? std::any(*clientId) : std::any();
    }
    Proxy* adapter = P(last);
    if (!adapter) {
        LoginWithSelectPlatform(std::move(cb), pers);
        return;
    }
    adapter->Init(
        [this, adapter, last, cb, force, pers](ResultCode code, const std::string& msg,
                                               const std::any& data) {
            Log(Engine::Format(
                "AndroidGlobalLogin third sdk lastLoginPlatform:{0} Init finished, code:{1}, msg:{2}",
                Name(last), Login::ResultCodeName(code), msg));
            if (code == ResultCode::Error) {
                LoginSupport::Upload("channel_login_init", "Error", msg, Name(last));
                Answer(cb, ResultCode::Error, msg, data);
                return;
            }
            adapter->Login(
                [this, last, cb, pers](ResultCode loginCode, const std::string& loginMsg,
                                       const std::any& loginData) {
                    Log(Engine::Format(
                        "AndroidGlobalLogin third sdk platform:{0} Login finished, code:{1}, msg:{2}",
                        Name(last), Login::ResultCodeName(loginCode), loginMsg));
                    if (loginCode == ResultCode::Error) {
                        LoginSupport::Upload("channel_login", "Error", loginMsg, Name(last));
                        LoginWithSelectPlatform(cb, pers);
                        return;
                    }
                    Answer(cb, loginCode, loginMsg, loginData);
                },
                force, pers);
        },
        "", "", false);
}

void AndroidGlobalLogin::Logout(LoginCallBack cb) {
    Log("Logout android channel auth.");
    _isLogining = false;
    ChannelSignInCache::Delete(kKeys);
    if (GameIdIs(Utils::GlobalUtil::GAME_ID_K5) || GameIdIs(Utils::GlobalUtil::GAME_ID_K5CN) ||
        GameIdIs(Utils::GlobalUtil::GAME_ID_M4Q27))
        Engine::Prefs::DeleteKey(K5_CACHE_LAST_LOGIN_TYPE);
    if (GameIdIs(Utils::GlobalUtil::GAME_ID_R8V5)) Engine::Prefs::DeleteKey(R8V5_CACHE_LAST_CHARACTER);
    Engine::Prefs::Save();
    Answer(cb, ResultCode::OK, "success", std::string());
}

void AndroidGlobalLogin::RefreshAccessToken(LoginCallBack cb, bool force) {
    const ChannelSignInCache::Cached cached = ChannelSignInCache::Read(kKeys);
    const Platform p =
        cached.platform.empty() ? Platform::Unknown : Utils::CommonUtil::GetPlatformFromType(cached.platform);
    if (!cached.platform.empty() && p != Platform::Unknown && !IsBlank(cached.user) &&
        !IsBlank(cached.token)) {
        Proxy* adapter = P(p);
        if (!adapter) {
            Log(Engine::Format("Fail refresh android channel access token while platform proxy invalid.{0} ",
                               Name(p)));
            Answer(cb, ResultCode::Error, Engine::Format("Platform proxy invalid.{0} ", Name(p)), std::any());
            return;
        }
        if (DirectProvider(p)) {
            adapter->RefreshAccessToken(std::move(cb), force);
            return;
        }
        ChannelSignInCache::PutCredential(*adapter, cached.user, cached.token);
        Answer(cb, ResultCode::OK,
               "Succeed refresh android channel access token.platform is " + cached.platform, std::any());
        return;
    }
    // The preferences answer empty text for an unset key, so each of the three is present.
    Answer(
        cb, ResultCode::Error,
        Engine::Format("Fail refresh android channel access token,last login auth is empty.{0} ", Name(p)) +
            Engine::Format("{0} {1} {2}", true, true, true),
        std::any());
}

Platform AndroidGlobalLogin::GetLastLoginPlatform() const {
    return Utils::CommonUtil::GetPlatformFromType(Engine::Prefs::GetString(PREFS_LAST_KEY_PLATFORM));
}

Platform AndroidGlobalLogin::GetLastBindPlatform() const {
    std::lock_guard lock(m_bindMutex);
    return _latestBindPlatform;
}

void AndroidGlobalLogin::SwitchBindCacheToLogin() {
    std::lock_guard lock(m_bindMutex);
    Log("To switch android global bind login." + Name(_latestBindPlatform));
    if (_latestBindPlatform == Platform::Unknown || IsBlank(_latestBindUserId.value_or("")) ||
        IsBlank(_latestBindToken.value_or("")))
        return;
    Log(Engine::Format("Switch bind cache to login.{0}", Name(_latestBindPlatform)));
    ChannelSignInCache::Write(kKeys, {Name(_latestBindPlatform), *_latestBindUserId, *_latestBindToken});
}

void AndroidGlobalLogin::OnBackPress(const EventArgs&) {
    if (mIsBind) GlobalSDK::Instance().DismissSelectLoginPlatforms();
}

}  // namespace Zel
