#pragma once
// The login facade's result codes and callback, and the one facade entry the channel
// bridge reaches (real-name certification). The facade's login logic lives in the login
// layer, which installs its certification handler here.

#include <any>
#include <functional>
#include <string>

namespace Zel {

// Two pairs of names share a value; server codes outside the list pass through.
enum class AuthV3CallbackCode : int {
    AUTH_SUCCESS = 0,
    AUTH_UNKNOWN_ERROR = 1,
    AUTH_MISSING_PARAMTERS = 2,
    AUTH_EMPTY_CHARACTER = 3,
    AUTH_HAS_CHARACTER = 4,
    AUTH_USER_CANCEL = 5,
    AUTH_SET_CHARACTER_SUCCESS = 6,
    AUTH_SET_CHARACTER_ERROR = 7,
    AUTH_THIRD_CHANNEL_LOGIN_ERROR = 8,
    AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE = 9,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR = 100,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR = 101,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR = 102,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR = 103,
    AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR = 104,
    AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR = 105,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR = 106,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS = 107,
    AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR = 108,
    AUTH_PHONE_LOGIN_PASSWORD_INVALID = 109,
    AUTH_MAILBOX_LOGIN_PASSWORD_INVALID = 110,
    AUTH_PHONE_LOGIN_NONE_CACHED_ERROR = 111,
    AUTH_MAILBOX_LOGIN_NONE_CACHED_ERROR = 112,
    AUTH_ONE_CLICK_LOGIN_PASSWORD_INVALID = 113,
    AUTH_ACCOUNT_UNBOUND_PHONE = 114,
    AUTH_BIND_ACCOUNT_ALREADY_EXIST_PLATFORM = 5000,
    AUTH_CHARACTER_BANNED_ERROR = 5003,
    AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST = 5005,
    AUTH_MAILBOX_LOGIN_ACCOUNT_NOT_EXIST = 5005,
    AUTH_PHONE_LOGIN_CODE_NOT_MATCH = 5006,
    AUTH_MAILBOX_LOGIN_CODE_NOT_MATCH = 5006,
    AUTH_GET_VERIFICATION_CODE_EXCEED_LIMIT = 5020,
    AUTH_REFRESH_TOKEN_REVOKED = 6018,
    AUTH_DEVICE_BANNED_ERROR = 9006,
    AUTH_ACCOUNT_BANNED_ERROR = 9011,
    AUTH_NOT_SUPPORT_ERROR = 9012,
};

// The first name of the value (the milestone text form); the decimal number otherwise.
std::string AuthV3CallbackCodeName(AuthV3CallbackCode code);

class SDKAuth {
public:
    using AuthCallBack =
        std::function<void(AuthV3CallbackCode code, const std::string& message, const std::any& data)>;
    using CertificationHandler =
        std::function<void(const std::string& name, const std::string& idCard, AuthCallBack callBack)>;

    // Submits real-name certification through the installed handler. Without one the
    // callback hears AUTH_NOT_SUPPORT_ERROR at once.
    static void makeCertification(const std::string& name, const std::string& idCard, AuthCallBack callBack);
    // Installed by the login layer (and by tests); an empty handler removes it.
    static void SetCertificationHandler(CertificationHandler handler);
};

}  // namespace Zel
