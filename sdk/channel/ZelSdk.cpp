#include "sdk/channel/ZelSdk.hpp"

#include <array>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/JsonFields.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

using Engine::JavaObject;
using Engine::JavaValue;
using Engine::JavaDetail::ToJava;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "ZelSdk");
}

// The singleton and the activity, kept for the process once found (main thread).
struct Kept {
    std::mutex mutex;
    JavaObject instance;
    JavaObject activity;
};
Kept& TheKept() {
    static Kept* kept = new Kept();
    return *kept;
}

JavaObject& Activity() {
    Kept& kept = TheKept();
    if (kept.activity.IsNull()) kept.activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    return kept.activity;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The channel name, or nothing without an instance or on a failure.
std::optional<std::string> Ccn() {
    JavaObject* instance = ZelSdk::GetInstance();
    if (!instance) return std::nullopt;
    try {
        return instance->Call<std::optional<std::string>>("getCcn");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An extra-info text of the instance read as a JSON object; nothing when blank or no object.
std::optional<nlohmann::json> ExtraInfo(const char* method) {
    JavaObject* instance = ZelSdk::GetInstance();
    if (!instance) return std::nullopt;
    std::optional<std::string> text;
    try {
        text = instance->Call<std::optional<std::string>>(method);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!text || IsBlank(*text)) return std::nullopt;
    nlohmann::json doc = Qvn::ParseOutsideJson(*text, Qvn::kOutsideJsonDepth);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

std::string MemberText(const nlohmann::json& doc, const char* key) {
    return Engine::JsonFields::TextForm(doc, key);
}

void SetListener(const char* method, std::shared_ptr<Engine::JavaProxy> listener) {
    JavaObject* instance = ZelSdk::GetInstance();
    if (!instance) return;
    try {
        instance->Call<JavaValue>(method, listener);
    } catch (const std::exception&) {
    }
}

}  // namespace

// ---------------------------------------------------------------- listeners

ZelInitListener::ZelInitListener() : Engine::JavaProxy("com.kvozel.listener.IInitListener") {
    On("onSuccess", [](const std::vector<JavaValue>&) -> JavaValue {
        Log("Android channel sdk init success.");
        return std::monostate{};
    });
    On("onFailed", [](const std::vector<JavaValue>& args) -> JavaValue {
        Log("Android channel sdk init fail.msg=" + NativeDetail::TextArg(args, 0));
        return std::monostate{};
    });
}

ZelExitGameListener::ZelExitGameListener(V3SDKManager::ManagerCallback callback)
    : Engine::JavaProxy("com.kvozel.listener.IExitListener"), _callback(std::move(callback)) {
    On("onSuccess", [this](const std::vector<JavaValue>&) -> JavaValue {
        Log("Android channel sdk exit success.");
        if (_callback) _callback(true, "exit game success", std::string());
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string msg = NativeDetail::TextArg(args, 0);
        Log("Android channel sdk exit fail.msg=" + msg);
        if (_callback) _callback(false, "exit game fail, msg=" + msg, std::string());
        return std::monostate{};
    });
}

ZelStopListener::ZelStopListener(const char* javaInterface, const char* method, const char* logLine,
                                 Login::ResultCode code, Login::ExitCallBack exitCallBack)
    : Engine::JavaProxy(javaInterface), _exitCallBack(std::move(exitCallBack)) {
    On(method, [this, logLine, code](const std::vector<JavaValue>&) -> JavaValue {
        Log(logLine);
        if (_exitCallBack) _exitCallBack(code, "");
        return std::monostate{};
    });
}

AntiAddictionListener::AntiAddictionListener(Login::ExitCallBack exitCallBack)
    : ZelStopListener("com.kvozel.listener.IAntiAddictionListener", "onAntiAddiction",
                      "Android channel sdk onAntiAddiction.", Login::ResultCode::AntiAddiction,
                      std::move(exitCallBack)) {}
MustUpdateListener::MustUpdateListener(Login::ExitCallBack exitCallBack)
    : ZelStopListener("com.kvozel.listener.IMustUpdateListener", "onMustUpdate",
                      "Android channel sdk onMustUpdate.", Login::ResultCode::MustUpdate,
                      std::move(exitCallBack)) {}
RejectPrivacyListener::RejectPrivacyListener(Login::ExitCallBack exitCallBack)
    : ZelStopListener("com.kvozel.listener.IRejectPrivacyListener", "onRejectPrivacy",
                      "Android channel sdk onRejectPrivacy.", Login::ResultCode::RejectPrivacyProtocol,
                      std::move(exitCallBack)) {}

OnLogoutRequestedListener::OnLogoutRequestedListener(Login::LogoutRequestedCallback callback)
    : Engine::JavaProxy("com.kvozel.listener.IOnLogoutRequestedListener"),
      _onLogoutRequestedCallBack(std::move(callback)) {
    On("onLogoutRequested", [this](const std::vector<JavaValue>&) -> JavaValue {
        Log("Android channel sdk notify logout.");
        if (auto callBack = _onLogoutRequestedCallBack) {
            Chat::Utils::ZelThreadMgr::RunInMainThread([callBack] { callBack(); });
        }
        return std::monostate{};
    });
}

// ---------------------------------------------------------------- ZelSdk

std::string ZelSdk::ActionName(Action action) {
    static constexpr std::array<const char*, 19> names = {"Init",
                                                          "LoginInit",
                                                          "Login",
                                                          "LoginRefreshToken",
                                                          "Logout",
                                                          "Pay",
                                                          "IsChannelHasExitDialog",
                                                          "Exit",
                                                          "InitLogin",
                                                          "PayInit",
                                                          "PayBuyItem",
                                                          "PayConsume",
                                                          "PayProductList",
                                                          "PayVerifySuccess",
                                                          "QueryPurchase",
                                                          "SetLoginExtraInfo",
                                                          "SetPayExtraInfo",
                                                          "setPayListener",
                                                          "setLoginListener"};
    const auto index = static_cast<size_t>(action);
    return index < names.size() ? names[index] : std::to_string(static_cast<int>(action));
}

JavaObject* ZelSdk::GetInstance() {
    Kept& kept = TheKept();
    if (!kept.instance.IsNull()) return &kept.instance;
    try {
        Engine::JavaClass cls(JavaClassName);
        kept.instance = cls.CallStatic<JavaObject>("getInstance");
    } catch (const std::exception& e) {
        Log(Engine::Format("GetAndroidZelInstance e:{0}", e.what()));
        return nullptr;
    }
    return kept.instance.IsNull() ? nullptr : &kept.instance;
}

std::string ZelSdk::GetChannelClassName() { return Ccn().value_or(""); }

bool ZelSdk::IsDomesticChannel() {
    const std::string name = GetChannelClassName();
    return !IsBlank(name) && Lower(name) != CHANNEL_GLOBAL;
}

std::optional<std::string> ZelSdk::GetCustomParams(const std::optional<std::string>& key) {
    JavaObject* instance = GetInstance();
    if (!instance) return std::nullopt;
    try {
        return instance->Call<std::optional<std::string>>("getCustomParams", key.value_or(""));
    } catch (const std::exception& e) {
        Log(std::string("ZelSdk GetCustomParams Exception:") + e.what());
        return std::nullopt;
    }
}

void ZelSdk::Init() {
    try {
        Call(Action::Init, std::make_shared<ZelInitListener>());
    } catch (const std::exception&) {
    }
}

void ZelSdk::Call(Action action, const std::shared_ptr<Engine::JavaProxy>& listener) {
    JavaObject* instance = GetInstance();
    if (!instance) return;
    instance->Call<JavaValue>(ActionName(action), Activity(), listener);
}

void ZelSdk::CallWithOutActivity(Action action, const std::shared_ptr<Engine::JavaProxy>& listener) {
    JavaObject* instance = GetInstance();
    if (!instance) return;
    instance->Call<JavaValue>(ActionName(action), listener);
}

void ZelSdk::Call(Action action, const JavaObject& javaObject,
                  const std::shared_ptr<Engine::JavaProxy>& listener) {
    JavaObject* instance = GetInstance();
    if (!instance) return;
    instance->Call<JavaValue>(ActionName(action), Activity(), javaObject, listener);
}

void ZelSdk::Call(Action action, const std::string& data) {
    JavaObject* instance = GetInstance();
    if (!instance) return;
    instance->Call<JavaValue>(ActionName(action), Activity(), data);
}

bool ZelSdk::HasChannelExitDialog() {
    JavaObject* instance = GetInstance();
    if (!instance) return false;
    try {
        return instance->Call<bool>(ActionName(Action::IsChannelHasExitDialog));
    } catch (const std::exception&) {
        return false;
    }
}

void ZelSdk::ExitGame(V3SDKManager::ManagerCallback callback) {
    try {
        Call(Action::Exit, std::make_shared<ZelExitGameListener>(callback));
    } catch (const std::exception& e) {
        // The dialog never opened, so its listener will not answer: the host hears it here.
        Log(std::string("Android channel sdk exit fail.msg=") + e.what());
        if (callback) callback(false, std::string("exit game fail, msg=") + e.what(), std::string());
    }
}

void ZelSdk::SubmitRoleInfo(int32_t type, const std::string& roleId, const std::string& roleName,
                            int64_t roleLevel, int64_t roleCreateTime, const std::string& zoneId,
                            const std::string& zoneName) {
    JavaObject* instance = GetInstance();
    if (!instance) return;
    try {
        JavaObject role = JavaObject::New("com.kvozel.bean.RoleInfo");
        role.Call<JavaValue>("setRoleId", roleId);
        role.Call<JavaValue>("setRoleName", roleName);
        role.Call<JavaValue>("setRoleLevel", std::to_string(roleLevel));
        role.Call<JavaValue>("setRoleCreateTime", std::to_string(roleCreateTime));
        role.Call<JavaValue>("setServerId", zoneId);
        role.Call<JavaValue>("setServerName", zoneName);
        instance->Call<JavaValue>("submitRoleInfo", Activity(), role, type);
    } catch (const std::exception&) {
    }
}

void ZelSdk::SetUserInfoUid(const std::string& uid) {
    JavaObject* instance = GetInstance();
    if (!instance) return;
    try {
        JavaObject user = instance->Call<JavaObject>("getUserInfo");
        user.Call<JavaValue>("setUid", uid);
    } catch (const std::exception&) {
    }
}

void ZelSdk::SetAntiAddictionListener(Login::ExitCallBack exitCallBack) {
    SetListener("setAntiAddictionListener", std::make_shared<AntiAddictionListener>(std::move(exitCallBack)));
}
void ZelSdk::SetMustUpdateListener(Login::ExitCallBack exitCallBack) {
    SetListener("setMustUpdateListener", std::make_shared<MustUpdateListener>(std::move(exitCallBack)));
}
void ZelSdk::SetRejectPrivacyListener(Login::ExitCallBack exitCallBack) {
    SetListener("setRejectPrivacyListener", std::make_shared<RejectPrivacyListener>(std::move(exitCallBack)));
}
void ZelSdk::SetOnLogoutRequestedCallback(Login::LogoutRequestedCallback callback) {
    SetListener("setOnLogoutRequestedListener",
                std::make_shared<OnLogoutRequestedListener>(std::move(callback)));
}

Login::Platform ZelSdk::GetPlatformFromCcn(Login::Platform def) {
    const std::optional<std::string> name = Ccn();
    if (!name || IsBlank(*name)) {
        Log("Fail parser ccn value 2 platform which channelName invalid." + name.value_or(""));
        return def;
    }
    if (*name == "huawei") return Login::Platform::HuaweiHms;
    if (*name == "mi") return Login::Platform::XiaoMi;
    if (*name == "oppo") return Login::Platform::Oppo;
    if (*name == "jiuyou") return Login::Platform::NineGame;
    if (*name == "flexion") return Login::Platform::GooglePlusV3;
    if (*name == "internal") {
        auto extra = ExtraInfo("getLoginExtraInfo");
        if (!extra) return Login::Platform::Unknown;
        // A login type that names no platform cannot be mapped either.
        return Login::PlatformFromName(MemberText(*extra, "login_type")).value_or(Login::Platform::Unknown);
    }
    Log("Fail parser ccn value 2 platform which not defined." + *name);
    return def;
}

std::string ZelSdk::GetProviderFromCcn() {
    if (!IsDomesticChannel()) return GlobalSDK::Instance().GetGlobalPayProvider();
    const std::string name = GetChannelClassName();
    if (name == "huawei") return "huaweihms";
    if (name == "mi") return "xiaomi";
    if (name == "oppo") return "oppo";
    if (name == "jiuyou") return "ninegame";
    if (name == "flexion") return "flexion";
    if (name == "internal") {
        auto extra = ExtraInfo("getPayExtraInfo");
        if (!extra) return "internal";
        return MemberText(*extra, "pay_type");
    }
    Log("Fail parser ccn value 2 provider which not defined." + name);
    return "";
}

void ZelSdk::ResetForTests() {
    Kept& kept = TheKept();
    kept.instance.Dispose();
    kept.activity.Dispose();
}

}  // namespace Zel
