// The payment facade: initialisation, the Pay-service requests and the channel extension
// record of an order.

#include "sdk/pay/SDKPayV3.hpp"

#include <mutex>

#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AuthAccountInfo.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/pay/PayStoreFiles.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"

namespace Zel {

using PayReports::Fmt;
using PayReports::Log;

namespace {
struct Sources {
    std::mutex mutex;
    SDKPayV3::VerifyHandler verifier;
    SDKPayV3::AccountSource account;
    SDKPayV3::CertificationSource certification;
};
Sources& TheSources() {
    static Sources* sources = new Sources();
    return *sources;
}

// What the login facade holds, unless a caller installed its own source.
std::shared_ptr<const AuthAccountInfo> SignedInAccount() { return SDKAuth::AuthResultInfo(); }
bool LoginCertification(bool* isAdult) {
    if (!LoginSupport::LateBoundFlag(Login::Platform::Android, "Zel.AndroidLoginProxy",
                                     "IsNeedCertification"))
        return false;
    *isAdult = SDKAuth::GetCertificationInfo().IsAdult;
    return true;
}

SDKCore::RequestCallBack Answer(SDKPayV3::SDKPayV3CallBack callBack) {
    return [callBack = std::move(callBack)](bool success, const std::string& message,
                                            const std::string& content) {
        if (!callBack) return;
        // An empty failed answer is one that never came.
        std::optional<std::string> data;
        if (success || !content.empty()) data = content;
        callBack(success, message, data);
    };
}
}  // namespace

Engine::Task<void> ZelWebRequestAwaiterHelper::GetAwaiter(
    const std::shared_ptr<Engine::Http::Request>& request) {
    return request->WaitAsync();
}

SDKPayV3& SDKPayV3::SharedManager() {
    static SDKPayV3* manager = new SDKPayV3();
    return *manager;
}

void SDKPayV3::Init(const std::string& clientID, const std::optional<std::string>& provider,
                    const std::string& characterID, GeneralCallback callback,
                    std::shared_ptr<PayConfig> payConfig, const std::any& extension) {
    Utils::GlobalUtil::sPayConfig = std::move(payConfig);
    Init(clientID, provider, characterID, std::move(callback), extension);
}

void SDKPayV3::Init(const std::string& clientID, const std::optional<std::string>& providerIn,
                    const std::string& characterID, GeneralCallback callback, const std::any& extension) {
    std::optional<std::string> provider = providerIn;
    std::optional<std::string> iosProvider;
    if (provider == SDKPayV3Proxy::Provider::IOS) {
        iosProvider = GetIosProviderConfig(*provider);
        if (!IsBlank(*iosProvider) && *iosProvider != *provider) {
            Log("Replace ios pay init provider from config." + *provider + " " + *iosProvider + " " +
                characterID);
            provider = iosProvider;
        }
    }
    const std::string key = provider.value_or("");
    std::string description = "clientID: " + clientID + ", provider: " + key +
                              ", characterID: " + characterID + ", iosProvider:" + iosProvider.value_or("");
    if (const auto config = Utils::GlobalUtil::sPayConfig) description += ", " + config->ToString();
    Log("Prepare init zel pay v3.provider=" + key + " " + characterID + " " + description);
    PayReports::SaveBatch("cp_pay_init", description, key);

    SharedManager().ClientID = clientID;
    SharedManager().CharacterID = characterID;

    auto channel = SDKPayV3Proxy::P(provider);
    if (!channel) {
        Log("Fail init zel pay v3 while provider not support.provider=" + key);
        const std::string message = "Provider :" + key + " not support!";
        if (callback) callback(SDKPayV3ErrorCode::PAY_CP_CHANNEL_NOT_EXIST, message, std::string());
        PayReports::SaveBatch("cp_pay_init_callback", message, key);
        PayReports::UploadByGameId("SDK_Pay_V3_Init", "PAY_CP_CHANNEL_NOT_EXIST", message, key, "");
        return;
    }
    if (Utils::CommonUtil::Instance().IsApiInvokedTooQuick("PAY_V3_Init_" + key, 200)) {
        const std::string line = "Fail init zel pay v3 while api invoked too quick.provider=" + key;
        Log(line);
        const std::string message(Utils::GlobalUtil::sApiRequestInProgress);
        if (callback) callback(SDKPayV3ErrorCode::IAS_IN_PROGRESS, message, std::string());
        PayReports::SaveBatch("cp_pay_init_callback", message, key);
        PayReports::UploadByGameId("SDK_Pay_V3_Init", "IAS_IN_PROGRESS", line, key, "");
        return;
    }
    Log("Init zel pay v3.provider=" + key);
    channel->Init(
        [callback, key](SDKPayV3ErrorCode code, const std::string& message, const std::any& data) {
            const std::string dataText = AnyText(data).value_or("");
            Log("Finish init zel pay v3.success=" + CodeName(code) + " message=" + message +
                " provider=" + key + " data=" + dataText);
            if (callback) callback(code, message, data);
            PayReports::SaveBatch(
                "cp_pay_init_callback",
                Fmt("success: {0}, message: {1}, data: {2}", CodeName(code), message, dataText), key);
            if (code == SDKPayV3ErrorCode::IAS_SUCCESS) return;
            const std::string detail =
                Fmt("msg={0} data={1}", Fmt("message:{0}, data:{1}", message, dataText), dataText);
            PayReports::Upload("channel_pay_init", CodeName(code), detail, key, "");
            PayReports::UploadByGameId("SDK_Pay_V3_Init", CodeName(code), detail, key, "");
        },
        extension);
}

void SDKPayV3::GetServerInfo(SDKPayV3CallBack CallBack) { Get("/info", {}, std::move(CallBack)); }
void SDKPayV3::GetServerStatus(SDKPayV3CallBack CallBack) { Get("/status", {}, std::move(CallBack)); }

void SDKPayV3::Get(const std::string& Path, ObjectMap param, SDKPayV3CallBack CallBack) {
    SDKCore::ZELCharacterRequest(Zel::ServerName::Pay, Path, SDKCore::Method::Get, std::move(param),
                                 Answer(std::move(CallBack)));
}

void SDKPayV3::Post(const std::string& path, ObjectMap param, SDKPayV3CallBack callBack,
                    const Headers& headers) {
    SDKCore::ZELCharacterRequest(Zel::ServerName::Pay, path, SDKCore::Method::Post, std::move(param),
                                 Answer(std::move(callBack)), headers);
}

std::optional<std::string> SDKPayV3::DealWithResult(const std::string& jsonString) {
    Object parsed = PayReports::ParseJson(jsonString);
    const ObjectMap* map = parsed.GetMap();
    if (!map || map->empty() || map->contains("error_code")) return std::string();
    auto it = map->find("country_code");
    if (it == map->end()) return std::string();
    if (const std::string* text = it->second.GetString()) return *text;
    return std::nullopt;
}

Engine::Task<std::string> SDKPayV3::GetConfigUrl() {
    std::string clientId;
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    if (!info.GameId.empty() || !info.GameVersion.empty()) clientId = info.GameId + ":" + info.GameVersion;
    const std::string ip = co_await Utils::CommonUtil::Instance().GetCommunalIP();
    const std::string url = Names::SharedInstance().GetServerUrl(Zel::ServerName::Auth) +
                            "/ipinfo?client_id=" + clientId + "&ip=" + ip;
    Log("get country code via ip url = " + url);
    co_return url;
}

Engine::Task<std::optional<std::string>> SDKPayV3::GetCountryCodeViaIP() {
    const std::string locale = Foundation::LocaleCountryCode();
    if (!IsBlank(locale)) {
        Utils::GlobalUtil::ExtraCountryCode.Set(locale);
        co_return locale;
    }
    const std::string url = co_await GetConfigUrl();
    auto request = SdkRequests::Get(url);
    request->Send();
    co_await ZelWebRequestAwaiterHelper::GetAwaiter(request);
    const std::string body = request->Text();
    Log("GetCountryCodeViaIP result = " + body);
    std::optional<std::string> result = DealWithResult(body);
    Utils::GlobalUtil::ExtraCountryCode.Set(result.value_or(""));
    Log("country code via ip = " + result.value_or(""));
    co_return result;
}

Engine::Task<std::string> SDKPayV3::CreateChannelExtInfo(std::string provider,
                                                         std::optional<std::string> urlScheme,
                                                         std::optional<std::string> countryCode) {
    if (provider == SDKPayV3Proxy::Provider::CATAPPULT) {
        ObjectMap record;
        record.InsertOrAssign("bundle_id", Object(Utils::CommonUtil::GetBundleId()));
        co_return Qvn::TMiniJSON::Serialize(Object(std::move(record)));
    }
    if (provider != SDKPayV3Proxy::Provider::AGGREGATE) co_return std::string();
    const auto config = Utils::GlobalUtil::sPayConfig;
    const std::string base = config && config->PayEnvironment == PayConfig::PayEnv::AggregateLive
                                 ? PayConfig::LiveReturnUrl()
                                 : PayConfig::TestReturnUrl();
    std::optional<std::string> country = countryCode;
    if (!country || IsBlank(*country)) country = co_await GetCountryCodeViaIP();

    ObjectMap payload;
    payload.InsertOrAssign("lang", Object(AggregatePay::GetCurrentLanguage()));
    payload.InsertOrAssign("url_scheme", Object(urlScheme.value_or("")));
    std::string returnPayload = Qvn::TMiniJSON::Serialize(Object(std::move(payload)));
    if (!IsBlank(returnPayload)) {
        returnPayload = Utils::CommonUtil::EncodeBase64(returnPayload, "");
        while (!returnPayload.empty() && returnPayload.back() == '=') returnPayload.pop_back();
    }

    std::optional<std::string> email, createdAt, phone;
    if (auto account = [] {
            std::lock_guard lock(TheSources().mutex);
            return TheSources().account ? TheSources().account() : SignedInAccount();
        }()) {
        email = account->account_email;
        createdAt = account->acc_create_at;
        phone = account->GetAccountPhoneNumber();
    }
    ObjectMap record;
    record.InsertOrAssign("return_url", Object(base + "/" + returnPayload));
    record.InsertOrAssign("country_code", Object(country.value_or("")));
    record.InsertOrAssign("account_email", Object(email.value_or("")));
    record.InsertOrAssign("acc_create_at", Object(createdAt.value_or("")));
    record.InsertOrAssign("account_phone", Object(phone.value_or("")));
    co_return Qvn::TMiniJSON::Serialize(Object(std::move(record)));
}

void SDKPayV3::SetAccountSourceForTests(AccountSource source) {
    std::lock_guard lock(TheSources().mutex);
    TheSources().account = std::move(source);
}

void SDKPayV3::SetCertificationSourceForTests(CertificationSource source) {
    std::lock_guard lock(TheSources().mutex);
    TheSources().certification = std::move(source);
}

void SDKPayV3::SetVerifyHandlerForTests(VerifyHandler handler) {
    std::lock_guard lock(TheSources().mutex);
    TheSources().verifier = std::move(handler);
}

namespace PayDetail {
SDKPayV3::VerifyHandler Verifier() {
    std::lock_guard lock(TheSources().mutex);
    return TheSources().verifier;
}
SDKPayV3::CertificationSource Certification() {
    std::lock_guard lock(TheSources().mutex);
    if (TheSources().certification) return TheSources().certification;
    return &LoginCertification;
}
}  // namespace PayDetail

void SDKPayV3::ResetForTests() {
    PayStoreFiles::ForgetSweepsForTests();
    s_checkLockFlag = false;
    s_mVerifyOrderRetryCount = 0;
    SetAccountSourceForTests({});
    SetCertificationSourceForTests({});
    SetVerifyHandlerForTests({});
    AggregatePay::productList().clear();
}

}  // namespace Zel
