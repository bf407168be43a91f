#include "sdk/login/SDKAuth.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "sdk/login/AntiAddictionInfo.hpp"

namespace Zel {
namespace {

struct Handler {
    std::mutex mutex;
    SDKAuth::CertificationHandler fn;
};
Handler& TheHandler() {
    static Handler* handler = new Handler();
    return *handler;
}

using C = AuthV3CallbackCode;
constexpr std::array<std::pair<C, const char*>, 33> kNames = {{
    {C::AUTH_SUCCESS, "AUTH_SUCCESS"},
    {C::AUTH_UNKNOWN_ERROR, "AUTH_UNKNOWN_ERROR"},
    {C::AUTH_MISSING_PARAMTERS, "AUTH_MISSING_PARAMTERS"},
    {C::AUTH_EMPTY_CHARACTER, "AUTH_EMPTY_CHARACTER"},
    {C::AUTH_HAS_CHARACTER, "AUTH_HAS_CHARACTER"},
    {C::AUTH_USER_CANCEL, "AUTH_USER_CANCEL"},
    {C::AUTH_SET_CHARACTER_SUCCESS, "AUTH_SET_CHARACTER_SUCCESS"},
    {C::AUTH_SET_CHARACTER_ERROR, "AUTH_SET_CHARACTER_ERROR"},
    {C::AUTH_THIRD_CHANNEL_LOGIN_ERROR, "AUTH_THIRD_CHANNEL_LOGIN_ERROR"},
    {C::AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE, "AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR, "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR, "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR,
     "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR, "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR"},
    {C::AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR,
     "AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR"},
    {C::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR, "AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
     "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS, "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS"},
    {C::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR, "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR"},
    {C::AUTH_PHONE_LOGIN_PASSWORD_INVALID, "AUTH_PHONE_LOGIN_PASSWORD_INVALID"},
    {C::AUTH_MAILBOX_LOGIN_PASSWORD_INVALID, "AUTH_MAILBOX_LOGIN_PASSWORD_INVALID"},
    {C::AUTH_PHONE_LOGIN_NONE_CACHED_ERROR, "AUTH_PHONE_LOGIN_NONE_CACHED_ERROR"},
    {C::AUTH_MAILBOX_LOGIN_NONE_CACHED_ERROR, "AUTH_MAILBOX_LOGIN_NONE_CACHED_ERROR"},
    {C::AUTH_ONE_CLICK_LOGIN_PASSWORD_INVALID, "AUTH_ONE_CLICK_LOGIN_PASSWORD_INVALID"},
    {C::AUTH_ACCOUNT_UNBOUND_PHONE, "AUTH_ACCOUNT_UNBOUND_PHONE"},
    {C::AUTH_BIND_ACCOUNT_ALREADY_EXIST_PLATFORM, "AUTH_BIND_ACCOUNT_ALREADY_EXIST_PLATFORM"},
    {C::AUTH_CHARACTER_BANNED_ERROR, "AUTH_CHARACTER_BANNED_ERROR"},
    {C::AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST, "AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST"},
    {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH, "AUTH_PHONE_LOGIN_CODE_NOT_MATCH"},
    {C::AUTH_GET_VERIFICATION_CODE_EXCEED_LIMIT, "AUTH_GET_VERIFICATION_CODE_EXCEED_LIMIT"},
    {C::AUTH_REFRESH_TOKEN_REVOKED, "AUTH_REFRESH_TOKEN_REVOKED"},
    {C::AUTH_DEVICE_BANNED_ERROR, "AUTH_DEVICE_BANNED_ERROR"},
    {C::AUTH_ACCOUNT_BANNED_ERROR, "AUTH_ACCOUNT_BANNED_ERROR"},
}};

}  // namespace

std::string AuthV3CallbackCodeName(AuthV3CallbackCode code) {
    if (code == C::AUTH_NOT_SUPPORT_ERROR) return "AUTH_NOT_SUPPORT_ERROR";
    for (const auto& [value, name] : kNames) {
        if (value == code) return name;
    }
    return std::to_string(static_cast<int>(code));
}

std::string CertifiedStatusName(CertifiedStatus status) {
    switch (status) {
        case CertifiedStatus::NotCertified:
            return "NotCertified";
        case CertifiedStatus::Certified:
            return "Certified";
        case CertifiedStatus::Certifying:
            return "Certifying";
        case CertifiedStatus::CertifiedFail:
            return "CertifiedFail";
    }
    return std::to_string(static_cast<int>(status));
}

void SDKAuth::makeCertification(const std::string& name, const std::string& idCard, AuthCallBack callBack) {
    CertificationHandler handler;
    {
        std::lock_guard lock(TheHandler().mutex);
        handler = TheHandler().fn;
    }
    if (handler) {
        handler(name, idCard, std::move(callBack));
    } else if (callBack) {
        callBack(AuthV3CallbackCode::AUTH_NOT_SUPPORT_ERROR, "real-name certification is not available", {});
    }
}

void SDKAuth::SetCertificationHandler(CertificationHandler handler) {
    std::lock_guard lock(TheHandler().mutex);
    TheHandler().fn = std::move(handler);
}

}  // namespace Zel
