// The purchase flow: refusals, the domestic pay-type choice, the local order check, the
// order creation at the Pay service and the hand-over to the store channel.

#include <stdexcept>

#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"

namespace Zel {

using PayReports::Fmt;
using PayReports::Log;
using C = SDKPayV3ErrorCode;

namespace PayDetail {
// Gives the callable that BuyItem asks whether this player needs an age check; it may be empty, so
// it is tested before use.
SDKPayV3::CertificationSource Certification();
}  // namespace PayDetail

namespace {

constexpr const char* kBuyItemCallback = "cp_pay_buy_item_callback";
constexpr const char* kBuyItemByGameId = "SDK_Pay_V3_Buy_Item";

std::string Bool(bool value) { return value ? "True" : "False"; }

// The pay provider sent to the Pay service for the game's provider.
std::string RealProvider(const BuyItemInfo& info) {
    // Every provider stands for itself except ANDROID, which is replaced by what
    // GetProviderFromCcn answers at the time of the call. HandleBuyItem works out its own
    // realProvider by other rules, for logs and reports.
    const std::string provider = info.Provider.value_or("");
    return provider == SDKPayV3Proxy::Provider::ANDROID ? ZelSdk::GetProviderFromCcn() : provider;
}

// A domestic purchase that failed forgets the chosen pay type, so the next one asks again.
void ClearChosenPayType(const BuyItemInfo& info) {
    // Does nothing for a request made with another provider, or when the current pay type is
    // neither WECHAT nor ALIPAY, so failure paths can call it without testing first.
    const std::string real = RealProvider(info);
    if (info.Provider == SDKPayV3Proxy::Provider::ANDROID &&
        (real == SDKPayV3Proxy::Provider::WECHAT || real == SDKPayV3Proxy::Provider::ALIPAY))
        ZelSdk::Call(ZelSdk::Action::SetPayExtraInfo, std::string());
}

// The reports of a refused purchase step: the batch record, the by-game-id record and the
// "zel_buy" milestone.
void ReportRefusal(C code, const std::string& message, const std::string& platform,
                   const std::string& byGameIdExtension = {}) {
    PayReports::SaveBatch(kBuyItemCallback, message, platform);
    PayReports::UploadByGameId(kBuyItemByGameId, CodeName(code), "msg: " + message, platform,
                               byGameIdExtension);
    PayReports::Upload("zel_buy", CodeName(code), message, platform, "");
}

// A creation that fails before its request goes out (no extension record, say) answers the
// game instead of ending unobserved.
Engine::Task<void> ObserveCreateOrder(Engine::Task<void> creation, std::function<void(std::string)> onFault) {
    // Both parameters are taken by value so that they live in the coroutine frame, since this can
    // outlast the callback in BuyItem that started it. Awaiting inside the try also catches what
    // creation throws after a suspension.
    try {
        co_await creation;
    } catch (const std::exception& e) {
        onFault(e.what());
    }
}

std::string FieldsJson(const ObjectMap& fields) {
    return PayReports::Masked(Qvn::TMiniJSON::Serialize(Object(fields)));
}

}  // namespace

// Runs a purchase in stages, some of which may finish after this call returns: an optional
// pay-type choice, CheckLocalOrderList to close an open earlier order, CreateOrder at the Pay
// service, then HandleBuyItem with its answer. The result reaches the game through callBack, which
// may be empty and is tested before each use.
void SDKPayV3::BuyItem(const BuyItemInfo* info, BuyItemCallBack callBack,
                       const std::optional<std::string>& productGroupName,
                       const std::optional<std::string>& extension) {
    if (!info) {
        const std::string message = "Fail buy item while buy item info is null.";
        Log(message);
        if (callBack) callBack(C::IAS_ERROR_MISSING_PARAMETER, "Buy item info is null.", std::string());
        PayReports::SaveBatch(kBuyItemCallback, message, "");
        PayReports::UploadByGameId(kBuyItemByGameId, CodeName(C::IAS_ERROR_MISSING_PARAMETER), message, "",
                                   "");
        return;
    }
    const std::string provider = info->Provider.value_or("");
    const std::string price = info->Price.value_or("");
    try {
        // The guard is keyed by provider, so quick calls for two different providers do not hold
        // each other back.
        if (Utils::CommonUtil::Instance().IsApiInvokedTooQuick("PAY_V3_BuyItem_" + provider, 200)) {
            Log("Fail buy item while invoke too quick.productID=" + info->ProductID + " price=" + price +
                " provider=" + provider);
            const std::string message(Utils::GlobalUtil::sApiRequestInProgress);
            if (callBack) callBack(C::IAS_IN_PROGRESS, message, std::string());
            PayReports::SaveBatch(kBuyItemCallback, message, provider);
            PayReports::UploadByGameId(kBuyItemByGameId, CodeName(C::IAS_IN_PROGRESS), message, provider, "");
            return;
        }
        Log("Buy item. productID=" + info->ProductID + " price=" + price + " provider=" + provider);
        PayReports::SaveBatch("cp_pay_buy_item", PayReports::MaskedInfo(*info), provider);
        PayReports::Upload("zel_buy", "BuyItem",
                           "Start BuyItem.productGroupName=" + productGroupName.value_or("") +
                               " extension=" + extension.value_or("") + " ProductID=" + info->ProductID,
                           provider, "");

        auto domestic = SDKPayV3Proxy::P(std::string(SDKPayV3Proxy::Provider::ANDROID));
        // The pay type counts as not chosen yet while GetProviderFromCcn answers "internal". The
        // channel is then asked first, and no order is created in this pass.
        if (provider == SDKPayV3Proxy::Provider::ANDROID && domestic &&
            ZelSdk::GetProviderFromCcn() == "internal") {
            bool isAdult = false;
            const auto certification = PayDetail::Certification();
            // Without a certification source no check is needed. isAdult starts false, so a source
            // that asks for the check and leaves the flag alone counts the player as a minor:
            // needCertification true with isAdult false is refused, while needCertification false
            // goes on with either value.
            const bool needCertification = certification && certification(&isAdult);
            if (!needCertification || isAdult) {
                Log("start select pay type");
                const BuyItemInfo request = *info;
                // Buy with an empty order id is used here to choose the pay type, not to pay for
                // an order.
                domestic->Buy(
                    request, "",
                    [request, callBack, productGroupName, extension](C code, const std::string& message,
                                                                     const std::any& data) {
                        Log(Fmt("select pay type success, code: {0}, msg: {1}, data: {2}",
                                static_cast<int>(code), message, AnyText(data).value_or("")));
                        if (code == C::IAS_SUCCESS) {
                            // Starts over with the same request. Once GetProviderFromCcn names a
                            // pay type, the branch above is skipped and the order is made. The
                            // captured copy is enough as a pointer target, because BuyItem copies
                            // the request before it waits for anything.
                            BuyItem(&request, callBack, productGroupName, extension);
                        } else if (callBack) {
                            callBack(code, message, data);
                        }
                    },
                    std::any(extension.value_or("")));
            } else {
                InternalSDK::ShowMinorsPayTips();
                if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, "minors cannot pay", std::string());
            }
            return;
        }
        // Copied because the callbacks below can run after the caller's info is gone.
        const BuyItemInfo request = *info;
        CheckLocalOrderList([request, callBack, productGroupName, extension](
                                C code, const std::string& message, const std::any& data) {
            const std::string gameProvider = request.Provider.value_or("");
            try {
                // Read inside the callback, after a possible wait for the cancel request, and then
                // captured, so that the creation and the log of its answer name the same provider.
                const std::string realProvider = RealProvider(request);
                // Either another check is still running or the earlier order could not be
                // cancelled; no new order is created in either case.
                if (code != C::IAS_SUCCESS) {
                    ClearChosenPayType(request);
                    const std::string text = "Cancel order failure, can not create new order. msg=" + message;
                    if (callBack) callBack(C::IAS_ERROR_CREATE_ORDER_FAILURE, text, data);
                    ReportRefusal(C::IAS_ERROR_CREATE_ORDER_FAILURE, text, gameProvider);
                    return;
                }
                Log("To create order after check local order list.");
                Log("buy item realProvider: " + realProvider);
                const auto config = Utils::GlobalUtil::sPayConfig;
                // Failures arrive by two separate ways: the service's answer comes to the callback
                // given here, while an exception thrown before the request is posted comes to
                // ObserveCreateOrder below.
                auto creation = CreateOrder(
                    request.ClientID, request.AccountID, request.ServerID, realProvider, request.PayToken,
                    request.ProductID, request.Quantity, request.ShopProductKey,
                    [request, callBack, extension, realProvider](bool success,
                                                                 const std::string& answerMessage,
                                                                 const std::optional<std::string>& answer) {
                        const std::string platform = request.Provider.value_or("");
                        const std::string answerText = answer.value_or("");
                        // The try blocks around the call may have been left long before the answer
                        // arrives, so this callback has to catch for itself, including what
                        // HandleBuyItem throws.
                        try {
                            Log(Fmt(
                                "Finish create order after check local order list.success={0} message={1} "
                                "realProvider={2}",
                                Bool(success), answerMessage, realProvider));
                            PayReports::SaveBatch("sdk_create_order_callback",
                                                  Fmt("success: {0}, message: {1}, data: {2}", Bool(success),
                                                      answerMessage, PayReports::Masked(answer)),
                                                  platform);
                            if (!success) {
                                // The chosen pay type is cleared before the game is told, so that
                                // a retry made from inside callBack comes after it.
                                ClearChosenPayType(request);
                                const std::string text =
                                    Fmt("Fail create ZEL order.message={0} data={1} info={2}", answerMessage,
                                        answerText, PayReports::MaskedInfo(request));
                                Log(text);
                                if (callBack) callBack(C::IAS_ERROR_CREATE_ORDER_FAILURE, text, answerText);
                                ReportRefusal(C::IAS_ERROR_CREATE_ORDER_FAILURE, text, platform);
                                return;
                            }
                            Log("Finish request create order.realProvider=" + realProvider);
                            // The request succeeded, but its answer may still carry no order;
                            // HandleBuyItem decides that.
                            HandleBuyItem(answer, request, callBack, extension);
                        } catch (const std::exception& e) {
                            ClearChosenPayType(request);
                            const std::string text =
                                Fmt("Exception create ZEL order. e={0} message={1} stackTrace={2} data={3} "
                                    "info={4}",
                                    std::string(e.what()), answerMessage, std::string(), answerText,
                                    PayReports::MaskedInfo(request));
                            if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, text, std::any());
                            ReportRefusal(C::IAS_ERROR_UNKNOWN_ERROR, text, platform);
                        }
                    },
                    request.CPProduct, request.CharacterID, request.ExtensionInfo,
                    config ? config->PayEnvironment.value_or("") : std::string(), request.UrlScheme,
                    request.CountryCode, productGroupName);
                ObserveCreateOrder(std::move(creation), [request, callBack, gameProvider](std::string error) {
                    ClearChosenPayType(request);
                    const std::string text = "Exception create ZEL order. e=" + error;
                    Log(text);
                    if (callBack) callBack(C::IAS_ERROR_CREATE_ORDER_FAILURE, text, std::string());
                    ReportRefusal(C::IAS_ERROR_CREATE_ORDER_FAILURE, text, gameProvider);
                });
            } catch (const std::exception& e) {
                Log(Fmt("CheckLocalOrderList callback exception: {0} c_code: {1} c_msg: {2} c_data: {3}",
                        std::string(e.what()), static_cast<int>(code), message, AnyText(data).value_or("")));
                if (callBack) callBack(C::IAS_ERROR_CREATE_ORDER_FAILURE, e.what(), std::string());
                const std::string text =
                    Fmt("CheckLocalOrderList callback exception.exception={0} extension={1} ProductID={2}",
                        std::string(e.what()), extension.value_or(""), request.ProductID);
                PayReports::UploadByGameId(kBuyItemByGameId, CodeName(C::IAS_ERROR_CREATE_ORDER_FAILURE),
                                           text, gameProvider, "");
                PayReports::Upload("zel_buy", "BuyItem", text, gameProvider, "");
            }
        });
    } catch (const std::exception& e) {
        // Reached, for example, when CheckLocalOrderList rethrows a failure to read the order
        // list.
        const std::string text = Fmt("CheckLocalOrderList inner exception: {0}", std::string(e.what()));
        Log(text);
        if (callBack) callBack(C::IAS_ERROR_CREATE_ORDER_FAILURE, e.what(), std::string());
        PayReports::UploadByGameId(kBuyItemByGameId, CodeName(C::IAS_ERROR_CREATE_ORDER_FAILURE), text,
                                   provider, "");
        PayReports::Upload(
            "zel_buy", "BuyItem",
            Fmt("CheckLocalOrderList inner exception.exception={0} extension={1} ProductID={2}",
                std::string(e.what()), extension.value_or(""), info->ProductID),
            provider, "");
    }
}

// Lets one check run at a time and closes an open earlier order before a new one is created.
// s_checkLockFlag is shared by all calls and stays set while a cancel request is under way; a
// second call in that time is refused. The flag is cleared before the answer on each path that set
// it, so a callback may start the next purchase straight away.
void SDKPayV3::CheckLocalOrderList(GeneralCallback callback) {
    Log("CheckLocalOrderList");
    const auto answer = [callback](C code, const std::string& message, const std::any& data) {
        if (callback) callback(code, message, data);
    };
    if (s_checkLockFlag) {
        const std::string message = "There is an unprocessed payment process, try again later.";
        Log(message);
        answer(C::IAS_ERROR_UNKNOWN_ERROR, message, std::string());
        return;
    }
    s_checkLockFlag = true;
    ObjectMap orders;
    try {
        orders = GetOrderDict();
    } catch (...) {
        // A list that cannot be read must not hold every later purchase back.
        s_checkLockFlag = false;
        throw;
    }
    if (orders.empty()) {
        Log("Local order is empty.");
        s_checkLockFlag = false;
        answer(C::IAS_SUCCESS, "Local order is empty.", std::string());
        return;
    }
    std::optional<std::string> open;
    // The loop does not stop at the first hit, so the last open order in map order is the one
    // cancelled, one per call. With A = "0", B = "1" and C = "0" it picks C, and A waits for a
    // later check. An entry without the flag does not count as open.
    for (const auto& [id, entry] : orders)
        if (PayReports::Member(entry, ORDER_CANCEL) == "0") open = id;
    if (open) {
        Log("start cancel order.");
        const std::string orderId = *open;
        CancelOrder(
            orderId,
            [answer, orderId](bool success, const std::string& message,
                              const std::optional<std::string>& data) {
                Log(Fmt("cancel order callback...{0} {1} {2}", Bool(success), message, data.value_or("")));
                s_checkLockFlag = false;
                // The local entry stays "0", so a later purchase can try the cancel again.
                if (!success) {
                    answer(C::IAS_ERROR_CANCEL_ORDER_FAILURE, "fail cancel order.msg=" + message,
                           data.value_or(""));
                    return;
                }
                // The list as it is now: entries written while the cancel ran are kept.
                ObjectMap current = GetOrderDict();
                // The entry may have gone since the request was sent, so it is looked up again,
                // and a missing one is not created anew.
                auto it = current.find(orderId);
                if (it != current.end() && it->second.GetMap())
                    it->second.GetMap()->InsertOrAssign(ORDER_CANCEL, Object("1"));
                Log("Delete canceled order while check local order list." + orderId);
                // Saved before the answer, because a successful answer leads to a new order being
                // added to the list read from this file.
                SaveOrderDict(&current);
                answer(C::IAS_SUCCESS, "Success", std::string());
            },
            "Prevent the inability to create a new order and cancel the current order.");
        return;
    }
    Log("no order can cancel.");
    s_checkLockFlag = false;
    answer(C::IAS_SUCCESS, "", std::string());
    RemoveExpiredOrder(&orders, 3);
}

// Parameters are taken by value because this coroutine can suspend and go on after the caller's
// strings are gone. The order's outcome goes to CallBack through Post; the task itself carries no
// answer. An exception before Post reaches whoever awaits the task, and CallBack is not called
// then.
Engine::Task<void> SDKPayV3::CreateOrder(
    std::optional<std::string> ClientID, std::optional<std::string> AccountID,
    std::optional<std::string> ServerID, std::optional<std::string> Provider,
    std::optional<std::string> PayToken, std::optional<std::string> ProductID,
    std::optional<std::string> Quantity, std::optional<std::string> ShopProductKey, SDKPayV3CallBack CallBack,
    std::optional<std::string> CPProduct, std::optional<std::string> CharacterID,
    std::optional<std::string> ExtensionInfo, std::optional<std::string> env,
    std::optional<std::string> UrlScheme, std::optional<std::string> CountryCode,
    std::optional<std::string> productGroupName) {
    const auto t = [](const std::optional<std::string>& v) { return v.value_or(""); };
    const std::string provider = t(Provider);
    // The token shows as "***" when there is one and as nothing when it is empty, so the record
    // tells the two cases apart without holding the token.
    PayReports::SaveBatch(
        "sdk_create_order",
        "ClientID: " + t(ClientID) + ", AccountID: " + t(AccountID) + ", ServerID: " + t(ServerID) +
            ", Provider: " + provider + ", PayToken: " + (t(PayToken).empty() ? "" : "***") +
            ", ProductID: " + t(ProductID) + " ,Quantity: " + t(Quantity) + ", ShopProductKey: " +
            t(ShopProductKey) + ", CPProduct: " + t(CPProduct) + ", CharacterID: " + t(CharacterID) +
            ", ExtensionInfo: " + t(ExtensionInfo) + ", env: " + t(env) + ", CountryCode: " + t(CountryCode) +
            ", UrlScheme: " + t(UrlScheme) + ", productGroupName: " + t(productGroupName),
        provider);
    // A key of blanks alone is sent as empty text, the same as an absent one.
    if (!ShopProductKey || IsBlank(*ShopProductKey)) ShopProductKey = std::string();
    // The one point where this function can suspend; the order fields are gathered after it.
    const std::string channelExtInfo = co_await CreateChannelExtInfo(provider, UrlScheme, CountryCode);
    ObjectMap fields;
    fields.InsertOrAssign("client_id", Object(t(ClientID)));
    fields.InsertOrAssign("account_id", Object(t(AccountID)));
    fields.InsertOrAssign("server_id", Object(t(ServerID)));
    fields.InsertOrAssign("provider", Object(provider));
    fields.InsertOrAssign("pay_token", Object(t(PayToken)));
    fields.InsertOrAssign("product_id", Object(t(ProductID)));
    fields.InsertOrAssign("quantity", Object(t(Quantity)));
    fields.InsertOrAssign("shop_product_key", Object(t(ShopProductKey)));
    fields.InsertOrAssign("cp_product", Object(t(CPProduct)));
    fields.InsertOrAssign("character_id", Object(t(CharacterID)));
    fields.InsertOrAssign("ext_info", Object(t(ExtensionInfo)));
    fields.InsertOrAssign("env", Object(t(env)));
    fields.InsertOrAssign("channel_ext_info", Object(channelExtInfo));
    fields.InsertOrAssign("user_ip", Object(Utils::CommonUtil::Instance().GetIP()));
    fields.InsertOrAssign("goods_group_name", Object(t(productGroupName)));
    auto channel = SDKPayV3Proxy::P(provider);
    if (provider == SDKPayV3Proxy::Provider::FLEXION && channel) {
        Log("GetExtraParams");
        const std::string extraParams = channel->GetExtraParams();
        Log("extraParams: " + extraParams);
        fields.InsertOrAssign("payment_channel", Object(extraParams));
    }
    // The cast gives null for a null channel and for one without this hook. The call comes after
    // the fields above are filled in, so the hook gets the complete set.
    if (auto hook = std::dynamic_pointer_cast<IBeforeCreateOrder>(channel)) hook->BeforeCreateOrder(fields);
    // Rendered after the hook, to include its changes, and before Post, which takes the fields by
    // move.
    const std::string shown = FieldsJson(fields);
    Post("/clientorder/create", std::move(fields), std::move(CallBack), std::nullopt);
    Log("Posted create order." + shown);
}

// Turns the creation answer into a payment: checks the order id, records the order locally and
// hands it to the channel. info is taken by value because the answer's payment details are added
// to it.
void SDKPayV3::HandleBuyItem(const std::optional<std::string>& data, BuyItemInfo info,
                             BuyItemCallBack callBack, const std::optional<std::string>& extension) {
    const std::string platform = info.Provider.value_or("");
    const std::string answerText = data.value_or("");
    PayReports::SaveBatch("sdk_pay_buy_item", PayReports::MaskedInfo(info), platform);
    Object answer = PayReports::ParseJson(data);
    const std::string orderId = PayReports::Member(answer, "order_id");
    // An id shorter than two characters counts as no order: empty text has size 0 and a lone "0"
    // has size 1, so both are refused.
    if (orderId.size() < 2) {
        const std::string errorMsg = PayReports::Member(answer, "error_msg");
        // The service refuses because unpaid orders remain. They are queried and cancelled to
        // clear the way for a later attempt; the present purchase still fails below.
        if (errorMsg.find("already has unpaid") != std::string::npos) {
            QueryNotVerifyOrder(
                info.ClientID, info.AccountID, info.ServerID, RealProvider(info),
                [](bool success, const std::string&, const std::optional<std::string>& unpaid) {
                    if (!success) return;
                    Object list = PayReports::ParseJson(unpaid);
                    const ObjectMap* map = list.GetMap();
                    // The empty iterator just fills the type when there is no map; the !map test
                    // comes first in the condition, so it is never compared.
                    auto orders = map ? map->find("order_list") : ObjectMap::const_iterator();
                    if (!map || orders == map->end() || !orders->second.GetList()) return;
                    for (const Object& order : *orders->second.GetList())
                        CancelOrder(PayReports::Member(order, "order_id"), nullptr,
                                    "After queryNotVerifyOrder.");
                });
        }
        const std::string text = "Create order failed, try again later, message: " + errorMsg;
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, text, answerText);
        ReportRefusal(C::IAS_ERROR_UNKNOWN_ERROR, text, platform, "data: " + answerText);
        return;
    }
    // The name used in logs and reports; the channel itself is looked up by info.Provider further
    // down. Outside the domestic channel, ANDROID gives way to the global pay provider unless that
    // is blank, in which case ANDROID stays.
    std::optional<std::string> realProvider;
    std::string globalPayProvider;
    if (info.Provider) {
        realProvider = *info.Provider;
        if (*info.Provider == SDKPayV3Proxy::Provider::ANDROID && !ZelSdk::IsDomesticChannel()) {
            globalPayProvider = GlobalSDK::Instance().GetGlobalPayProvider();
            if (!IsBlank(globalPayProvider)) realProvider = globalPayProvider;
        }
    }
    if (realProvider == SDKPayV3Proxy::Provider::GOOGLE_CHANNEL_PAY)
        realProvider = SDKPayV3Proxy::Provider::GOOGLE_PAY;
    Log("Handle buy item.provider=" + platform + " globalPayProvider=" + globalPayProvider +
        " realProvider=" + realProvider.value_or(""));

    if (platform == SDKPayV3Proxy::Provider::AGGREGATE ||
        globalPayProvider == SDKPayV3Proxy::Provider::AGGREGATE) {
        // Success here says that the order exists, not that it is paid. The return comes before
        // the local list and the channel lookup, so an aggregate order gets no entry here and
        // CheckLocalOrderList does not find it.
        if (callBack) callBack(C::IAS_SUCCESS, "create order success", orderId);
        AggregatePay::GotoBrowser(info, orderId);
        return;
    }
    // These three come from the answer and travel to the channel in info; DictFromBuyItemInfo
    // leaves them out, so they are not written to the order list.
    info.PaymentURL = PayReports::Member(answer, "payment_url");
    info.PrepayInfo = PayReports::Member(answer, "prepay_info");
    info.OrderUUID = PayReports::Member(answer, "order_uuid");

    ObjectMap entry;
    for (const auto& [key, value] : BuyItemInfo::DictFromBuyItemInfo(info))
        entry.InsertOrAssign(key, Object(value));
    // "0" marks the order as open, which is the value CheckLocalOrderList searches for.
    entry.InsertOrAssign(ORDER_CANCEL, Object("0"));
    // Seconds as decimal text, a form RemoveExpiredOrder parses.
    entry.InsertOrAssign(ORDER_TIME, Object(std::to_string(PayReports::UnixSecondsNow())));
    ObjectMap orders = GetOrderDict();
    orders.InsertOrAssign(orderId, Object(std::move(entry)));
    // Stored before the channel starts, so that a purchase broken off midway leaves an open entry,
    // and a later check can cancel that order.
    SaveOrderDict(&orders);

    auto channel = SDKPayV3Proxy::P(info.Provider);
    // The entry saved above stays open, so a later check can cancel this order too.
    if (!channel) {
        SendPayLog(C::PAY_CP_CHANNEL_NOT_EXIST, realProvider, orderId, std::string());
        const std::string text = platform + " channel not exist! ";
        if (callBack) callBack(C::PAY_CP_CHANNEL_NOT_EXIST, text, answerText);
        PayReports::SaveBatch(kBuyItemCallback, text, platform);
        PayReports::UploadByGameId(kBuyItemByGameId, CodeName(C::PAY_CP_CHANNEL_NOT_EXIST),
                                   platform + " + channel not exist!", platform, "data: " + answerText);
        return;
    }
    const std::string real = realProvider.value_or("");
    channel->Buy(
        info, orderId,
        [callBack, platform, real, orderId](C code, const std::string& message, const std::any& channelData) {
            const std::string dataText = AnyText(channelData).value_or("");
            // The game hears first and gets the channel's data as it came; the batch and upload
            // records below take a masked text.
            if (callBack) callBack(code, message, channelData);
            SendPayLog(code, real, orderId, channelData);
            PayReports::SaveBatch(
                "sdk_pay_buy_item_callback",
                "third_result: " + Fmt("{0}, third_message: {1}, third_data: {2} ", CodeName(code), message,
                                       PayReports::Masked(dataText)),
                real);
            if (code == C::IAS_SUCCESS) return;
            PayReports::SaveBatch(
                kBuyItemCallback,
                "provider=" + platform + ", third_message=" + message + ", orderID=" + orderId, real);
            const std::string byGameId =
                "provider=" + platform + ",third_message=" + message + ", orderID=" + orderId;
            PayReports::UploadByGameId(kBuyItemByGameId, CodeName(code), byGameId, real,
                                       PayReports::Masked(dataText));
            PayReports::Upload("channel_buy", CodeName(code), byGameId, real, PayReports::Masked(dataText));
        },
        std::any(answerText));
}

// Asks the service to cancel and touches nothing local; CheckLocalOrderList and HandleCancelOrder
// mark their entry closed once it succeeds. CallBack may be null, as HandleBuyItem passes it.
void SDKPayV3::CancelOrder(const std::string& OrderID, SDKPayV3CallBack CallBack, const std::string& Reason) {
    ObjectMap fields;
    fields.InsertOrAssign("order_id", Object(OrderID));
    fields.InsertOrAssign("reason", Object(Reason));
    Post("/cancel/clientorder", std::move(fields), std::move(CallBack), std::nullopt);
}

void SDKPayV3::HandleCancelOrder(const std::string& orderID, const std::string& reason,
                                 SDKPayV3Proxy::CancelOrderCallBack callBack) {
    CancelOrder(
        orderID,
        [orderID, callBack](bool success, const std::string&, const std::optional<std::string>&) {
            // Closed locally only after the service agreed, since an entry marked "1" is not tried
            // again. This comes before callBack, so the game finds the list already updated.
            if (success) DeleteOrder(orderID);
            if (callBack) callBack(success);
        },
        reason);
}

// Absent values are sent as empty text. The answer goes to CallBack; HandleBuyItem uses it to find
// the orders to cancel.
void SDKPayV3::QueryNotVerifyOrder(const std::optional<std::string>& ClientID,
                                   const std::optional<std::string>& AccountID,
                                   const std::optional<std::string>& ServerID,
                                   const std::optional<std::string>& Provider, SDKPayV3CallBack CallBack) {
    ObjectMap fields;
    fields.InsertOrAssign("client_id", Object(ClientID.value_or("")));
    fields.InsertOrAssign("account_id", Object(AccountID.value_or("")));
    fields.InsertOrAssign("server_id", Object(ServerID.value_or("")));
    fields.InsertOrAssign("provider", Object(Provider.value_or("")));
    if (auto hook = std::dynamic_pointer_cast<IBeforeQueryNotVerifyOrder>(SDKPayV3Proxy::P(Provider)))
        hook->BeforeQueryNotVerifyOrder(fields);
    // Logged before Get, which takes the fields by move.
    Log("Request GET QueryNotVerifyOrder." + FieldsJson(fields));
    Get("/unpaid/clientorder", std::move(fields), std::move(CallBack));
}

}  // namespace Zel
