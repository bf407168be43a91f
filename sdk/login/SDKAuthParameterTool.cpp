#include "sdk/login/SDKAuthParameterTool.hpp"

#include <array>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"

namespace Zel {
namespace {

struct KeyName {
    std::string_view member;
    std::string_view text;
};

constexpr std::array<KeyName, 29> kKeys = {{
    {"SupportPlatform", "support_platform"},
    {"CheckRealName", "check_real_name"},
    {"CheckAntiAddiction", "CheckAntiAddiction"},
    {"CheckPhoneBind", "check_phone_bind"},
    {"WechatAppId", "wechat_app_id"},
    {"WechatUniversalLink", "wechat_universal_link"},
    {"AliAuthAppKey", "ali_auth_app_key"},
    {"AliAuthTitle", "ali_auth_title"},
    {"AliAuthPrivacyName", "ali_auth_privacy_name"},
    {"AliAuthPrivacyUrl", "ali_auth_privacy_url"},
    {"GoogleClientId", "google_client_id"},
    {"GooglePlayGamesClientId", "google_play_games_client_id"},
    {"TwitterClientId", "twitter_client_id"},
    {"TwitterClientSecret", "twitter_client_secret"},
    {"TwitterRedirectUrl", "twitter_redirect_url"},
    {"LineChannelId", "line_channel_id"},
    {"LineUniversalLink", "line_universal_link"},
    {"UserAgreement", "user_agreement"},
    {"PrivacyPolicy", "privacy_policy"},
    {"PreferPlatform", "prefer_platform"},
    {"UserDefinedLanguage", "UserDefinedLanguage"},
    {"AutoBinding", "AutoBinding"},
    {"AutoBindingWithGooglePlayGames", "AutoBindingWithGooglePlayGames"},
    {"PayProvider", "PayProvider"},
    {"VKAppId", "VKAppId"},
    {"VKClientSecret", "VKClientSecret"},
    {"GoogleClientSecret", "google_client_secret"},
    {"FacebookClientSecret", "facebook_client_secret"},
    {"UrlScheme", "url_scheme"},
}};

const KeyName* Find(AuthParameterKey key) {
    const auto index = static_cast<int32_t>(key);
    if (index < 0 || index >= static_cast<int32_t>(kKeys.size())) return nullptr;
    return &kKeys[static_cast<size_t>(index)];
}

bool IsSecret(AuthParameterKey key) {
    return key == AuthParameterKey::TwitterClientSecret || key == AuthParameterKey::VKClientSecret ||
           key == AuthParameterKey::GoogleClientSecret || key == AuthParameterKey::FacebookClientSecret;
}

struct Table {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> values;
};
Table& TheTable() {
    static Table* table = new Table();
    return *table;
}

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "SDKAuthParameterTool");
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string AuthParameterKeyExtensions::ToParameterString(AuthParameterKey key) {
    const KeyName* name = Find(key);
    return name ? std::string(name->text) : std::to_string(static_cast<int32_t>(key));
}

std::string AuthParameterKeyExtensions::MemberName(AuthParameterKey key) {
    const KeyName* name = Find(key);
    return name ? std::string(name->member) : std::to_string(static_cast<int32_t>(key));
}

SDKAuthParameterTool& SDKAuthParameterTool::Instance() {
    static SDKAuthParameterTool* instance = new SDKAuthParameterTool();
    return *instance;
}

void SDKAuthParameterTool::LoadZelConfig() {
    LoadConfigText();
    // The SDK's start is where a missing setting of a configured sign-in is told.
    if (ZelSdk::IsDomesticChannel()) AndroidLoginProxy::CheckWechatOAuthAddress();
}

void SDKAuthParameterTool::LoadConfigText() {
    try {
        const std::optional<std::string> text = GlobalSDK::Instance().GetXmlConfigString();
        Qvn::JsonValue doc;
        if (text && !text->empty()) doc = Qvn::TMiniJSON::Deserialize(*text);
        const Qvn::JsonMap* members = doc.GetMap();
        if (!members) {
            // The configuration holds client secrets: its text stays out of the log.
            Log("LoadZelConfig failed.config json is: ");
            return;
        }
        Log("LoadZelConfig success.");
        for (const auto& [name, value] : *members) {
            if (value.IsNull())
                throw std::invalid_argument("Object reference not set to an instance of an object.");
            SetValueWhenFirstLoad(name, TextForm(value));
        }
    } catch (const std::exception& e) {
        Log(std::string("LoadZelConfig failed,IOS Channel Login config xml parse error.") + e.what());
    }
}

std::optional<std::string> SDKAuthParameterTool::GetValue(AuthParameterKey key) {
    const std::string name = AuthParameterKeyExtensions::ToParameterString(key);
    std::lock_guard lock(TheTable().mutex);
    auto it = TheTable().values.find(name);
    return it == TheTable().values.end() ? std::optional<std::string>("") : it->second;
}

std::string SDKAuthParameterTool::GetValueWithKey(const std::optional<std::string>& key) {
    if (!key || IsBlank(*key)) return "";
    std::lock_guard lock(TheTable().mutex);
    auto it = TheTable().values.find(*key);
    return it == TheTable().values.end() ? "" : it->second.value_or("");
}

void SDKAuthParameterTool::SetValue(AuthParameterKey key, const std::optional<std::string>& value) {
    {
        std::lock_guard lock(TheTable().mutex);
        TheTable().values[AuthParameterKeyExtensions::ToParameterString(key)] = value;
    }
    Log("SDKAuth parameter tool set value." + AuthParameterKeyExtensions::MemberName(key) + "=" +
        (IsSecret(key) ? std::string("***") : value.value_or("")));
    if (key == AuthParameterKey::UserDefinedLanguage) GlobalSDK::Instance().SetUiLanguage(value);
}

void SDKAuthParameterTool::SetValueWhenFirstLoad(const std::string& key,
                                                 const std::optional<std::string>& value) {
    std::lock_guard lock(TheTable().mutex);
    TheTable().values[key] = value;
}

std::optional<std::string> SDKAuthParameterTool::GetCustomParams(const std::optional<std::string>& key) {
    try {
        return GlobalSDK::Instance().GetCustomParams(key);
    } catch (const std::exception& e) {
        Log("Exception get custom params.key=" + key.value_or("") + " e=" + e.what());
        return "";
    }
}

bool SDKAuthParameterTool::GetCustomParamsBool(AuthParameterKey key) {
    const std::optional<std::string> answer =
        GetCustomParams(AuthParameterKeyExtensions::ToParameterString(key));
    return answer && Lower(*answer) == "true";
}

void SDKAuthParameterTool::ResetForTests() {
    std::lock_guard lock(TheTable().mutex);
    TheTable().values.clear();
}

}  // namespace Zel
