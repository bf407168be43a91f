#include "sdk/channel/InternalSDK.hpp"

#include <optional>

#include "engine/Text/Format.hpp"
#include "sdk/channel/RoleDoors.hpp"
#include "sdk/core/Native/AndroidObject.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Types/AntiAddictionInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

using Engine::JavaObject;
using Engine::JavaValue;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "InternalSDK");
}

// The singleton, asked anew; null without the SDK. Throws on a failing bridge.
JavaObject Instance() {
    Engine::JavaClass cls(InternalSDK::JavaClassName);
    return cls.CallStatic<JavaObject>("getInstance");
}

// One call on the singleton with the given arguments; failures are dropped.
template <class... A>
void CallDropped(const char* method, const A&... args) {
    try {
        JavaObject instance = Instance();
        if (instance.IsNull()) return;
        instance.Call<JavaValue>(method, args...);
    } catch (const std::exception&) {
    }
}

// The four dialogs: the singleton through an object of the class, then the call with
// (activity, extra..., listener). Answers the Java result, or nothing when the dialog
// could not be shown (the callback has heard why).
std::optional<JavaValue> ShowDialog(const char* method, const OnZelFinish<std::any>& callBack,
                                    std::vector<JavaValue> extra = {}) {
    try {
        sdkzel::Runtime::Native::AndroidObject holder(InternalSDK::JavaClassName);
        JavaObject instance = holder.CallStatic<JavaObject>("getInstance");
        if (instance.IsNull()) {
            if (callBack) callBack(false, Codes::CODE_FAIL, "Android java object null.", {});
            return std::nullopt;
        }
        JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        std::vector<JavaValue> args{Engine::JavaDetail::ToJava(activity)};
        for (auto& value : extra) args.push_back(std::move(value));
        args.push_back(Engine::JavaDetail::ToJava(std::make_shared<ZelAlertDialogListener>(callBack)));
        return instance.CallWithArgs(method, std::move(args));
    } catch (const std::exception& e) {
        if (callBack)
            callBack(false, Codes::CODE_EXCEPTION, std::string("Exception show .exception=") + e.what(), {});
        return std::nullopt;
    }
}

}  // namespace

RealNameListener::RealNameListener(AuthV3CallBack callBack)
    : Engine::JavaProxy("com.kvo.listener.IRealNameListener"), _callBack(std::move(callBack)) {
    On("onSwitchAccount", [this](const std::vector<JavaValue>&) -> JavaValue {
        Log("AndroidLogin...RealNameListener...onSwitchAccount");
        if (_callBack) _callBack(AuthV3CallbackCode::AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE, "", std::string());
        return std::monostate{};
    });
    On("onData", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string realName = NativeDetail::TextArg(args, 0);
        const std::string idCard = NativeDetail::TextArg(args, 1);
        // The name and the identity-card number stay out of the log.
        Log("AndroidLogin...RealNameListener...onData ");
        auto self = std::static_pointer_cast<RealNameListener>(shared_from_this());
        RoleDoors::MakeCertification(
            realName, idCard,
            [self](AuthV3CallbackCode code, const std::string& message, const std::any& data) {
                self->OnCertification(code, message, data);
            });
        return std::monostate{};
    });
}

void RealNameListener::OnCertification(AuthV3CallbackCode code, const std::string& message,
                                       const std::any& data) {
    const AntiAddictionInfo* info = std::any_cast<AntiAddictionInfo>(&data);
    Log(Engine::Format("makeCertification...{0}, {1}, {2}", AuthV3CallbackCodeName(code), message,
                       info ? std::string("AntiAddictionInfo") : std::string()));
    if (code == AuthV3CallbackCode::AUTH_SUCCESS && info) {
        Log(Engine::Format("makeCertification...status: {0}", CertifiedStatusName(info->Status)));
        if (info->Status == CertifiedStatus::Certified) {
            if (_callBack) _callBack(AuthV3CallbackCode::AUTH_SUCCESS, message, data);
            NotifyRealNameResult(true, "");
            return;
        }
    }
    // The dialog stays and may ask again.
    NotifyRealNameResult(false, message);
}

void RealNameListener::NotifyRealNameResult(bool success, const std::string& msg) {
    JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    CallDropped("notifyRealNameResult", activity, success, msg);
}

ZelAlertDialogListener::ZelAlertDialogListener(OnZelFinish<std::any> callBack)
    : Engine::JavaProxy("com.kvo.listener.IAlertDialogListener"), mCallBack(std::move(callBack)) {
    On("onAlertDialogInvoked", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const int32_t code = NativeDetail::IntArg(args, 0);
        const std::string msg = NativeDetail::TextArg(args, 1);
        const std::string data = NativeDetail::TextArg(args, 2);
        if (mCallBack) mCallBack(true, code, msg, std::any(data));
        return std::monostate{};
    });
}

void InternalSDK::ShowMinorsPayTips() {
    JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    CallDropped("showMinorsPayTips", activity);
}
void InternalSDK::NotifyGetPhoneCodeResult(bool success, const std::string& msg) {
    CallDropped("notifyGetPhoneCodeResult", success, msg);
}
void InternalSDK::NotifyAccountBindRelation(const std::vector<std::string>& accountBindAry) {
    CallDropped("notifyAccountBindRelation", accountBindAry);
}
void InternalSDK::NotifyPhoneCodeLoginSuccess(const std::string& data) {
    CallDropped("notifyPhoneCodeLoginSuccess", data);
}
void InternalSDK::NotifyPhoneCodeLoginFailed() { CallDropped("notifyPhoneCodeLoginFailed"); }

void InternalSDK::RealName(AuthV3CallBack authCallBack) {
    JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    CallDropped("realName", activity, std::make_shared<RealNameListener>(std::move(authCallBack)));
}

void InternalSDK::ShowToast(const std::string& msg) {
    JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    CallDropped("showToast", activity, msg);
}

std::string InternalSDK::GetInternalCacheLoginType() {
    try {
        JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        Engine::JavaClass sp("com.kvo.util.SPUtil");
        return sp.CallStatic<std::optional<std::string>>("getLastAccountInfo", activity).value_or("");
    } catch (const std::exception& e) {
        Log(std::string("GetInternalCacheLoginType get error,e is ") + e.what());
        return "";
    }
}

void InternalSDK::ShowAntiAddictionNotPlayAllowTime(OnZelFinish<std::any> callBack) {
    ShowDialog("showAntiAddictionNotPlayAllowTimeDialog", callBack);
}

bool InternalSDK::showAntiAddictionDurationDialog(int64_t duration, OnZelFinish<std::any> callBack) {
    auto shown = ShowDialog("showAntiAddictionDurationDialog", callBack, {duration});
    const bool* flag = shown ? std::get_if<bool>(&*shown) : nullptr;
    return flag && *flag;
}

void InternalSDK::ShowAntiAddictionCountDown(int64_t duration, OnZelFinish<std::any> callBack) {
    ShowDialog("showAntiAddictionCountDownDialog", callBack, {duration});
}

void InternalSDK::ShowAntiAddictionTimeUp(OnZelFinish<std::any> callBack) {
    ShowDialog("showAntiAddictionTimeUpDialog", callBack);
}

}  // namespace Zel
