/*
 * Holds the hooks through which the boot UI reaches the app shell and forwards each action to its
 * hook, or logs a warning when the hook is empty. The hooks are static and shared by all callers,
 * and Reset empties them again.
 */
#include "infrastructure/Boot/UI/BootUIShell.hpp"

#include <string_view>

#include "engine/Log.hpp"

namespace Qvn::UI {

std::function<bool()> BootUIShell::IsLogin;
std::function<bool()> BootUIShell::Reconnecting;
std::function<void()> BootUIShell::Restart;
std::function<void()> BootUIShell::OpenMarket;
std::function<void(bool)> BootUIShell::LogoutAccount;
std::function<void(float)> BootUIShell::ShowFaqs;

namespace {
// The text completes a sentence, as in "[BootUI] No app shell to restart the game.", so pass a
// verb phrase without a full stop.
void Missing(std::string_view what) {
    Engine::Log::Warning(std::string("[BootUI] No app shell to ") + std::string(what) + ".");
}
}  // namespace

void BootUIShell::RestartGame() {
    if (Restart)
        Restart();
    else
        Missing("restart the game");
}

void BootUIShell::OpenStorePage() {
    if (OpenMarket)
        OpenMarket();
    else
        Missing("open the store page");
}

void BootUIShell::LogoutPlayer(bool restart) {
    if (LogoutAccount)
        LogoutAccount(restart);
    else
        Missing("log the account out");
}

void BootUIShell::OpenFaqs(float payTotal) {
    if (ShowFaqs)
        ShowFaqs(payTotal);
    else
        Missing("open the customer service");
}

void BootUIShell::Reset() {
    IsLogin = nullptr;
    Reconnecting = nullptr;
    Restart = nullptr;
    OpenMarket = nullptr;
    LogoutAccount = nullptr;
    ShowFaqs = nullptr;
}

}  // namespace Qvn::UI
