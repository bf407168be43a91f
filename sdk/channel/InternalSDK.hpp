#pragma once
// The bridge to the maker's domestic SDK ("com.kvo.InternalSDK", asked for its singleton
// on every call) and its "com.kvo.util.SPUtil": real-name certification, the anti-addiction
// dialogs, payment tips for minors, phone-code notices, toasts, the last cached account.
// Main thread; listeners answer on Java threads. No operation throws to its caller.

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Types/AuthV3CallbackCode.hpp"

namespace Zel {

class RealNameListener : public Engine::JavaProxy {
public:
    explicit RealNameListener(AuthV3CallBack callBack);
    // Tells the domestic SDK the certification's outcome (failures dropped).
    static void NotifyRealNameResult(bool success, const std::string& msg);

private:
    void OnCertification(AuthV3CallbackCode code, const std::string& message, const std::any& data);
    AuthV3CallBack _callBack;
};

class ZelAlertDialogListener : public Engine::JavaProxy {
public:
    explicit ZelAlertDialogListener(OnZelFinish<std::any> callBack);

private:
    OnZelFinish<std::any> mCallBack;
};

class InternalSDK {
public:
    static constexpr const char* JavaClassName = "com.kvo.InternalSDK";

    static void ShowMinorsPayTips();
    static void NotifyGetPhoneCodeResult(bool success, const std::string& msg);
    static void NotifyAccountBindRelation(const std::vector<std::string>& accountBindAry);
    static void NotifyPhoneCodeLoginSuccess(const std::string& data);
    static void NotifyPhoneCodeLoginFailed();
    static void RealName(AuthV3CallBack authCallBack);
    static void ShowToast(const std::string& msg);
    static std::string GetInternalCacheLoginType();

    // The dialogs answer (false, 2001, ...) without the SDK and (false, 2009, ...) when the
    // call fails; the player's choice arrives later as (true, code, msg, data).
    static void ShowAntiAddictionNotPlayAllowTime(OnZelFinish<std::any> callBack);
    static bool showAntiAddictionDurationDialog(int64_t duration, OnZelFinish<std::any> callBack);
    static void ShowAntiAddictionCountDown(int64_t duration, OnZelFinish<std::any> callBack);
    static void ShowAntiAddictionTimeUp(OnZelFinish<std::any> callBack);
};

}  // namespace Zel
