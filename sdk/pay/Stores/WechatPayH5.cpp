#include "sdk/pay/Stores/WechatPayH5.hpp"

#include <chrono>

#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Log.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZELCoroutineMgr.hpp"
#include "sdk/core/Types/PayConfig.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"

namespace Zel {

using PayReports::Log;
using C = SDKPayV3ErrorCode;

namespace {

constexpr int kMaxPolls = 5;

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One purchase's checkout answer and trade-state polls; one result reaches `onResult`.
class BuyListener : public OnAndroidNativeSDKFinish {
public:
    BuyListener(std::optional<std::string> orderId, SDKPayV3Proxy::BuyItemCallBack onResult)
        : _orderId(std::move(orderId)), _callBack(std::move(onResult)) {}

    // The Java checkout's answer, on a Java thread.
    void OnNativeSdkFinish(int32_t code, const std::string& errorMessage, const std::string& data) override {
        const std::string orderId = _orderId.value_or("");
        if (code == 2000 && !IsBlank(orderId)) {
            Log("Start fetch wechat order status." + orderId);
            m_javaCode = code;
            m_javaMessage = errorMessage;
            _retryCount = 0;
            Arm(0.001);
            return;
        }
        Log("Android wechat pay h5 buy finish but not need to fetch status while fail or order_id "
            "invalid.code=" +
            std::to_string(code));
        if (_callBack) _callBack(WechatPayH5::ConvertCode(code), errorMessage, std::any(data));
    }

private:
    std::shared_ptr<BuyListener> Self() {
        return std::static_pointer_cast<BuyListener>(JavaProxy::shared_from_this());
    }
    // The one-shot wait, counted on the main loop; the poll goes out from there.
    void Arm(double seconds) {
        auto self = Self();
        ThreadManager::RunInMainThread(
            [self, seconds] { ZELCoroutineMgr::DelayCall(seconds, [self] { self->Poll(); }); });
    }

    void Poll() {
        const auto sent = std::chrono::steady_clock::now();
        auto self = Self();
        WechatPayH5::FetchWechatOrderStatus(_orderId.value_or(""),
                                            [self, sent](bool success, const std::string& message,
                                                         const std::optional<std::string>& statusData) {
                                                self->OnStatus(success, message, statusData, sent);
                                            });
    }

    void OnStatus(bool success, const std::string& message, const std::optional<std::string>& statusData,
                  std::chrono::steady_clock::time_point sent) {
        const std::string orderId = _orderId.value_or("");
        Log(PayReports::Fmt("Finish fetch wechat order status.success={0} message={1} time={2}", success,
                            message, SecondsSince(sent)));
        const std::optional<std::string> state =
            success ? WechatPayH5::TradeStateOf(statusData) : std::optional<std::string>();
        const std::string stateText = state.value_or("");
        if (IsBlank(stateText)) {
            ++_retryCount;
            if (_retryCount < kMaxPolls) {
                Log("Retry fetch wechat order status. tradeState=" + stateText +
                    " _retryCount=" + std::to_string(_retryCount) + " _orderId=" + orderId);
                PayReports::Upload(
                    "zel_buy_result", std::to_string(m_javaCode),
                    PayReports::Fmt("Retry fetch wechat order status._retryCount={0} _orderId={1} msg={2}",
                                    _retryCount, orderId, m_javaMessage),
                    statusData.value_or(""), "");
                Arm(static_cast<double>(_retryCount));
                return;
            }
            Log("Retry timeout while fetch wechat order status." + orderId +
                " _retryCount=" + std::to_string(_retryCount));
            Finish(C::IAS_ERROR_UNKNOWN_ERROR,
                   "Fetch wechat order status retry timeout.count=" + std::to_string(_retryCount));
            return;
        }
        const std::string count = "Succeed.count=" + std::to_string(_retryCount);
        if (stateText == "SUCCESS") {
            Log("[Succeed] fetch wechat order status." + orderId + " tradeState=" + stateText);
            Finish(C::IAS_SUCCESS, count);
        } else if (stateText == "CLOSED") {
            Log("Fetch wechat order closed status." + orderId + " tradeState=" + stateText);
            Finish(C::IAS_ERROR_PAYMENT_IS_CANCEL, count);
        } else {
            Log("Not need retry fetch wechat order status while exist tradeState. tradeState=" + stateText);
            Finish(C::IAS_ERROR_UNKNOWN_ERROR, count);
        }
    }

    void Finish(C code, const std::string& message) {
        if (_callBack) _callBack(code, message, std::any(std::string()));
    }

    std::optional<std::string> _orderId;
    SDKPayV3Proxy::BuyItemCallBack _callBack;
    int32_t _retryCount = 0;
    int32_t m_javaCode = 0;
    std::string m_javaMessage;
};

// The init answer arrives on a Java thread; the facade and the game hear it on the main thread.
class InitListener : public OnAndroidNativeSDKFinish {
public:
    explicit InitListener(SDKPayV3Proxy::InitCallBack callBack) : _callBack(std::move(callBack)) {}
    void OnNativeSdkFinish(int32_t code, const std::string& errorMessage, const std::string& data) override {
        Log("Finish init android wechat pay h5.code=" + std::to_string(code) + " msg=" + errorMessage);
        if (!_callBack) return;
        ThreadManager::RunInMainThread([callBack = _callBack, code, errorMessage, data] {
            callBack(WechatPayH5::ConvertCode(code), errorMessage, std::any(data));
        });
    }

private:
    SDKPayV3Proxy::InitCallBack _callBack;
};

std::string TextOf(const std::any& value) { return AnyText(value).value_or(""); }

}  // namespace

std::shared_ptr<WechatPayH5> WechatPayH5::_inst;

AndroidWechatPayH5::AndroidWechatPayH5() {
    try {
        _androidJavaObject = Engine::JavaObject::NewWithArgs(JavaClassName, {});
    } catch (const std::exception& e) {
        Log(std::string("Fail new android wechat pay h5 object.e=") + e.what());
    }
}

WechatPayH5::WechatPayH5(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

void WechatPayH5::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<WechatPayH5>(Provider::WECHAT_H5);
    Register(_inst);
}

std::shared_ptr<WechatPayH5> WechatPayH5::Instance() { return _inst; }

SDKPayV3ErrorCode WechatPayH5::ConvertCode(int javaCode) {
    switch (javaCode) {
        case 2000:
            return C::IAS_SUCCESS;
        case 2005:
            return C::IAS_ERROR_MISSING_PARAMETER;
        case 2006:
            return C::NOT_INSTALL_DEPEND_APP;
        default:
            return C::IAS_ERROR_UNKNOWN_ERROR;
    }
}

void WechatPayH5::Init(InitCallBack callBack, const std::any& extension) {
    Log("Init android platform WechatPayH5 pay.");
    std::shared_ptr<AndroidWechatPayH5> bridge;
    {
        std::lock_guard lock(m_mutex);
        if (!_androidWechatPayH5) _androidWechatPayH5 = std::make_shared<AndroidWechatPayH5>();
        bridge = _androidWechatPayH5;
    }
    if (!bridge->HasJavaObject()) {
        Log("Fail init android wechat pay h5 while _androidJavaObject is null.");
        if (callBack)
            callBack(C::IAS_ERROR_UNKNOWN_ERROR, " _androidJavaObject is null", std::any(std::string()));
        return;
    }
    const std::optional<std::string> text = AnyText(extension);
    auto listener = std::make_shared<InitListener>(std::move(callBack));
    Engine::JavaValue arg = text ? Engine::JavaValue(*text) : Engine::JavaValue();
    bridge->JavaObject().CallWithArgs("init", {arg, std::shared_ptr<Engine::JavaProxy>(listener)});
}

void WechatPayH5::ProductList(const ProductIds& products, GetProductListCallBack callBack, const std::any&) {
    Log("WechatPayH5 ProductList");
    ObjectList list;
    for (const std::string& id : products.value_or(std::vector<std::string>())) {
        ObjectMap item;
        item.InsertOrAssign("formatted_price", Object(""));
        item.InsertOrAssign("product_id", Object(id));
        item.InsertOrAssign("price_country", Object(""));
        Log("wechatPay h5 product item.string  = " + id);
        list.push_back(Object(std::move(item)));
    }
    if (callBack)
        callBack(C::IAS_SUCCESS, "success!", std::any(Qvn::TMiniJSON::Serialize(Object(std::move(list)))));
}

std::string WechatPayH5::CreatePayload(const BuyItemInfo&, const std::string& jsonParam) {
    Log("WechatPayH5 CreatePayload");
    if (jsonParam.empty()) return "";
    const Object doc = PayReports::ParseJson(jsonParam);
    const std::string text =
        "mch_id=" + PayReports::Member(doc, "mch_id") + "&order_id=" + PayReports::Member(doc, "order_id");
    return Utils::CommonUtil::EncodeBase64(text, "");
}

void WechatPayH5::Buy(const BuyItemInfo& info, const std::string&, BuyItemCallBack callBack,
                      const std::any& extension) {
    Log("WechatPayH5 Buy." + info.ProductID);
    try {
        const std::string extensionText = TextOf(extension);
        ObjectMap buyMap;
        if (!IsBlank(extensionText)) {
            const Object doc = PayReports::ParseJson(extensionText);
            if (const ObjectMap* map = doc.GetMap()) buyMap = *map;
        }
        std::shared_ptr<AndroidWechatPayH5> bridge;
        {
            std::lock_guard lock(m_mutex);
            bridge = _androidWechatPayH5;
        }
        if (!bridge) {
            Log("Fail buy with wechat H5 while androidWechatPayH5 null.");
            if (callBack)
                callBack(C::IAS_ERROR_UNKNOWN_ERROR, "AndroidWechatPayH5 null.", std::any(std::string()));
            return;
        }
        buyMap.InsertOrAssign("Referer", Object(PayConfig::LiveReturnUrl()));
        if (!bridge->HasJavaObject()) {
            Log("Fail buy android wechat pay h5 while _androidJavaObject is null.");
            if (callBack)
                callBack(C::IAS_ERROR_UNKNOWN_ERROR, " _androidJavaObject is null", std::any(std::string()));
            return;
        }
        std::optional<std::string> orderId;
        if (auto it = buyMap.find("order_id"); it != buyMap.end()) orderId = TextForm(it->second);
        const std::string orderJson = Qvn::TMiniJSON::Serialize(Object(buyMap));
        // The result moves to the main thread, then cancels or verifies the order and tells
        // the purchase flow.
        auto onResult = [orderJson, cancelId = orderId.value_or(""), callBack](
                            C code, const std::string& message, const std::any& data) {
            ThreadManager::RunInMainThread([orderJson, cancelId, callBack, code, message, data] {
                if (code != C::IAS_SUCCESS)
                    SDKPayV3::HandleCancelOrder(cancelId, message, nullptr);
                else
                    SDKPayV3::HandleVerifyOrder(orderJson, Provider::WECHAT_H5, nullptr);
                if (callBack) callBack(code, message, data);
            });
        };
        auto listener = std::make_shared<BuyListener>(orderId, std::move(onResult));
        Engine::JavaObject activity = Utils::CommonUtil::AndroidMainActivity();
        bridge->JavaObject().Call("buy", activity, orderJson,
                                  std::shared_ptr<OnAndroidNativeSDKFinish>(listener));
    } catch (const std::exception& e) {
        Log(std::string("Exception buy with wechat H5.e=") + e.what());
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::any(std::string()));
    }
}

std::optional<std::string> WechatPayH5::TradeStateOf(const std::optional<std::string>& statusData) {
    if (!statusData) return std::nullopt;
    auto doc = Qvn::TryDeserialize(*statusData);
    if (!doc) {
        Engine::Log::Error("Exception parse fetch wechat order status.e=not a JSON text");
        return std::nullopt;
    }
    const ObjectMap* map = doc->GetMap();
    if (!map) return std::nullopt;
    auto it = map->find("trade_state");
    return it == map->end() ? std::nullopt : TextForm(it->second);
}

bool WechatPayH5::FetchWechatOrderStatus(const std::string& orderId, SDKPayV3::SDKPayV3CallBack callBack) {
    ObjectMap param;
    param.InsertOrAssign("out_trade_no", Object(orderId));
    SDKCore::ZELCharacterRequest(
        ServerName::Pay, "/wxpay/order", SDKCore::Method::Get, std::move(param),
        [callBack](bool success, const std::string& message, const std::string& content) {
            std::optional<std::string> data;
            if (success || !content.empty()) data = content;
            if (callBack) callBack(success, message, data);
        });
    return true;
}

}  // namespace Zel
