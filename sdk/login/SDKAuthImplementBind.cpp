// Account binding: a further sign-in (another provider, a phone, a mailbox) is signed in,
// its credential authorised on the side without touching the session, refused when its
// account already has characters, and linked to the signed-in account.
#include <utility>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using LoginSupport::Name;
using C = AuthV3CallbackCode;

void SDKAuthImplement::BindAccount(Platform platform, AuthCallBack callback, const std::string& extension) {
    Log(Engine::Format("Bind account in auth implement.{0} extension={1}", Name(platform), extension));
    SDKLogin::Init(
        platform,
        [this, platform, callback, extension](ResultCode code, const std::string& msg, const std::any&) {
            if (code == ResultCode::OK) return RespodnsBindAccountLogin(platform, callback, extension);
            if (callback)
                callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR,
                         Engine::Format("{0} init error. code={1} message={2}", Name(platform),
                                        Login::ResultCodeName(code), msg),
                         std::string());
        },
        extension, "");
}

void SDKAuthImplement::BindAccountV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callback) {
    if (!param) {
        if (callback) callback(C::AUTH_MISSING_PARAMTERS, "Missing parameter : param", std::string());
        return;
    }
    _boundSns = param->Platform == Platform::Email ? param->BoundSns.value_or("") : std::string();
    RespodnsBindAccountLogin(param->Platform, std::move(callback), std::string());
}

void SDKAuthImplement::RespodnsBindAccountLogin(Platform platform, AuthCallBack callback,
                                                const std::string&) {
    if (platform == Platform::Android) {
        try {
            Engine::JavaClass internal("com.kvo.InternalSDK");
            auto instance = internal.CallStatic<Engine::JavaObject>("getInstance");
            if (!instance.IsNull()) instance.Call<Engine::JavaValue>("setBindAction", true);
        } catch (const std::exception&) {
            // The domestic SDK is optional here.
        }
    }
    if (platform != Platform::AndroidGlobal && platform != Platform::IOSChannel) {
        Log(Engine::Format("RespodnsBindAccountLogin logout...platform: {0}", Name(platform)));
        SDKLogin::Logout(platform, SDKLogin::LoginCallBack());
    }
    _bindPlatform = platform;
    const bool flagged = platform == Platform::AndroidGlobal || platform == Platform::IOSChannel ||
                         platform == Platform::OtherChannel;
    const std::string pers = flagged ? std::string(Utils::GlobalUtil::isBind) : DataText(Extension);
    LoginSupport::Upload("zel_bind_auth", "ResponseBindAccountLogin",
                         "Start respodnsBindAccountLogin. pers=" + pers, Name(platform));
    SDKLogin::Login(
        platform,
        [this, platform, callback](ResultCode code, const std::string& msg, const std::any& data) {
            const std::string dataText = DataText(data);
            if (code == ResultCode::Cancel) {
                if (callback)
                    callback(C::AUTH_USER_CANCEL,
                             "Fail response bind account while login cancel. loginMsg=" + msg, data);
            } else if (code == ResultCode::OK) {
                const Platform resolved = ResolvePlatform(platform, Resolution::Bind);
                RespondsBindAccountAuthorize(resolved, callback);
            } else if (msg == "user canceled") {
                if (callback)
                    callback(C::AUTH_USER_CANCEL,
                             "Fail response bind account while login user canceled. loginMsg=" + msg, data);
            } else if (IsErrorCodeMatched(dataText, {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH})) {
                if (callback)
                    callback(C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH,
                             "Fail response bind account while login code not matched. loginMsg=" + msg,
                             data);
            } else if (IsErrorCodeMatched(dataText, {C::AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST})) {
                if (callback)
                    callback(C::AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST,
                             "Fail response bind account while login account not exist. loginMsg=" + msg,
                             data);
            } else if (callback) {
                callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR,
                         "Fail response bind account while login fail. loginMsg=" + msg, data);
            }
            LoginSupport::Upload(
                "zel_bind_auth", "RespodnsBindAccountLogin",
                Engine::Format("Finish RespodnsBindAccountLogin.loginCode={0} loginMsg={1} data={2}",
                               Login::ResultCodeName(code), msg, dataText),
                Name(platform));
        },
        false, pers);
}

void SDKAuthImplement::RespondsBindAccountAuthorize(Platform platform, AuthCallBack callback) {
    Login::Proxy* proxy = Login::Proxy::P(platform);
    const std::string bindUser = proxy ? proxy->UserId().value_or("") : std::string();
    const std::string bindPassword = proxy ? proxy->Token().value_or("") : std::string();
    _boundSns.clear();
    if (platform == Platform::Email) {
        if (auto email = GetPlatformInitParameter(Platform::Email)) _boundSns = email->BoundSns.value_or("");
    }
    const std::string failText =
        "Fail respondsBindAccountAuthorize while user id or password empty. bindUser=" + bindUser +
        " boundSns=" + _boundSns;
    if (IsBlank(bindUser) || IsBlank(bindPassword)) {
        if (auto* log = Utils::LogUtil::I())
            log->LogWarning(Engine::Format(
                "Bind user id or password empty. user length={0} password length={1} platform={2}",
                bindUser.size(), bindPassword.size(), Name(platform)));
        if (callback)
            callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR,
                     "User id or password empty.", std::string());
        LoginSupport::Upload("zel_bind_auth", "RespondsBindAccountAuthorize", failText, Name(platform));
        return;
    }
    auto stored = GetPlatformInitParameter(platform);
    const std::string udid = stored && !stored->Udid.value_or("").empty() ? *stored->Udid : Udid.value_or("");
    LoginSupport::Upload("zel_bind_auth", "RespondsBindAccountAuthorize",
                         "Start respondsBindAccountAuthorize. udid=" + udid + " bindUser=" + bindUser +
                             " boundSns=" + _boundSns,
                         "");
    BindAuthorize(
        ClientID(), bindUser, bindPassword, udid, platform,
        [this, platform, bindUser, bindPassword, failText, callback](bool success, const std::string& message,
                                                                     const std::any& data) {
            if (success)
                return RespondsBindAccountGetCharacterList(platform, DataText(data), bindUser, bindPassword,
                                                           callback);
            if (callback)
                callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR,
                         "Fail bind authorize.message=" + message, data);
            LoginSupport::Upload("zel_bind_auth", "RespondsBindAccountAuthorize", failText, Name(platform));
        },
        JoinedScope());
}

void SDKAuthImplement::RespondsBindAccountGetCharacterList(Platform platform, const std::string& data,
                                                           std::string bindUser,
                                                           const std::string& bindPassword,
                                                           AuthCallBack callback) {
    const Object parsed = LoginSupport::ParseJson(data);
    const ObjectMap* dict = parsed.GetMap();
    if (!dict || dict->empty()) {
        if (callback)
            callback(C::AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR, "Characters dict data empty",
                     data);
        return;
    }
    const std::string jwt = SafeGetString(dict, "jwt");
    const std::string accountId = SafeGetString(dict, "account_id_str");
    if (jwt.empty() || accountId.empty()) {
        if (callback)
            callback(C::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR,
                     jwt.empty() ? "JWT token is empty" : "Bind account id empty", data);
        return;
    }
    if (platform != Platform::Facebook) bindUser = SafeGetString(dict, "account_name");
    if (IsBlank(bindUser)) {
        if (callback) callback(C::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR, "Bind user id empty", data);
        return;
    }
    ObjectMap param;
    param.InsertOrAssign("account_id", Object(accountId));
    ObjectMap headers;
    headers.InsertOrAssign(SDKCore::JWTTokenKey, Object(SDKCore::CreateJWTToken(jwt)));
    SDKCore::ZELResuest(
        ServerName::GateWay, "/characters", SDKCore::Method::Post, param,
        [this, platform, bindUser, bindPassword, callback](bool success, const std::string& message,
                                                           const std::string& result) {
            if (!success) {
                Log("Bind account character list failed. message=" + message);
                if (callback)
                    callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
                             "Response fail. message=" + message, result);
                return;
            }
            RespondsBindAccountCheckCharacterList(platform, result, bindUser, bindPassword, callback);
        },
        headers);
}

void SDKAuthImplement::RespondsBindAccountCheckCharacterList(Platform platform, const std::string& data,
                                                             const std::string& bindUser,
                                                             const std::string& bindPassword,
                                                             AuthCallBack callback) {
    const Object parsed = LoginSupport::ParseJson(data);
    const ObjectMap* dict = parsed.GetMap();
    const std::string errorCode = SafeGetString(dict, "error_code");
    if (!dict || !errorCode.empty()) {
        if (callback)
            callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
                     "Error code. errorCode=" + errorCode, data);
        return;
    }
    auto it = dict->find("characters");
    const ObjectList* list = it == dict->end() ? nullptr : it->second.GetList();
    if (list && !list->empty()) {
        Log(Engine::Format("this third channel {0} has characters.", Name(platform)));
        if (callback) callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS, "Has characters.", data);
        return;
    }
    RespondsBindAccount(platform, bindUser, bindPassword, callback);
}

void SDKAuthImplement::RespondsBindAccount(Platform platform, const std::string& bindUser,
                                           const std::string& bindPassword, AuthCallBack callback) {
    std::string user = bindUser;
    if (platform == Platform::Facebook) user = "facebook:" + bindUser.substr(0, bindUser.find(':'));
    ObjectMap param;
    param.InsertOrAssign("for_user", Object("me"));
    param.InsertOrAssign("user", Object(user));
    param.InsertOrAssign("bound_sns", Object(_boundSns));
    param.InsertOrAssign("password", Object(bindPassword));
    SDKCore::ZELAccountRequest(
        ServerName::Auth, "/account_link", SDKCore::Method::Post, param,
        [callback](bool success, const std::string& message, const std::string& result) {
            if (!success) {
                if (callback)
                    callback(C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
                             "Response account request fail.message=" + message, result);
                return;
            }
            RespondsBindAccountResult(result, callback);
        });
}

void SDKAuthImplement::RespondsBindAccountResult(const std::string& data, AuthCallBack callback) {
    const Object parsed = LoginSupport::ParseJson(data);
    const ObjectMap* dict = parsed.GetMap();
    const std::string success = SafeGetString(dict, "success");
    // Only a true success counts; {"success": false} is the server refusing the link.
    if (success == "True" || success == "true") {
        if (callback) callback(C::AUTH_SUCCESS, "BIND_SUCCESS!", data);
        return;
    }
    const C code = SafeGetString(dict, "error_code") == "5000"
                       ? C::AUTH_BIND_ACCOUNT_ALREADY_EXIST_PLATFORM
                       : C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR;
    if (callback) callback(code, "Responds bind account without success result.result=" + success, data);
}

}  // namespace Zel
