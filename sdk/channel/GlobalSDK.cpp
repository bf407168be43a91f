#include "sdk/channel/GlobalSDK.hpp"

#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/RoleDoors.hpp"
#include "sdk/channel/StoreListeners.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Native/AndroidObject.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

using Engine::JavaObject;
using Engine::JavaValue;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "GlobalSDK");
}

JavaObject Activity() { return Utils::CommonUtil::GetAndroidCurrentActivity(); }

// A flag call on the library; a Java failure answers false.
template <class... A>
bool CallFlag(JavaObject& android, const char* method, const A&... args) {
    try {
        return android.Call<bool>(method, args...);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- invoker

NativeInvoker::NativeInvoker() : Engine::JavaProxy(JavaInterface) {
    On("getValue", [](const std::vector<JavaValue>& args) -> JavaValue {
        return RoleDoors::GetConfigValue(NativeDetail::TextArg(args, 0));
    });
    On("verifyPurchaseOrder", [](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string orderJson = NativeDetail::TextArg(args, 0);
        std::shared_ptr<JavaObject> callback;
        if (args.size() > 1) {
            if (auto* ref = std::get_if<Engine::JavaRef>(&args[1]))
                callback = std::make_shared<JavaObject>(*ref);
        }
        Log("NativeInvoker verifyPurchaseOrder start.");
        // The payment service runs on the main thread; the library hears back when it ends.
        Chat::Utils::ZelThreadMgr::RunInMainThread([orderJson, callback] {
            RoleDoors::HandleVerifyOrder(
                orderJson, "googleChannelPay",
                [callback](bool requestSucceed, int errorCode, const std::string& errMsg,
                           const std::string& data) {
                    Log(Engine::Format("NativeInvoker verifyPurchaseOrder finish.{0} {1} {2}", requestSucceed,
                                       errorCode, errMsg));
                    if (callback) {
                        sdkzel::Runtime::Native::AndroidObject::CallSafe(callback.get(), "onSdkFinish",
                                                                         errorCode, errMsg, data);
                    }
                },
                {});
        });
        return true;
    });
    On("uploadCallback", [](const std::vector<JavaValue>& args) -> JavaValue {
        UploadLogUtil::Instance().UploadCallback(
            NativeDetail::TextArg(args, 0), NativeDetail::IntArg(args, 1), NativeDetail::TextArg(args, 2),
            NativeDetail::TextArg(args, 3), NativeDetail::TextArg(args, 4));
        return true;
    });
}

// ---------------------------------------------------------------- GlobalSDK

GlobalSDK& GlobalSDK::Instance() {
    static GlobalSDK* instance = new GlobalSDK();
    return *instance;
}

JavaObject* GlobalSDK::GetAndroidChannelObject() {
    std::lock_guard lock(m_mutex);
    if (!m_android.IsNull()) return &m_android;
    Log("Create android global sdk instance.");
    try {
        Engine::JavaClass cls(JavaClassName);
        m_android = cls.CallStatic<JavaObject>("getInstance");
        Log(Engine::Format("Finish android global sdk instance.{0}", !m_android.IsNull()));
    } catch (const std::exception& e) {
        Log(std::string("Exception create android global sdk instance.e=") + e.what());
        return nullptr;
    }
    return m_android.IsNull() ? nullptr : &m_android;
}

void GlobalSDK::ResetForTests() {
    std::lock_guard lock(m_mutex);
    m_android.Dispose();
}

bool GlobalSDK::Initial(OnZelSDKFinish<std::string> callback, const std::optional<std::string>& args,
                        bool force) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) {
        if (callback) callback(false, Codes::CODE_ARGS_INVALID, "AndroidJavaObject null.", std::string());
        return false;
    }
    try {
        return android->Call<bool>("init", Activity(), args.value_or(""), force,
                                   std::make_shared<AndroidNativeSDKCallback>(callback),
                                   std::make_shared<NativeInvoker>());
    } catch (const std::exception& e) {
        // The library never got the listener: the caller hears the failure here.
        if (callback) callback(false, Codes::CODE_ARGS_INVALID, e.what(), std::string());
        return false;
    }
}

std::string GlobalSDK::GetGlobalPayProvider() {
    std::string configProvider;
    try {
        configProvider = GetCustomParams("PayProvider").value_or("");
    } catch (const std::exception& e) {
        Log(std::string("Fail read global sdk pay provider from config.e=") + e.what());
    }
    if (!IsBlank(configProvider)) {
        Log("Get global sdk pay provider from config.configProvider=" + configProvider);
        return configProvider;
    }
    JavaObject* android = GetAndroidChannelObject();
    if (!android) {
        Log("Fail get global sdk pay provider while androidJavaObject null.configProvider=" + configProvider);
        return "";
    }
    Log("Select global sdk pay provider.configProvider=" + configProvider);
    try {
        return android->Call<std::optional<std::string>>("getPayProvider", Activity()).value_or("");
    } catch (const std::exception& e) {
        Log(std::string("Fail get global sdk pay provider.e=") + e.what());
        return "";
    }
}

std::optional<std::string> GlobalSDK::GetCustomParams(const std::optional<std::string>& key) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) return std::nullopt;
    return android->Call<std::optional<std::string>>("getCustomParams", Activity(), key.value_or(""));
}

std::optional<std::string> GlobalSDK::GetXmlConfigString() {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) return std::nullopt;
    try {
        return android->Call<std::optional<std::string>>("getXmlConfigString", Activity()).value_or("");
    } catch (const std::exception&) {
        return "";
    }
}

bool GlobalSDK::SetUiLanguage(const std::optional<std::string>& language) {
    if (!language || IsBlank(*language)) {
        Engine::Prefs::DeleteKey(LABEL_ANDROID_GLOBAL_LANGUAGE);
        Log("Clean android global ui language.");
    } else {
        Engine::Prefs::SetString(LABEL_ANDROID_GLOBAL_LANGUAGE, *language);
        Log("Set android global ui language.");
    }
    Engine::Prefs::Save();
    return true;
}

std::string GlobalSDK::GetLatestUiLanguage(const std::string& def) {
    return Engine::Prefs::HasKey(LABEL_ANDROID_GLOBAL_LANGUAGE)
               ? Engine::Prefs::GetString(LABEL_ANDROID_GLOBAL_LANGUAGE)
               : def;
}

bool GlobalSDK::Toast(const std::optional<std::string>& key, const std::optional<std::string>& errorMsg) {
    Log("To toast android channel message.key=" + key.value_or(""));
    JavaObject* android = GetAndroidChannelObject();
    if (!android) return false;
    return CallFlag(*android, "toast", Activity(), key.value_or(""), errorMsg.value_or(""));
}

bool GlobalSDK::SelectLoginPlatform(const std::optional<std::string>& selectOptionJson,
                                    OnZelSDKFinish<std::string> callback) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) return false;
    return CallFlag(*android, "selectLoginPlatform", Activity(), selectOptionJson.value_or(""),
                    std::make_shared<AndroidNativeSDKCallback>(std::move(callback)));
}

bool GlobalSDK::DismissSelectLoginPlatforms() {
    Log("To dismiss android channel login select platforms.");
    JavaObject* android = GetAndroidChannelObject();
    if (!android) return false;
    return CallFlag(*android, "dismissLoginPlatforms", Activity());
}

void GlobalSDK::NotifyGetCodeResult(bool isSuccess, int32_t errorCode,
                                    const std::optional<std::string>& message) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) {
        Log("Fail NotifyGetCodeResult while androidJavaObject null.");
        return;
    }
    Log("To call native callGetCodeListener.");
    try {
        android->Call<JavaValue>("callGetCodeListener", isSuccess, errorCode, message.value_or(""));
    } catch (const std::exception&) {
    }
}

bool GlobalSDK::LaunchBillingFlow(const std::optional<std::string>& productId,
                                  const std::optional<std::string>& obfuscatedAccountId,
                                  const std::optional<std::string>& obfuscatedProfileId,
                                  OnZelSDKFinish<std::optional<ProductDetail>> callback,
                                  const JavaObject* androidActivity) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) {
        Log("Fail launch billing flow while android javaObject NULL.");
        if (callback) callback(false, Codes::CODE_ARGS_INVALID, "Error invalid.", std::nullopt);
        return false;
    }
    try {
        auto listener = std::make_shared<OnNativeProductPurchaseResponseListener>(std::move(callback));
        if (androidActivity && !androidActivity->IsNull()) {
            return android->Call<bool>("zelLaunchBillingFlow", productId.value_or(""),
                                       obfuscatedAccountId.value_or(""), obfuscatedProfileId.value_or(""),
                                       listener, *androidActivity);
        }
        return android->Call<bool>("zelLaunchBillingFlow", productId.value_or(""),
                                   obfuscatedAccountId.value_or(""), obfuscatedProfileId.value_or(""),
                                   listener, Activity());
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay Exception LaunchBillingFlow ex:") + e.what());
        return false;
    }
}

bool GlobalSDK::QueryProductDetailsAsync(const std::vector<std::string>* inAppProducts,
                                         const std::vector<std::string>* subsProducts,
                                         ProductListCallBack callBack) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) {
        Log("Fail query product details async while android javaObject NULL.");
        if (callBack)
            callBack(SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, "Android javaObject NULL.", std::nullopt);
        return false;
    }
    const std::vector<std::string> none;
    try {
        return android->Call<bool>("zelQueryProductDetailsAsync", inAppProducts ? *inAppProducts : none,
                                   subsProducts ? *subsProducts : none,
                                   std::make_shared<OnNativeProductDetailsResponseListener>(callBack));
    } catch (const std::exception& e) {
        if (callBack) callBack(SDKPayV3ErrorCode::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::nullopt);
        return false;
    }
}

bool GlobalSDK::ConsumePurchaseProduct(const std::optional<std::string>& consumingProductJson,
                                       OnZelFinish<std::string> callback) {
    JavaObject* android = GetAndroidChannelObject();
    if (!android) {
        Log("Fail consume purchase product while android javaObject NULL.");
        if (callback) callback(false, Codes::CODE_ARGS_INVALID, "Android javaObject NULL.", std::string());
        return false;
    }
    try {
        return android->Call<bool>("consumePurchaseProduct", consumingProductJson.value_or(""),
                                   std::make_shared<OnAndroidNativeSDKFinish>(std::move(callback)));
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay Exception ConsumePurchaseProduct google pay ex:") + e.what());
        return false;
    }
}

// ---------------------------------------------------------------- pay routing

std::shared_ptr<SDKPayV3Proxy> GlobalSDK::Route(std::string& provider) {
    provider = GetGlobalPayProvider();
    return SDKPayV3Proxy::Find(provider);
}

bool GlobalSDK::GlobalPayInit(SDKPayV3Proxy::InitCallBack callBack, const std::any& extension) {
    std::string provider;
    auto channel = Route(provider);
    if (!channel) {
        Log("Fail init global pay while provider invalid or not exist." + provider);
        if (callBack)
            callBack(SDKPayV3ErrorCode::PAY_CP_CHANNEL_NOT_EXIST, "Global provider empty or not exist.",
                     std::string());
        return false;
    }
    Log("To init global pay provider." + provider);
    channel->Init(std::move(callBack), extension);
    return true;
}

bool GlobalSDK::GetGlobalProductList(const SDKPayV3Proxy::ProductIds& products,
                                     SDKPayV3Proxy::GetProductListCallBack callBack,
                                     const std::any& extension) {
    std::string provider;
    auto channel = Route(provider);
    if (!channel) {
        Log("Fail get global pay product list while provider invalid or not exist." + provider);
        if (callBack)
            callBack(SDKPayV3ErrorCode::PAY_CP_CHANNEL_NOT_EXIST, "Global provider invalid or not exist.",
                     std::string());
        return false;
    }
    Log(Engine::Format("To get global pay product list.{0} {1} callBack={2}", provider,
                       products ? static_cast<int64_t>(products->size()) : int64_t{-1},
                       static_cast<bool>(callBack)));
    channel->ProductList(products, std::move(callBack), extension);
    return true;
}

bool GlobalSDK::GlobalBuy(const BuyItemInfo& info, const std::string& orderID,
                          SDKPayV3Proxy::BuyItemCallBack callBack, const std::any& extension) {
    std::string provider;
    auto channel = Route(provider);
    if (!channel) {
        Log("Fail buy global pay while provider invalid or not exist." + provider);
        if (callBack)
            callBack(SDKPayV3ErrorCode::PAY_CP_CHANNEL_NOT_EXIST, "Global provider invalid or not exist.",
                     std::string());
        return false;
    }
    Log("To buy global pay product." + provider + " " + orderID + " " + info.ProductID);
    channel->Buy(info, orderID, std::move(callBack), extension);
    return true;
}

bool GlobalSDK::GlobalConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                                     const std::any& extensions) {
    std::string provider;
    auto channel = Route(provider);
    if (!channel) {
        Log("Fail consume global pay while provider invalid or not exist." + provider);
        return false;
    }
    const std::string* text = std::any_cast<std::string>(&extensions);
    // On the global path the extensions are the verification record (token, signature, receipt).
    Log(Engine::Format("To consume global pay product.{0} {1} {2}", provider, zelOrderID,
                       text ? PayReports::Masked(*text) : std::string()));
    channel->ConsumeProduct(productID, zelOrderID, extensions);
    return true;
}

bool GlobalSDK::GlobalVerifySuccess(const std::string& productID, const std::string& zelOrderID,
                                    const std::any& extensions) {
    std::string provider;
    auto channel = Route(provider);
    if (!channel) {
        Log("Fail verify success global pay while provider invalid or not exist." + provider);
        return false;
    }
    Log("To verify success global pay product." + provider + " productID=" + productID +
        " zelOrderID=" + zelOrderID);
    channel->VerifySuccess(productID, zelOrderID, extensions);
    return true;
}

std::string GlobalSDK::GlobalCreatePayload(const BuyItemInfo& info, const std::string& jsonParam) {
    std::string provider;
    auto channel = Route(provider);
    if (!channel) {
        Log("Fail create playload global pay while provider invalid or not exist." + provider);
        return "";
    }
    Log("To create payload global pay product." + provider + " info=" + info.ProductID +
        " jsonParam=" + PayReports::Masked(jsonParam));
    return channel->CreatePayload(info, jsonParam);
}

}  // namespace Zel
