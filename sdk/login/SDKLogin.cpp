#include "sdk/login/SDKLogin.hpp"

#include <utility>

#include "engine/Text/Format.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {
namespace {

using Login::Platform;
using Login::ResultCode;

std::string CodeName(ResultCode code) { return Login::ResultCodeName(code); }

void Trace(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}

// One operation's texts: the start line, the message without an adapter, the finished
// line and the milestone action ("" for none).
struct Texts {
    const char* start;
    const char* missing;
    const char* finished;
    const char* action;
};

constexpr Texts kInitSDK{"third sdk platform:{0} InitSDK",
                         "third sdk platform:{0} InitSDK error:method does not exist",
                         "third sdk platform:{0} InitSDK finished, code:{1}, msg:{2}", ""};
constexpr Texts kInit{"SDKLogin third sdk platform:{0} init",
                      "SDKLogin third sdk platform:{0} init error:method does not exist",
                      "SDKLogin third sdk platform:{0} init finished, code:{1}, msg:{2}",
                      "channel_login_init"};
constexpr Texts kLogin{"SDKLogin Platform:{0} Login",
                       "SDKLogin third sdk platform:{0} Login error:method does not exist",
                       "SDKLogin third sdk platform:{0} Login finished, code:{1}, msg:{2}", "channel_login"};
constexpr Texts kLogout{
    "SDKLogin Platform:{0} Logout", "SDKLogin third sdk platform:{0} Logout error:method does not exist",
    "SDKLogin third sdk platform:{0} Logout finished, code:{1}, msg:{2}", "channel_logout"};
constexpr Texts kRefresh{"SDKLogin third sdk platform:{0} RefreshAccessToken",
                         "SDKLogin third sdk platform:{0} RefreshAccessToken error:method does not exist",
                         "SDKLogin third sdk platform:{0} RefreshAccessToken finished, code:{1}, msg:{2}",
                         "channel_refresh_token"};
constexpr Texts kUserInfo{
    "SDKLogin Platform:{0} GetUserInfoWithThirdChannel",
    "SDKLogin third sdk platform:{0} GetUserInfoWithThirdChannel error:method does not exist",
    "SDKLogin third sdk platform:{0} GetUserInfoWithThirdChannel finished, code:{1}, msg:{2}",
    "channel_get_user_info"};

void Milestone(const Texts& texts, Platform platform, const std::string& msg) {
    if (*texts.action == '\0') return;
    UploadLogUtil::Instance().UploadCallback(texts.action, "Error", msg, Login::PlatformName(platform), "");
}

// Whether an Error answer of this operation is reported.
bool Reports(const Texts& texts, Platform platform, const std::string& msg) {
    if (&texts == &kRefresh) {
        if (platform == Platform::GooglePlusV3) return false;
        if (platform == Platform::Anonymous && msg == Utils::GlobalUtil::sAnonymousNotMatched) return false;
    }
    return true;
}

// Finds the adapter and forwards through `call`, or answers Error at once.
template <class Call>
void Dispatch(const Texts& texts, Platform platform, SDKLogin::LoginCallBack cb, Call call) {
    const std::string name = Login::PlatformName(platform);
    Trace(Engine::Format(texts.start, name));
    Login::Proxy* proxy = Login::Proxy::P(platform);
    if (!proxy) {
        const std::string message = Engine::Format(texts.missing, name);
        Trace(message);
        if (cb) cb(ResultCode::Error, message, std::any(std::string()));
        Milestone(texts, platform, message);
        return;
    }
    call(*proxy, [&texts, platform, cb = std::move(cb)](ResultCode code, const std::string& msg,
                                                        const std::any& data) {
        Trace(Engine::Format(texts.finished, Login::PlatformName(platform), CodeName(code), msg));
        if (cb) cb(code, msg, data);
        if (code == ResultCode::Error && Reports(texts, platform, msg)) Milestone(texts, platform, msg);
    });
}

}  // namespace

void SDKLogin::InitSDK(Platform platform, ExitCallBack cb) {
    const std::string name = Login::PlatformName(platform);
    Trace(Engine::Format(kInitSDK.start, name));
    Login::Proxy* proxy = Login::Proxy::P(platform);
    if (!proxy) {
        const std::string message = Engine::Format(kInitSDK.missing, name);
        Trace(message);
        if (cb) cb(ResultCode::Error, message);
        return;
    }
    proxy->InitSDK([platform, cb = std::move(cb)](ResultCode code, const std::string& msg) {
        Trace(Engine::Format(kInitSDK.finished, Login::PlatformName(platform), CodeName(code), msg));
        if (cb) cb(code, msg);
    });
}

void SDKLogin::Init(Platform platform, LoginCallBack cb, const std::string& arg0, const std::string& arg1) {
    Dispatch(kInit, platform, std::move(cb),
             [&](Login::Proxy& p, LoginCallBack wrapped) { p.Init(std::move(wrapped), arg0, arg1, false); });
}

void SDKLogin::Login(Platform platform, LoginCallBack cb, bool force, const std::string& pers) {
    Dispatch(kLogin, platform, std::move(cb),
             [&](Login::Proxy& p, LoginCallBack wrapped) { p.Login(std::move(wrapped), force, pers); });
}

void SDKLogin::Logout(Platform platform, LoginCallBack cb, const std::any&) {
    Dispatch(kLogout, platform, std::move(cb),
             [](Login::Proxy& p, LoginCallBack wrapped) { p.Logout(std::move(wrapped)); });
}

void SDKLogin::RefreshAccessToken(Platform platform, LoginCallBack cb, bool force, const std::any&) {
    Dispatch(kRefresh, platform, std::move(cb), [&](Login::Proxy& p, LoginCallBack wrapped) {
        p.RefreshAccessToken(std::move(wrapped), force);
    });
}

void SDKLogin::GetUserInfoWithThirdChannel(Platform platform, LoginCallBack cb, const std::any& Extension) {
    Dispatch(kUserInfo, platform, std::move(cb), [&](Login::Proxy& p, LoginCallBack wrapped) {
        p.GetUserInfoWithThirdChannel(std::move(wrapped), Extension);
    });
}

std::string SDKLogin::IdToken() { return Login::Proxy::IdToken(); }
std::string SDKLogin::ServerAuthCode() { return Login::Proxy::ServerAuthCode(); }
std::string SDKLogin::ExpiresTime() { return Login::Proxy::ExpiresTime(); }
std::string SDKLogin::RefreshToken() { return Login::Proxy::RefreshToken(); }
std::optional<std::string> SDKLogin::AppLinkUrl() { return Login::Proxy::AppLinkUrl(); }
std::string SDKLogin::Email() { return Login::Proxy::Email(); }
std::string SDKLogin::UserName() { return Login::Proxy::UserName(); }
std::string SDKLogin::AvatarURL() { return Login::Proxy::AvatarURL(); }
std::string SDKLogin::UserSex() { return Login::Proxy::UserSex(); }
std::string SDKLogin::UserProfile() { return Login::Proxy::UserProfile(); }

}  // namespace Zel
