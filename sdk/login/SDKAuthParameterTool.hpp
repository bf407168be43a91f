#pragma once
// The login configuration: a flat table from text keys to texts, filled once at start-up
// from the global-channel library's configuration (a JSON object text) and changed by the
// game. The Java side reads it through the invoker on its own threads, so the table is
// behind a lock.

#include <cstdint>
#include <optional>
#include <string>

namespace Zel {

enum class AuthParameterKey : int32_t {
    SupportPlatform = 0,
    CheckRealName = 1,
    CheckAntiAddiction = 2,
    CheckPhoneBind = 3,
    WechatAppId = 4,
    WechatUniversalLink = 5,
    AliAuthAppKey = 6,
    AliAuthTitle = 7,
    AliAuthPrivacyName = 8,
    AliAuthPrivacyUrl = 9,
    GoogleClientId = 10,
    GooglePlayGamesClientId = 11,
    TwitterClientId = 12,
    TwitterClientSecret = 13,
    TwitterRedirectUrl = 14,
    LineChannelId = 15,
    LineUniversalLink = 16,
    UserAgreement = 17,
    PrivacyPolicy = 18,
    PreferPlatform = 19,
    UserDefinedLanguage = 20,
    AutoBinding = 21,
    AutoBindingWithGooglePlayGames = 22,
    PayProvider = 23,
    VKAppId = 24,
    VKClientSecret = 25,
    GoogleClientSecret = 26,
    FacebookClientSecret = 27,
    UrlScheme = 28,
};

struct AuthParameterKeyExtensions {
    // The key's text key; the decimal number for a value outside the enumeration.
    static std::string ToParameterString(AuthParameterKey key);
    // The member name ("TwitterClientSecret"); the decimal number outside the enumeration.
    static std::string MemberName(AuthParameterKey key);
};

class SDKAuthParameterTool {
public:
    static SDKAuthParameterTool& Instance();

    // Reads GlobalSDK::GetXmlConfigString and stores each top-level member (its text form)
    // with SetValueWhenFirstLoad, in document order; then, on the domestic channel, logs an
    // error when WeChat is configured without its OAuth address. Logs; never throws.
    static void LoadZelConfig();
    // The value under the key's text key; "" when nothing is stored, absent when an absent
    // value was stored.
    static std::optional<std::string> GetValue(AuthParameterKey key);
    // The value stored under key; "" when the key is blank or nothing (or an absent value)
    // is stored under it. Any thread.
    static std::string GetValueWithKey(const std::optional<std::string>& key);
    // Stores and logs the change (secrets masked); the UI language also goes to the
    // global channel's preference.
    static void SetValue(AuthParameterKey key, const std::optional<std::string>& value);
    static void SetValueWhenFirstLoad(const std::string& key, const std::optional<std::string>& value);
    // The global channel library's own custom parameter (the table is not read); absent
    // when the library is unavailable, "" when the call fails.
    static std::optional<std::string> GetCustomParams(const std::optional<std::string>& key);
    // GetCustomParams of the key's text key equals "true", letter case ignored.
    static bool GetCustomParamsBool(AuthParameterKey key);
    // A new process (for tests).
    static void ResetForTests();

private:
    SDKAuthParameterTool() = default;
    static void LoadConfigText();
};

}  // namespace Zel
