#pragma once
// The process-wide table of prompts. The boot and the downloaded gameplay call through it;
// the boot message box and the gameplay assign the real prompts. Every entry holds a
// callable from the start: the defaults log a line asking for a real presentation (and call
// the caller's callback, so nobody waits for ever) or throw NotImplementedException.
// Callers do not check entries for emptiness: assign a callable, never an empty value.
// Main thread only.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/Routine.hpp"
#include "engine/Task.hpp"
#include "sdk/core/Types/AntiAddictionInfo.hpp"
#include "sdk/login/SDKAuth.hpp"

namespace Qvn::UI {

// An entry whose presentation this build does not have.
class NotImplementedException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class CommonMsgUIProxy {
public:
    using Callback = std::function<void()>;
    using BoolCallback = std::function<void(bool)>;
    using PhoneLoginCallback = std::function<void(std::string, std::string, bool)>;
    using CertificateCallback = std::function<void(Zel::AuthV3CallbackCode, Zel::AntiAddictionInfo)>;

    CommonMsgUIProxy() = delete;

    static std::function<void(Callback onClick, std::string error)> ShowInternalErrorMessage;
    static std::function<void(Callback onClick)> ShowNetworkError;
    static std::function<void(std::string info)> ShowFloatTips;
    static std::function<void()> ShowForceUpdateMessage;
    // assetSize in bytes.
    static std::function<Engine::Task<void>(std::int64_t assetSize)> ShowResUpdateMessage;
    static std::function<Engine::Task<void>()> ShowAnonymousWarning;
    // size in bytes; the routine is driven by the caller.
    static std::function<Engine::Routine(std::int64_t size)> ShowUpdateMessage;
    static std::function<void(Callback onClick, std::string message)> ShowCommonRetryMessage;
    static std::function<void(BoolCallback onClick)> ShowAccountAlreadyBondMessage;
    // endTime in milliseconds since 1970 (UTC).
    static std::function<Engine::Task<void>(std::int64_t endTime, bool allClosed)> ShowServerMaintenanceTip;
    static std::function<Engine::Task<void>(Callback onClick, std::string desc)> ShowOtherDeviceLoginTip;
    static std::function<Engine::Task<void>(Callback onclick)> OnNeedConfirmToRecconect;
    static std::function<void()> OnNetReconnected;
    static std::function<void()> ShowLoadingMask;
    static std::function<void()> HideLoadingMask;
    static std::function<void(PhoneLoginCallback callback)> ShowPhoneLogin;
    static std::function<void()> HidePhoneLogin;
    static std::function<void(CertificateCallback callback)> Certificate;
    static std::function<void(std::string message, Callback callback)> ShowCertificationMessage;
    static std::function<void(Callback callback)> ShowCertificatedRemindMessage;
    static std::function<void(Callback callback)> ShowPhoneNotBindingRemindMessage;
    static std::function<void(Callback callback)> ShowFixAssetConfirm;

    // The defaults of ShowResUpdateMessage and ShowUpdateMessage.
    static Engine::Task<void> DefaultResUpdateMessage(std::int64_t assetSize);
    static Engine::Routine DefaultUpdateMessageFunc(std::int64_t size);

    // Puts every entry back to its default (the start-up state; for tests).
    static void ResetToDefaults();
};

}  // namespace Qvn::UI
