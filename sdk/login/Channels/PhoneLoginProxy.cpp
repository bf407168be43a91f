#include "sdk/login/Channels/PhoneLoginProxy.hpp"

#include "engine/Prefs.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/Channels/InitChecks.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

// Absent or of length 0; blanks are not empty here.
bool Empty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

PhoneLoginProxy::PhoneLoginProxy() : Proxy(Platform::Phone) { Register(this); }

void PhoneLoginProxy::BootstrapInit() {
    if (_inst) return;
    _inst = new PhoneLoginProxy();
    Utils::ReflectionUtils::Instance().RegisterMethod(
        "Zel.PhoneLoginProxy", "CheckPassWordIsSaved",
        [](void*, const std::vector<std::any>&) { return std::any(CheckPassWordIsSaved()); });
}

std::shared_ptr<SDKAuthInitparameter> PhoneLoginProxy::CurrentParam() const {
    return SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Phone);
}

void PhoneLoginProxy::LoadKept() {
    mUserId = Engine::Prefs::GetString(PREFS_LAST_Phone_Number);
    mToken = KeptCredential::Read(PREFS_LAST_Phone_Password);
}

bool PhoneLoginProxy::CheckPassWordIsSaved() {
    return !KeptCredential::Read(PREFS_LAST_Phone_Password).empty();
}

std::string PhoneLoginProxy::GetLastPhoneNumberSaved(const std::string& defaultValue) {
    if (!Engine::Prefs::HasKey(PREFS_LAST_Phone_Number)) return defaultValue;
    return Engine::Prefs::GetString(PREFS_LAST_Phone_Number);
}

void PhoneLoginProxy::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Phone Login Init");
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Phone Login init, config is empty.", std::string());
        Log("手机号登陆账号初始化: 账号登录参数没有配置");
        return;
    }
    LoadKept();
    const bool nothingKept = Empty(mUserId) || Empty(mToken);
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    if (!LoginSupport::PassInitChecks(
            cb, {
                    {nothingKept && Empty(param->Phone), "Phone Login init, phone is empty.",
                     "手机号登陆账号初始化: 本地缓存不存在，手机号不能为空"},
                    {nothingKept && Empty(param->Code), "Phone Login init, code is empty.",
                     "手机号登陆账号初始化: 本地缓存不存在，验证码不能为空。"},
                    {info.GameId.empty(), "Phone Login init, game id is empty.Forgot init?",
                     "手机号登陆账号初始化: GameId 不能为空, 请先初始化 V3SDKManager"},
                    {info.GameVersion.empty(), "Phone Login init, game version is empty.Forgot init?",
                     "手机号登陆账号初始化: GameVersion 不能为空, 请先初始化 V3SDKManager"},
                    {info.ClientKey.empty(), "Phone Login init, client key is empty.",
                     "手机号登陆账号初始化: ClientKey 不能为空"},
                }))
        return;
    Log("Phone Login Init...success");
    if (cb) cb(ResultCode::OK, "Success", std::string());
}

void PhoneLoginProxy::Login(LoginCallBack cb, bool, const std::string&) {
    Log("Phone Login");
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Phone login, config is empty.", std::string());
        Log("手机号登录: 账号登录参数没有配置");
        return;
    }
    if (!Empty(mUserId) && !Empty(mToken) && Empty(param->Phone) && Empty(param->Code)) {
        if (cb) cb(ResultCode::OK, "", std::string());
        return;
    }
    if (!param->InitSuccess) {
        if (cb) cb(ResultCode::Error, "Phone login,not initialed?", std::string());
        Log("Phone Login...not init error");
        return;
    }
    const std::string phone = param->Phone.value_or("");
    SDKAuthImplement::Instance().VerifyPhoneCode(
        phone, param->Code.value_or(""),
        [this, phone, cb](AuthV3CallbackCode, const std::string& message, const std::any& data) {
            const std::string answer = DataText(data);
            const std::string password =
                SafeGetString(LoginSupport::ParseJson(answer).GetMap(), "phone_password");
            if (IsBlank(password)) {
                Log("Phone Login...error.msg=" + message + " data=" + answer);
                if (cb) cb(ResultCode::Error, message, data);
                return;
            }
            Log("Phone Login...succeed");
            SavePhoneAndPassWord(phone, password);
            if (cb) cb(ResultCode::OK, "", data);
        });
}

void PhoneLoginProxy::SavePhoneAndPassWord(const std::string& phone, const std::string& password) {
    const std::string credential = KeptCredential::CredentialText(password);
    Engine::Prefs::SetString(PREFS_LAST_Phone_Number, phone);
    KeptCredential::Write(PREFS_LAST_Phone_Password, credential);
    Engine::Prefs::Save();
    mToken = credential;
    mUserId = phone;
}

void PhoneLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Phone Login refresh token, config is empty.", std::string());
        Log("Phone Login RefreshAccessToken...params not config");
        return;
    }
    if (!Empty(param->Phone) && !Empty(param->Code)) {
        static constexpr const char* kAlreadySet =
            "Phone Login refresh token,phone and code param is already set.";
        if (cb) cb(ResultCode::Error, kAlreadySet, std::string());
        Log(kAlreadySet);
        return;
    }
    LoadKept();
    if (Empty(mUserId) || Empty(mToken)) {
        Log("Phone Login RefreshAccessToken...failed, msg:Not Exit Local Phone Login Data");
        if (cb) cb(ResultCode::Error, "Not Exit Local Phone Login Data", std::string());
        return;
    }
    UserInfo = std::make_shared<SDKAuthChannelUserInfo>();
    UserInfo->Token = mToken;
    UserInfo->UserId = mUserId;
    Log("Phone Login RefreshAccessToken...success");
    if (cb) cb(ResultCode::OK, "", std::string());
}

void PhoneLoginProxy::Logout(LoginCallBack cb) {
    Log("Phone Logout");
    mUserId = std::string();
    mToken = std::string();
    UserInfo.reset();
    KeptCredential::Write(PREFS_LAST_Phone_Password, "");
    Engine::Prefs::SetString(PREFS_LAST_Phone_Number, "");
    Engine::Prefs::Save();
    if (cb) cb(ResultCode::OK, "", std::any());
}

void PhoneLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) {
    if (cb) cb(ResultCode::OK, "success", UserInfo);
}

}  // namespace Zel
