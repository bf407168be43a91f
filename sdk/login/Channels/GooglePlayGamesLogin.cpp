#include "sdk/login/Channels/GooglePlayGamesLogin.hpp"

#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

const char* Flag(bool value) { return value ? "True" : "False"; }

// The Java object's call with the activity and a native callback; a failure is answered
// through the callback (code -1) so that every call answers once.
void CallWithCallback(const Engine::JavaObject& object, const char* method,
                      OnZelSDKFinish<std::string> callback,
                      std::optional<Engine::JavaValue> middle = std::nullopt) {
    auto proxy = std::make_shared<AndroidNativeCallback>(callback);
    try {
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        std::vector<Engine::JavaValue> args = {Engine::JavaDetail::ToJava(activity)};
        if (middle) args.push_back(*middle);
        args.push_back(Engine::JavaDetail::ToJava(std::shared_ptr<Engine::JavaProxy>(proxy)));
        object.CallWithArgs(method, std::move(args));
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("Google play games ") + method + " failed: " + e.what());
        proxy->SetCallback({});
        if (callback) callback(false, -1, e.what(), std::string());
    }
}

}  // namespace

GooglePlayGamesLoginArgs& GooglePlayGamesLoginArgs::SetClientId(const std::optional<std::string>& clientId) {
    Set(std::string("id"), Object(clientId.value_or("")));
    return *this;
}

std::optional<std::string> GooglePlayGamesLoginArgs::GetClientId() const { return GetText("id"); }

AndroidGooglePlayGames::AndroidGooglePlayGames() {
    try {
        m_object = Engine::JavaObject::New(JavaClassName);
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("Google play games object not made: ") + e.what());
    }
}

void AndroidGooglePlayGames::Init(const GooglePlayGamesLoginArgs* initArgs,
                                  OnZelSDKFinish<std::string> callback) {
    Engine::JavaValue args = std::monostate{};
    if (initArgs) args = Qvn::TMiniJSON::Serialize(Object(ObjectMap(*initArgs)));
    CallWithCallback(m_object, "init", std::move(callback), args);
}

void AndroidGooglePlayGames::RequestServerSideAccess(bool forceRefreshToken,
                                                     OnZelSDKFinish<std::string> callback) {
    CallWithCallback(m_object, "requestServerSideAccess", std::move(callback), forceRefreshToken);
}

void AndroidGooglePlayGames::LoadCurrentPlayer(OnZelSDKFinish<std::string> callback) {
    CallWithCallback(m_object, "loadCurrentPlayer", std::move(callback));
}

void AndroidGooglePlayGames::CheckAuthenticated(OnZelSDKFinish<std::string> callback) {
    CallWithCallback(m_object, "checkAuthenticated", std::move(callback));
}

void AndroidGooglePlayGames::Login(OnZelSDKFinish<LoginData> callback) {
    RequestServerSideAccess(
        false, [this, callback](bool success, int errorCode, const std::string& errMsg, std::string data) {
            const std::string code =
                success && errorCode == GooglePlayGamesLogin::kSuccessCode ? data : std::string();
            if (IsBlank(code)) {
                Log("Fail login google play games while server side access requested none.");
                if (callback) callback(success, errorCode, errMsg, nullptr);
                return;
            }
            Log("Finish request server sidle access before login google play games.");
            auto result = std::make_shared<DictObject<std::string, Object>>();
            result->Set(std::string("token"), Object(code));
            LoadCurrentPlayer([callback, result](bool playerSuccess, int playerCode,
                                                 const std::string& playerMsg, std::string player) {
                Log("Finish load current player while login google play games.");
                const Object parsed = LoginSupport::ParseJson(player);
                if (const ObjectMap* dict = parsed.GetMap()) {
                    auto it = dict->find("id");
                    if (it != dict->end()) {
                        if (auto id = TextForm(it->second)) result->Set(std::string("id"), Object(*id));
                    }
                }
                if (callback) callback(playerSuccess, playerCode, playerMsg, result);
            });
        });
}

GooglePlayGamesLogin::GooglePlayGamesLogin() : Proxy(Platform::GooglePlayGames) {
    _androidGooglePlayGames = std::make_unique<AndroidGooglePlayGames>();
    Register(this);
}

void GooglePlayGamesLogin::BootstrapInit() {
    if (!_googlePlayGamesLogin) _googlePlayGamesLogin = new GooglePlayGamesLogin();
}

void GooglePlayGamesLogin::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Google play games init.");
    GooglePlayGamesLoginArgs args;
    if (auto param = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::GooglePlayGames)) {
        if (param->Args) args = GooglePlayGamesLoginArgs(&*param->Args);
    }
    _androidGooglePlayGames->Init(
        &args, [cb](bool success, int errorCode, const std::string& errMsg, std::string data) {
            if (cb)
                cb(success && errorCode == kSuccessCode ? ResultCode::OK : ResultCode::Error, errMsg, data);
        });
}

void GooglePlayGamesLogin::Login(LoginCallBack cb, bool, const std::string&) {
    Log("Google play games login.");
    _androidGooglePlayGames->Login([this, cb](bool success, int errorCode, const std::string& errMsg,
                                              AndroidGooglePlayGames::LoginData data) {
        OnLoginFinish(cb, success, errorCode, errMsg, data);
    });
}

void GooglePlayGamesLogin::OnLoginFinish(const LoginCallBack& cb, bool success, int32_t errorCode,
                                         const std::string& errMsg,
                                         const AndroidGooglePlayGames::LoginData& data) {
    Log(Engine::Format("Finish login google play games.{0} {1} {2}", Flag(success), errorCode, errMsg));
    ResultCode code = ResultCode::Error;
    std::string message;
    if (success && errorCode == kSuccessCode) {
        const std::string token = data ? data->GetString("token") : std::string();
        const std::optional<std::string> id = data ? data->GetText("id") : std::nullopt;
        if (IsBlank(token)) {
            Log("Fail login google play games while server auth code invalid.");
            message = "server auth code invalid.errMsg=" + errMsg;
        } else {
            mUserId = id;
            mToken = nlohmann::json{{"server_auth_code", token}}.dump();
            Log(std::string("Succeed login google play games. id returned:") + Flag(id.has_value()));
            code = ResultCode::OK;
            message = errMsg;
        }
    } else {
        const std::string text =
            Engine::Format("success={0} errorCode={1} errMsg={2} ", Flag(success), errorCode, errMsg);
        Log("Fail login google play games." + text);
        message = text;
    }
    std::any payload;
    if (data) payload = data;
    // Always a later drain of the queue, never inline.
    Chat::Utils::ZelThreadMgr::RunInMainThread(
        [cb, code, message, payload] {
            if (cb) cb(code, message, payload);
        },
        false);
}

void GooglePlayGamesLogin::Logout(LoginCallBack cb) {
    Log("Google play games logout");
    if (cb) cb(ResultCode::OK, "", std::any());
}

void GooglePlayGamesLogin::RefreshAccessToken(LoginCallBack cb, bool) {
    if (cb) cb(ResultCode::Error, "Not support refresh token.GooglePlayGamesLogin", std::string());
}

}  // namespace Zel
