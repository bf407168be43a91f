#pragma once
// The login adapter of builds without a native channel library (platform OtherChannel:
// desktop and iOS). Its settings come from "zelothercfg.xml" in the app's read-only data
// folder, partly overridden by the login configuration table. It signs in by delegating
// to Facebook, Google or the guest account: the preferred type directly, or the type the
// player picks in the login group view; the provider's platform is initialised through
// the login facade and signed in through the dispatcher, and the chosen type with the
// provider's credential is kept on the device (or, for a bind, in memory) for the login
// implementation.
//
// Threads: main thread. Answers of the facade and the providers are handled on the main
// thread (at once when they arrive there).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/login/LoginProxy.hpp"

namespace Engine {
class SceneObject;
}

namespace Zel {

namespace OAuth::UI {
class LoginGroupView;
}

class OtherChannelLogin : public Login::Proxy {
public:
    static constexpr const char* _configFileName = "zelothercfg.xml";
    // The view template among the engine's built-in resources.
    static constexpr const char* ViewTemplate = "ZelLoginView";
    static constexpr const char* PREFS_LAST_KEY_FIRST = "other_channel_last_key_first";
    static constexpr const char* PREFS_LAST_KEY_PLATFORM = "other_channel_last_key_platform";
    static constexpr const char* PREFS_LAST_KEY_USER = "other_channel_login_last_key_user";
    static constexpr const char* PREFS_LAST_KEY_TOKEN = "other_channel_login_last_key_token";
    // A larger configuration file is refused unread.
    static constexpr size_t kMaxConfigBytes = 64 * 1024;

    // Makes and registers the one adapter (once), with its late-bound operations.
    static void BootstrapInit();
    // The built-in templates of the login picker: the view ViewTemplate (close button and
    // list area at the paths LoginGroupView reads) and its item "Prefabs/LoginPlatformItem".
    // A game package may register its own look in their place after start-up.
    static void RegisterViewTemplates();
    static OtherChannelLogin* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;

    // The sign-in type of the kept sign-in as a platform (Unknown when none).
    static Login::Platform GetLastLoginPlatform();
    static Login::Platform GetLastBindPlatform();
    static void SwitchBindCacheToLogin();
    // A configuration value of the file (absent when unset), else the login configuration's.
    static std::optional<std::string> GetCustomParams(const std::string& key);
    // "google", "facebook", "anonymous" (exact); Unknown otherwise.
    static Login::Platform GetPlatformWith(const std::optional<std::string>& type);
    static std::string GetStringWith(Login::Platform platform);

    // The entries (key, inner text) of a configuration document in document order, up to
    // the first fault; the fault's text ("" when the document reads whole). Only a root
    // element "resources" holds entries.
    static std::string ReadConfigEntries(std::string_view document,
                                         std::vector<std::pair<std::string, std::string>>& entries);

    // The adapter as a new process has it (its view destroyed), for tests.
    static void ResetForTests();

    // The view while it exists (nullptr otherwise).
    OAuth::UI::LoginGroupView* View() const;

private:
    OtherChannelLogin();
    std::pair<bool, std::string> CheckZelConfig();
    void ConfigAuthParameterFormCode();
    void InitRedirectUrl();
    void ShowLoginView(bool isBind);
    // The selection form: signs in with the chosen type.
    void Login(const std::string& platform, bool isPreferLogin);
    void RequestBindPlatform();
    void LoginSuccess();
    // Stores one configuration entry.
    void SetEntry(const std::string& key, const std::string& value);

    static inline OtherChannelLogin* _inst = nullptr;

    LoginCallBack _loginCallBack;
    std::weak_ptr<Engine::SceneObject> _loginGroupView;
    std::optional<std::string> _supporPlatform;
    std::optional<std::string> _googleClientId;
    std::optional<std::string> _googleClientSecret;
    std::optional<std::string> _googleRedirectUrl;
    std::optional<std::string> _facebookClientSecret;
    std::optional<std::string> _facebookRedirectUrl;
    std::optional<std::string> _preferPlatform;
    std::optional<std::string> _urlScheme;
    bool _isBind = false;
    std::optional<std::string> _bindPlatform;
    std::optional<std::string> _bindUser;
    std::optional<std::string> _bindToken;
    std::vector<std::string> _bindedAccounts;
    bool _isLogining = false;
    // The sign-in a provider's answer belongs to: a new Login and the closing of the bind
    // view start another, so a late answer of the closed one is dropped.
    uint64_t _attempt = 0;
};

}  // namespace Zel
