#pragma once
// The payment facade that the gameplay calls: initialisation of a store channel by its
// provider key, the catalogue (the Pay service's buy list joined with the store's prices),
// the purchase (order check, order creation, the channel's purchase), the verification of a
// completed purchase with the Pay service, the payment state reports, and the local order
// list and completed-payment caches. Every Pay-service request is a character request.
//
// Callers are on the main thread; answers come where the request layer (main thread) or the
// channel delivers them. Callbacks may be empty.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Task.hpp"
#include "sdk/channel/ProductDetail.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/PayConfig.hpp"

namespace Zel {

class AuthAccountInfo;

// Completes when an engine web request has finished, whatever its outcome.
class ZelWebRequestAwaiterHelper {
public:
    static Engine::Task<void> GetAwaiter(const std::shared_ptr<Engine::Http::Request>& request);
};

class SDKPayV3 {
public:
    using GeneralCallback =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    using BuyItemCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    // One Pay-service request: the request layer's success and message, the answer text.
    using SDKPayV3CallBack =
        std::function<void(bool success, const std::string& message, const std::optional<std::string>& data)>;
    using GetProductListCallBack = ProductListCallBack;
    using OnSkuDetailsQueryResponse = Zel::OnSkuDetailsQueryResponse;
    using VerifyHandler = std::function<void(const std::string& data, const std::string& provider,
                                             OnZelFinish<std::string> callback,
                                             const std::map<std::string, std::string>& headers)>;
    using Headers = std::optional<ObjectMap>;

    enum class SDKPayLogStatus : int { PayFailed = 0, PaySuccess = 1, PayCancel = 2 };

    // The values of the last Init (read by the game only).
    std::string ClientID;
    std::string CharacterID;
    static SDKPayV3& SharedManager();

    static constexpr int32_t VERIFY_ORDER_RETRY_MAX = 10;
    static constexpr Zel::ServerName ServerName = Zel::ServerName::Pay;
    static inline std::string ORDER_CANCEL = "ORDER_CANCEL";
    static inline std::string ORDER_TIME = "ORDER_TIME";

    // ---- initialisation and service information ----
    static void Init(const std::string& clientID, const std::optional<std::string>& provider,
                     const std::string& characterID, GeneralCallback callback, const std::any& extension);
    // Replaces GlobalUtil::sPayConfig (nullptr clears it) first.
    static void Init(const std::string& clientID, const std::optional<std::string>& provider,
                     const std::string& characterID, GeneralCallback callback,
                     std::shared_ptr<PayConfig> payConfig, const std::any& extension);
    static void GetServerInfo(SDKPayV3CallBack CallBack);
    static void GetServerStatus(SDKPayV3CallBack CallBack);

    // The provider configured for iOS builds: `def` here.
    static std::string GetIosProviderConfig(const std::string& def) { return def; }
    // The "channel_ext_info" of a new order; the device's country code; the IP lookup's
    // address; the country out of its answer (nothing when "country_code" is not text).
    static Engine::Task<std::string> CreateChannelExtInfo(std::string provider,
                                                          std::optional<std::string> urlScheme,
                                                          std::optional<std::string> countryCode);
    static Engine::Task<std::optional<std::string>> GetCountryCodeViaIP();
    static Engine::Task<std::string> GetConfigUrl();
    static std::optional<std::string> DealWithResult(const std::string& jsonString);

    // The signed-in account record of the login facade, for the web payment's extension
    // record; nothing while no account is signed in. Defaults to the login facade's
    // signed-in account; tests install their own.
    using AccountSource = std::function<std::shared_ptr<const AuthAccountInfo>()>;
    static void SetAccountSourceForTests(AccountSource source);
    // Whether the domestic channel requires real-name certification, and whether the
    // account's certification says adult (the domestic pay-type choice). Defaults to the
    // Android login proxy's answer and the login facade's certification record.
    using CertificationSource = std::function<bool(bool* isAdult)>;
    static void SetCertificationSourceForTests(CertificationSource source);

    // ---- catalogue ----
    static void GetBuyList(const std::optional<std::string>& ClientID,
                           const std::optional<std::string>& Provider, SDKPayV3CallBack CallBack,
                           const std::optional<std::string>& UserID,
                           const std::optional<std::string>& productGroupName,
                           const std::optional<std::string>& countryCode);
    static void GetProductList(const std::optional<std::string>& provider, GetProductListCallBack callBack,
                               const std::optional<std::string>& productGroupName, const std::any& extension,
                               const std::optional<std::string>& countryCode);
    static void GetProductsList(const std::optional<std::string>& provider,
                                OnSkuDetailsQueryResponse callBack,
                                const std::optional<std::string>& productGroupName, const std::any& extension,
                                const std::optional<std::string>& countryCode);
    static void GetAllProductList(const std::optional<std::string>& provider, GetProductListCallBack callBack,
                                  const std::optional<std::string>& productGroupName,
                                  const std::any& extension,
                                  const std::optional<std::string>& countryCode = std::string());

    // ---- purchase ----
    static void BuyItem(const BuyItemInfo* info, BuyItemCallBack callBack,
                        const std::optional<std::string>& productGroupName,
                        const std::optional<std::string>& extension);
    static void CheckLocalOrderList(GeneralCallback callback);
    static Engine::Task<void> CreateOrder(
        std::optional<std::string> ClientID, std::optional<std::string> AccountID,
        std::optional<std::string> ServerID, std::optional<std::string> Provider,
        std::optional<std::string> PayToken, std::optional<std::string> ProductID,
        std::optional<std::string> Quantity, std::optional<std::string> ShopProductKey,
        SDKPayV3CallBack CallBack, std::optional<std::string> CPProduct,
        std::optional<std::string> CharacterID, std::optional<std::string> ExtensionInfo,
        std::optional<std::string> env, std::optional<std::string> UrlScheme,
        std::optional<std::string> CountryCode, std::optional<std::string> productGroupName);
    static void HandleBuyItem(const std::optional<std::string>& data, BuyItemInfo info,
                              BuyItemCallBack callBack, const std::optional<std::string>& extension);
    static void CancelOrder(const std::string& OrderID, SDKPayV3CallBack CallBack, const std::string& Reason);
    static void HandleCancelOrder(const std::string& orderID, const std::string& reason,
                                  SDKPayV3Proxy::CancelOrderCallBack callBack);
    static void QueryNotVerifyOrder(const std::optional<std::string>& ClientID,
                                    const std::optional<std::string>& AccountID,
                                    const std::optional<std::string>& ServerID,
                                    const std::optional<std::string>& Provider, SDKPayV3CallBack CallBack);
    // While a local order check runs.
    static bool CheckLockFlag() { return s_checkLockFlag; }

    // ---- verification ----
    // Verifies a completed purchase (the channel's purchase data, a JSON object text) with
    // the Pay service as an order of `provider`; `callback` hears the outcome once, after
    // the retries: 2000 honoured, 2001 not, 2008 retries used up, 2009 an exception.
    static void HandleVerifyOrder(const std::string& data, const std::string& provider,
                                  OnZelFinish<std::string> callback,
                                  const std::map<std::string, std::string>& headers = {});
    static void HandleVerifyOrder(const std::string& data, const std::string& provider, bool isRetry,
                                  OnZelFinish<std::string> callback, const Headers& headers);
    static void VerifyOrder(const std::optional<std::string>& ClientID,
                            const std::optional<std::string>& Provider,
                            const std::optional<std::string>& PayToken,
                            const std::optional<std::string>& ProductID,
                            const std::optional<std::string>& Quantity,
                            const std::optional<std::string>& Payload,
                            const std::optional<std::string>& CPProduct, SDKPayV3CallBack CallBack,
                            const std::optional<std::string>& ExtensionInfo, const Headers& headers);
    static void HonourExtWithOrderId(const std::string& provider, const std::string& orderId,
                                     const std::string& iapInfo, SDKPayV3CallBack callBack,
                                     const Headers& headers);
    static std::string CreateIapInfo(const std::optional<std::string>& JsonParam);
    static void ExceptionUpload(const std::string& Provider, const std::string& ExceptionPayload,
                                SDKPayV3CallBack CallBack);
    static int32_t VerifyOrderRetryCount() { return s_mVerifyOrderRetryCount.load(); }
    // The bridges' tests put a stand-in verifier in place of the Pay service; an empty one
    // removes it.
    static void SetVerifyHandlerForTests(VerifyHandler handler);

    // ---- payment state reports ----
    static void SendPayLog(SDKPayV3ErrorCode error, const std::optional<std::string>& platform,
                           const std::optional<std::string>& orderId, const std::any& thirdData);
    static void RequestLog(const ObjectMap& param);
    static void UploadPaySuccessLog(SDKPayV3ErrorCode error, const std::optional<std::string>& platform,
                                    const std::optional<std::string>& platformOrderID,
                                    const std::optional<std::string>& thirdOrderID,
                                    const std::optional<std::string>& callbackTime);

    // ---- the local order list ----
    // Order id -> entry, one JSON object in the persistent data folder, read and rewritten
    // whole at every call. Main thread.
    static std::string GetOrderListJson();
    static void SaveOrderListJson(const std::optional<std::string>& jsonString);
    static ObjectMap GetOrderDict();
    static void SaveOrderDict(const ObjectMap* dict);
    static std::optional<ObjectMap> GetOrderInfoFromList(const std::optional<std::string>& orderID);
    static void AddOrder(const std::optional<std::string>& orderID, const BuyItemInfo* Info);
    static void DeleteOrder(const std::string& OrderID);
    // Drops entries created more than `day` days ago; an entry without a numeric creation
    // time is kept.
    static void RemoveExpiredOrder(ObjectMap* localOrderDict, int64_t day);

    // Completed store purchases awaiting the Pay service's confirmation, one cache file
    // per channel (a list of text maps, each with its "order_id").
    // Throws std::out_of_range when `dict` has no "order_id".
    static bool SaveCompletePayment(const std::string& localOrderFilePath,
                                    const Qvn::InsertionOrderedMap<std::string, std::string>& dict);
    static void DeleteCompletePayment(const std::string& localOrderFilePath, const ObjectMap& dict);
    // A purchase that is no object (none) fails at its order id, caught and logged as any.
    static void DeleteCompletePayment(const std::string& localOrderFilePath, const ObjectMap* dict);
    static void QueryCacheCompletePaymentAndVerifyOrder(const std::string& localOrderFilePath,
                                                        const std::string& provider);

    // A new process (tests): no lock, retry counter 0, no sources, no stand-in verifier.
    static void ResetForTests();

private:
    // A GET or POST character request to the Pay service.
    static void Get(const std::string& Path, ObjectMap param, SDKPayV3CallBack CallBack);
    static void Post(const std::string& path, ObjectMap param, SDKPayV3CallBack callBack,
                     const Headers& headers);
    static void Handle3rdGetProductList(const std::string& provider,
                                        const std::optional<std::vector<std::string>>& paramList,
                                        const std::optional<ObjectMap>& cpProductDict,
                                        GetProductListCallBack callback, const std::any& extension);
    static void Get3RdProductList(const std::shared_ptr<ZelProductList>& zelProductList,
                                  const std::string& provider, OnSkuDetailsQueryResponse callBack);
    static bool ContinueBuyItem(const BuyItemInfo& info, BuyItemCallBack callBack,
                                const std::optional<std::string>& productGroupName,
                                const std::optional<std::string>& extension);

    static inline bool s_checkLockFlag = false;
    static inline std::atomic<int32_t> s_mVerifyOrderRetryCount{0};
};

}  // namespace Zel
