#include "sdk/login/Channels/AMLoginProxy.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/Channels/InitChecks.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

AMLoginProxy::AMLoginProxy() : Proxy(Platform::Anonymous) { Register(this); }

void AMLoginProxy::BootstrapInit() {
    if (!_inst) _inst = new AMLoginProxy();
}

std::shared_ptr<SDKAuthInitparameter> AMLoginProxy::CurrentParam() const {
    return SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Anonymous);
}

std::string AMLoginProxy::StoredUser() { return Engine::Prefs::GetString(PREFS_LAST_KEY_USER); }

std::string AMLoginProxy::StoredPassword() { return KeptCredential::Read(PREFS_LAST_KEY_TOKEN); }

void AMLoginProxy::Store(const std::string& user, const std::string& password) {
    Engine::Prefs::SetString(PREFS_LAST_KEY_USER, user);
    if (Engine::ProtectedStorage::Set(PREFS_LAST_KEY_TOKEN, password)) {
        Engine::Prefs::SetString(PREFS_LAST_KEY_TOKEN, "");
    } else {
        // Without a protected store the password is not kept: the next start signs in again.
        LoginSupport::LogError("Anonymous password not stored: no protected storage.");
        Engine::Prefs::SetString(PREFS_LAST_KEY_TOKEN, "");
    }
    Engine::Prefs::Save();
}

void AMLoginProxy::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Anonymous Init");
    auto param = CurrentParam();
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    if (!LoginSupport::PassInitChecks(
            cb, {
                    {!param, "Anonymous init, config is empty.", "匿名账号初始化: 账号登录参数没有配置"},
                    {param && param->Account.value_or("").empty(), "Anonymous init, account empty.",
                     "匿名账号初始化: 账号不能为空"},
                    {param && param->Password.value_or("").empty(), "Anonymous init, password is empty.",
                     "匿名账号初始化: 密码不能为空"},
                    {info.GameId.empty(), "Anonymous init, game id is empty.Forgot init?",
                     "匿名账号初始化: GameId 不能为空, 请先初始化 V3SDKManager"},
                    {info.GameVersion.empty(), "Anonymous init, game version is empty.Forgot init?",
                     "匿名账号初始化: GameVersion 不能为空, 请先初始化 V3SDKManager"},
                    {info.ClientKey.empty(), "Anonymous init, client key is empty.",
                     "匿名账号初始化: ClientKey 不能为空"},
                    {param && param->Udid.value_or("").empty(), "Anonymous init, uuid is empty.",
                     "匿名账号初始化: Udid 不能为空"},
                }))
        return;
    Log("Anonymous Init...success");
    if (cb) cb(ResultCode::OK, "Success", std::string());
}

void AMLoginProxy::Login(LoginCallBack cb, bool, const std::string&) {
    Log("Anonymous Login");
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Anonymous login, config is empty.", std::string());
        Log("匿名登录: 账号登录参数没有配置");
        return;
    }
    if (!param->InitSuccess) {
        if (cb) cb(ResultCode::Error, "Anonymous login,not initialed?", std::string());
        Log("Anonymous Login...not init error");
        return;
    }
    const std::string account = param->Account.value_or("");
    const std::string password = param->Password.value_or("");
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    const std::string clientId = info.ClientId();
    const std::string url =
        Names::SharedInstance().GetServerUrl(ServerName::Auth) + "/authorize/anonymous?client_id=" + clientId;
    const SDKCore::TextTable form = {{"client_id", clientId},
                                     {"client_key", info.ClientKey},
                                     {"device_id", Utils::GlobalUtil::sDeviceId.Get()},
                                     {"user", account},
                                     {"password", password},
                                     {"scope", "auth,pay,message"},
                                     {"udid", param->Udid.value_or("")},
                                     {"bundle_id", Utils::CommonUtil::GetBundleId()}};
    Log("Anonymous Login...do post");
    SDKCore::Post(
        url, ServerName::Auth, form,
        [this, account, password, cb](bool success, const std::string& message, const std::string& content) {
            Log(Engine::Format("Anonymous Login...do post finish, success:{0}, msg:{1}",
                               success ? "True" : "False", message));
            if (!success) {
                if (cb) cb(ResultCode::Error, "HTTP Error " + message, content);
                return;
            }
            const Object parsed = LoginSupport::ParseJson(content);
            const ObjectMap* dict = parsed.GetMap();
            if (!dict || SafeGetString(dict, "jwt").empty()) {
                if (cb) cb(ResultCode::Error, "ZEL Request error " + message, content);
                return;
            }
            mToken = password;
            mUserId = account;
            UserInfo = std::make_shared<SDKAuthChannelUserInfo>();
            UserInfo->Token = password;
            UserInfo->UserId = account;
            Store(account, password);
            if (cb) cb(ResultCode::OK, "success " + message, content);
        });
    Log("Anonymous Login over");
}

void AMLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    Log("Anonymous RefreshAccessToken");
    mUserId = StoredUser();
    mToken = StoredPassword();
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Anonymous refresh token, config is empty.", std::string());
        Log("Anonymous RefreshAccessToken...params not config");
        return;
    }
    if (mUserId == param->Account.value_or("") && mToken == param->Password.value_or("")) {
        if (IsBlank(mToken.value_or(""))) {
            if (cb) cb(ResultCode::Error, "Token is empty", std::string());
        } else if (IsBlank(mUserId.value_or(""))) {
            if (cb) cb(ResultCode::Error, "User id is empty", std::string());
        } else {
            UserInfo = std::make_shared<SDKAuthChannelUserInfo>();
            UserInfo->Token = mToken;
            UserInfo->UserId = mUserId;
            Log("Anonymous RefreshAccessToken...success");
            if (cb) cb(ResultCode::OK, "", std::string());
        }
        return;
    }
    const std::string notMatched(Utils::GlobalUtil::sAnonymousNotMatched);
    Log("Anonymous RefreshAccessToken...failed, msg:" + notMatched);
    if (cb) cb(ResultCode::Error, notMatched, std::string());
}

void AMLoginProxy::Logout(LoginCallBack cb) {
    Log("Anonymous Logout");
    mUserId = std::string();
    mToken = std::string();
    UserInfo.reset();
    Engine::Prefs::SetString(PREFS_LAST_KEY_USER, "");
    Engine::ProtectedStorage::Delete(PREFS_LAST_KEY_TOKEN);
    Engine::Prefs::SetString(PREFS_LAST_KEY_TOKEN, "");
    Engine::Prefs::Save();
    if (cb) cb(ResultCode::OK, "", std::any());
}

void AMLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) {
    if (!cb) return;
    if (UserInfo)
        cb(ResultCode::OK, "success", UserInfo);
    else
        cb(ResultCode::OK, "success", std::any());
}

}  // namespace Zel
