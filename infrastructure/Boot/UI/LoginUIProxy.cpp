/*
 * Stores the entries of the login screen table with their start-up values and forwards the boot's
 * calls to whatever is bound to them. Each forwarding method copies its Delegate and then tests
 * and calls that copy, so a change to the entry in between cannot turn a passed test into a call
 * on an empty list. Entries without a forwarding method are called directly, and there an empty
 * one throws std::bad_function_call.
 */
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"

#include "engine/Log.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"

namespace Qvn::UI {

namespace {

void DefaultUserProtocol(LoginUIProxy::Callback onConfirm) {
    if (onConfirm) onConfirm();
    Engine::Log::Error("请项目完善相关的用户协议界面表现");
}

void DefaultCustomServiceEntry(bool) { throw NotImplementedException("Custom service not implemented"); }

}  // namespace

Delegate<void(LoginProgress)> LoginUIProxy::SyncLoginProgress;
Delegate<void(bool)> LoginUIProxy::ToggleNetworkErrorMark;
Delegate<void(LoginUIProxy::Callback)> LoginUIProxy::ShowUserProtocol{DefaultUserProtocol};
Delegate<void(float, std::string, std::string)> LoginUIProxy::OnShowProgress;
Delegate<void(bool, float)> LoginUIProxy::OnHideProgress;
Delegate<bool()> LoginUIProxy::IsHideProgress;
Delegate<void(bool)> LoginUIProxy::ToggleCustomServiceEntry{DefaultCustomServiceEntry};

void LoginUIProxy::SetLoginProcess(LoginProgress progress) {
    const auto sync = SyncLoginProgress;
    if (sync) sync(progress);
}

void LoginUIProxy::SetLoginProgress(LoginProgress progress, bool isReconnecting) {
    if (!isReconnecting) SetLoginProcess(progress);
}

void LoginUIProxy::ShowProgress(float progress, const std::string& label, const std::string& backgroundName) {
    const auto show = OnShowProgress;
    if (show) show(progress, label, backgroundName);
}

void LoginUIProxy::HideProgress(bool destroy, float delayHideTime) {
    const auto hide = OnHideProgress;
    if (hide) hide(destroy, delayHideTime);
}

bool LoginUIProxy::IsProgressNone() {
    const auto ask = IsHideProgress;
    // With no subscriber the answer is true, as no loading screen can be showing progress.
    return ask ? ask() : true;
}

void LoginUIProxy::ResetToDefaultsForTests() {
    SyncLoginProgress.Clear();
    ToggleNetworkErrorMark.Clear();
    // Assignment replaces the whole list, so callables added by a test are dropped too.
    ShowUserProtocol = DefaultUserProtocol;
    OnShowProgress.Clear();
    OnHideProgress.Clear();
    IsHideProgress.Clear();
    ToggleCustomServiceEntry = DefaultCustomServiceEntry;
}

}  // namespace Qvn::UI
