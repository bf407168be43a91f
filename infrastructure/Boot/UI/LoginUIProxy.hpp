#pragma once
// The process-wide table that drives the boot loading screen: the boot reports progress,
// step marks and the network-error mark through it, and the loading screen binds itself
// to it. Every entry is a Delegate: the "field" entries are assigned (or added to), the
// three event entries are subscribed to. An empty entry is skipped by every forwarding
// operation. Main thread only.

#include <functional>
#include <string>

#include "infrastructure/Boot/UI/Delegate.hpp"
#include "infrastructure/Boot/UI/LoginProgress.hpp"

namespace Qvn::UI {

class LoginUIProxy {
public:
    using Callback = std::function<void()>;

    LoginUIProxy() = delete;

    // Fields; empty at start.
    static Delegate<void(LoginProgress progress)> SyncLoginProgress;
    static Delegate<void(bool show)> ToggleNetworkErrorMark;
    // Default: calls onConfirm at once (the agreement counts as accepted), then logs.
    static Delegate<void(Callback onConfirm)> ShowUserProtocol;
    // Events; no subscriber at start.
    static Delegate<void(float progress, std::string label, std::string backgroundName)> OnShowProgress;
    static Delegate<void(bool destroy, float delayHideTime)> OnHideProgress;
    static Delegate<bool()> IsHideProgress;
    // Field; the default throws NotImplementedException.
    static Delegate<void(bool toggle)> ToggleCustomServiceEntry;

    static void SetLoginProcess(LoginProgress progress);
    // Nothing happens during a reconnection.
    static void SetLoginProgress(LoginProgress progress, bool isReconnecting);
    // Makes sure the loading screen's background exists, whoever subscribed.
    static void ShowBackground();
    static void ShowProgress(float progress, const std::string& label, const std::string& backgroundName);
    static void HideProgress(bool destroy, float delayHideTime);
    // True without a subscriber to IsHideProgress, else the (last) subscriber's answer.
    static bool IsProgressNone();

    // Every entry back to its start-up state (for tests).
    static void ResetToDefaultsForTests();
};

}  // namespace Qvn::UI
