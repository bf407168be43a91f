#pragma once
// What the boot UI needs of the app shell: the login and reconnection state, restart, the
// store page and the account log-out. The app shell fills these when it starts; until then
// the player counts as not logged in and not reconnecting, and the actions log a warning
// and do nothing. Main thread only.

#include <functional>

namespace Qvn::UI {

class BootUIShell {
public:
    BootUIShell() = delete;

    static std::function<bool()> IsLogin;
    static std::function<bool()> Reconnecting;
    static std::function<void()> Restart;
    static std::function<void()> OpenMarket;
    static std::function<void(bool restart)> LogoutAccount;
    // Opens the customer-service FAQ page for a player who paid payTotal in all.
    static std::function<void(float payTotal)> ShowFaqs;

    static bool PlayerIsLogin() { return IsLogin && IsLogin(); }
    static bool GameIsReconnecting() { return Reconnecting && Reconnecting(); }
    static void RestartGame();
    static void OpenStorePage();
    static void LogoutPlayer(bool restart);
    static void OpenFaqs(float payTotal);

    // Back to the start-up state (tests).
    static void Reset();
};

}  // namespace Qvn::UI
