#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"

#include <utility>

#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn::UI {

namespace {

// Lets a caller pass no callback: invoking an empty std::function would throw
// std::bad_function_call.
void Call(const CommonMsgUIProxy::Callback& callback) {
    if (callback) callback();
}

// Clicks on the player's behalf before returning, so a caller must be ready for its callback to
// run inside the Show call itself.
void InternalErrorMessage(CommonMsgUIProxy::Callback onClick, std::string error) {
    Engine::Log::Error("关键步骤发生错误:" + error + ", 请项目完善界面表现，方便客服定位问题");
    Call(onClick);
}

void NetworkError(CommonMsgUIProxy::Callback onClick) {
    Engine::Log::Error("关键步骤发生错误:, 请项目完善界面表现，方便客服定位问题");
    Call(onClick);
}

void FloatTips(std::string info) { Engine::Log::Error("显示浮窗信息 " + info + ", 请项目组完善界面表现"); }

void ForceUpdateMessage() { Engine::Log::Error("强制更新！！请项目完善本游戏强制更新的界面表现"); }

// The asynchronous defaults wait one frame before they act, so whoever awaits them is suspended at
// least once, as with a real dialog.
Engine::Task<void> AnonymousWarning() {
    co_await Engine::NextFrame();
    Engine::Log::Error("显示游客账号警告，请项目完善界面表现");
}

// The text is accepted to fit the hook's signature but is not logged.
void CommonRetryMessage(CommonMsgUIProxy::Callback onClick, std::string) {
    Engine::Log::Error("通用‘客服帮助’&‘重试’提示，请项目完善界面表现");
    Call(onClick);
}

void AccountAlreadyBondMessage(CommonMsgUIProxy::BoolCallback onClick) {
    Engine::Log::Error("本账号已经绑定了其他角色，请项目完善界面表现");
    // Without a dialog the answer is always false, the declining one.
    if (onClick) onClick(false);
}

Engine::Task<void> ServerMaintenanceTip(std::int64_t, bool) {
    co_await Engine::NextFrame();
    Engine::Log::Error("服务器维护中，请项目完善界面表现");
}

Engine::Task<void> OtherDeviceLoginTip(CommonMsgUIProxy::Callback onClick, std::string) {
    co_await Engine::NextFrame();
    // The callback runs before the log line, so if it throws, the message is not logged and the
    // exception travels through the task.
    Call(onClick);
    Engine::Log::Error("账号在其他设备已登录，请项目完善界面表现");
}

Engine::Task<void> NeedConfirmToReconnect(CommonMsgUIProxy::Callback onclick) {
    co_await Engine::NextFrame();
    Call(onclick);
    Engine::Log::Error("网络失去链接，请项目完善本提示的界面表现");
}

void NetReconnected() {
    Engine::Log::Error("网络重新链接上，请项目控制好界面表现，比如关闭失去链接提示界面");
}

void LoadingMaskShown() { Engine::Log::Error("网络失去链接，开始转圈圈，请项目完善本界面表现的具体细节"); }

void LoadingMaskHidden() {
    Engine::Log::Error("关闭网络失去链接的转圈圈蒙板，请项目完善本界面表现的具体细节");
}

void PhoneLogin(CommonMsgUIProxy::PhoneLoginCallback callback) {
    // The caller first gets empty strings and false, then the exception: its callback has already
    // run by the time the throw arrives.
    if (callback) callback("", "", false);
    throw NotImplementedException("Phone login not implemented");
}

void PhoneLoginHidden() { throw NotImplementedException("Hide phone login not implemented"); }

// This default and the throwing ones below never invoke their callback, so a flow that needs an
// answer has to install its own handler first.
void CertificateEntry(CommonMsgUIProxy::CertificateCallback) {
    throw NotImplementedException("Certificate not implemented");
}

void CertificationMessage(std::string, CommonMsgUIProxy::Callback) {
    throw NotImplementedException("Certificate message not implemented");
}

void CertificatedRemindMessage(CommonMsgUIProxy::Callback) {
    throw NotImplementedException("Certificated remind message not implemented");
}

void PhoneNotBindingRemindMessage(CommonMsgUIProxy::Callback) {
    throw NotImplementedException("Phone not binding remind message not implemented");
}

// GameBoot::ShowFixAssetConfirmPrompt ends up here, and throws, until a real dialog is installed.
void FixAssetConfirm(CommonMsgUIProxy::Callback) {
    throw NotImplementedException("Show fix asset confirm not implemented");
}

std::string ResUpdateLine(std::int64_t size) {
    return Engine::Format("需要玩家同意更新资源:{0}, 请项目完善界面表现", size);
}

}  // namespace

// Filled by ResetToDefaults below, in this file's start-up, before any caller can run.
std::function<void(CommonMsgUIProxy::Callback, std::string)> CommonMsgUIProxy::ShowInternalErrorMessage;
std::function<void(CommonMsgUIProxy::Callback)> CommonMsgUIProxy::ShowNetworkError;
std::function<void(std::string)> CommonMsgUIProxy::ShowFloatTips;
std::function<void()> CommonMsgUIProxy::ShowForceUpdateMessage;
std::function<Engine::Task<void>(std::int64_t)> CommonMsgUIProxy::ShowResUpdateMessage;
std::function<Engine::Task<void>()> CommonMsgUIProxy::ShowAnonymousWarning;
std::function<Engine::Routine(std::int64_t)> CommonMsgUIProxy::ShowUpdateMessage;
std::function<void(CommonMsgUIProxy::Callback, std::string)> CommonMsgUIProxy::ShowCommonRetryMessage;
std::function<void(CommonMsgUIProxy::BoolCallback)> CommonMsgUIProxy::ShowAccountAlreadyBondMessage;
std::function<Engine::Task<void>(std::int64_t, bool)> CommonMsgUIProxy::ShowServerMaintenanceTip;
std::function<Engine::Task<void>(CommonMsgUIProxy::Callback, std::string)>
    CommonMsgUIProxy::ShowOtherDeviceLoginTip;
std::function<Engine::Task<void>(CommonMsgUIProxy::Callback)> CommonMsgUIProxy::OnNeedConfirmToRecconect;
std::function<void()> CommonMsgUIProxy::OnNetReconnected;
std::function<void()> CommonMsgUIProxy::ShowLoadingMask;
std::function<void()> CommonMsgUIProxy::HideLoadingMask;
std::function<void(CommonMsgUIProxy::PhoneLoginCallback)> CommonMsgUIProxy::ShowPhoneLogin;
std::function<void()> CommonMsgUIProxy::HidePhoneLogin;
std::function<void(CommonMsgUIProxy::CertificateCallback)> CommonMsgUIProxy::Certificate;
std::function<void(std::string, CommonMsgUIProxy::Callback)> CommonMsgUIProxy::ShowCertificationMessage;
std::function<void(CommonMsgUIProxy::Callback)> CommonMsgUIProxy::ShowCertificatedRemindMessage;
std::function<void(CommonMsgUIProxy::Callback)> CommonMsgUIProxy::ShowPhoneNotBindingRemindMessage;
std::function<void(CommonMsgUIProxy::Callback)> CommonMsgUIProxy::ShowFixAssetConfirm;

// Takes no refusal: it logs the size and completes one frame later, which the awaiting code sees
// as the player having agreed.
Engine::Task<void> CommonMsgUIProxy::DefaultResUpdateMessage(std::int64_t assetSize) {
    Engine::Log::Error(ResUpdateLine(assetSize));
    co_await Engine::NextFrame();
}

Engine::Routine CommonMsgUIProxy::DefaultUpdateMessageFunc(std::int64_t size) {
    Engine::Log::Error(ResUpdateLine(size));
    // Makes the function a coroutine, as the Routine return type needs; it finishes without
    // yielding a single step.
    co_return;
}

// Overwrites every hook, including handlers a game has installed. A newly added hook needs a line
// here, or it stays empty and calling it throws std::bad_function_call.
void CommonMsgUIProxy::ResetToDefaults() {
    ShowInternalErrorMessage = InternalErrorMessage;
    ShowNetworkError = NetworkError;
    ShowFloatTips = FloatTips;
    ShowForceUpdateMessage = ForceUpdateMessage;
    ShowResUpdateMessage = DefaultResUpdateMessage;
    ShowAnonymousWarning = AnonymousWarning;
    ShowUpdateMessage = DefaultUpdateMessageFunc;
    ShowCommonRetryMessage = CommonRetryMessage;
    ShowAccountAlreadyBondMessage = AccountAlreadyBondMessage;
    ShowServerMaintenanceTip = ServerMaintenanceTip;
    ShowOtherDeviceLoginTip = OtherDeviceLoginTip;
    OnNeedConfirmToRecconect = NeedConfirmToReconnect;
    OnNetReconnected = NetReconnected;
    ShowLoadingMask = LoadingMaskShown;
    HideLoadingMask = LoadingMaskHidden;
    ShowPhoneLogin = PhoneLogin;
    HidePhoneLogin = PhoneLoginHidden;
    Certificate = CertificateEntry;
    ShowCertificationMessage = CertificationMessage;
    ShowCertificatedRemindMessage = CertificatedRemindMessage;
    ShowPhoneNotBindingRemindMessage = PhoneNotBindingRemindMessage;
    ShowFixAssetConfirm = FixAssetConfirm;
}

namespace {
// Exists for its side effect: the comma expression runs the reset, then yields true. It must stay
// below the hook definitions, since variables in one file are initialised in order and a later
// constructor could wipe a hook that was already filled.
[[maybe_unused]] const bool s_DefaultsInstalled = (CommonMsgUIProxy::ResetToDefaults(), true);
}  // namespace

}  // namespace Qvn::UI
