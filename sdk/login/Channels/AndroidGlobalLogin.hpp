#pragma once
// The login adapter of the maker's global Android channel (platform AndroidGlobal). It
// signs in by delegating: the channel library's native picker says which provider the
// player wants, the provider's platform is initialised through the login facade and
// signed in through the dispatcher, and the provider's credential is kept on the device
// (or, for a bind, in memory) for the login implementation, which asks afterwards which
// provider was used. Without the picker: a direct re-sign-in for the Google, Play Games
// and FunTap providers, the channel's preferred platform until the first picker sign-in,
// and a login type that the game client cached under its own keys.
//
// Threads: the game calls on the main thread. The library's answers arrive on its own
// threads and are handed to the main thread (ZelThreadMgr) before anything else is done;
// the provider adapters' answers are handled where they arrive. Answers to the caller are
// queued to the main thread where the flow says so.

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Results/DictObject.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel {

class AndroidGlobalLogin : public Login::Proxy {
public:
    // Channel keys (custom parameters of the channel library).
    static constexpr const char* SUPPORT_PLATFORM = "support_platform";
    static constexpr const char* PREFER_PLATFORM = "prefer_platform";
    static constexpr const char* GOOGLE_CLIENT_ID = "google_client_id";
    static constexpr const char* GOOGLE_PLAY_GAMES_CLIENT_ID = "google_play_games_client_id";
    static constexpr const char* HMS_APP_ID = "hms_app_id";
    static constexpr const char* FUNTAP_APP_KEY = "funtap_app_key";
    static constexpr const char* LINE_CHANNEL_ID = "line_channel_id";
    static constexpr const char* TWITTER_CLIENT_ID = "twitter_client_id";
    static constexpr const char* TWITTER_CLIENT_SECRET = "twitter_client_secret";
    static constexpr const char* TWITTER_REDIRECT_URL = "twitter_redirect_url";
    static constexpr const char* VK_APP_ID = "vk_app_id";
    static constexpr const char* LOGIN_PERMISSIONS = "login_permissions";
    // Preference keys.
    static constexpr const char* LABEL_ANDROID_GLOBAL_LANGUAGE = "ZelAndroidGlobalLanguage";
    static constexpr const char* IS_NOT_FIRST_LOGIN = "isNotFirstLogin";
    static constexpr const char* PREFS_LAST_KEY_PLATFORM = "android_channel_last_key_platform";
    static constexpr const char* PREFS_LAST_KEY_USER = "android_channel_login_last_key_user";
    static constexpr const char* PREFS_LAST_KEY_TOKEN = "android_channel_login_last_key_token";
    static constexpr const char* K5_CACHE_LAST_LOGIN_TYPE = "CacheLastLoginType";
    static constexpr const char* R8V5_CACHE_LAST_CHARACTER = "CacheAccount";
    static constexpr const char* TOAST_LOGIN_FAILED = "LoginFailed";
    // Picker answer codes.
    static constexpr int32_t PICKER_CHOSEN = 2000;
    static constexpr int32_t PICKER_CLOSED = 2003;

    // What the picker is shown with: members in the order they were set; an absent value is
    // not stored.
    class SelectOption : public DictObject<std::string, Object> {
    public:
        SelectOption& SetSwitchAccount(bool switchAccount);
        SelectOption& SetBind(bool bind);
        bool IsBind() const;
        SelectOption& SetBindPlatforms(const std::optional<std::vector<std::string>>& platforms);
        // Absent unless the member is a list of texts.
        std::optional<std::vector<std::string>> GetBindPlatforms() const;
        SelectOption& SetGameId(const std::optional<std::string>& gameId);
        SelectOption& SetLanguage(const std::optional<std::string>& language);
        std::optional<std::string> GetLanguage(const std::optional<std::string>& def) const;
        std::string ToJson() const;
    };

    // The game client's cached account list ("CacheAccount").
    struct CharacterData {
        std::string username;
        int32_t level = 0;
        int32_t AvatarCfgID = 0;
        int32_t headFrameID = 0;
        std::string headurl;
        std::string logintype;
        std::string password;
        int64_t power = 0;
        int32_t serverid = 0;
        std::string servername;
        int64_t playerid = 0;
        int64_t lastlogintime = 0;
        bool useCustomUrl = false;
    };
    struct AccountSaveData {
        std::vector<CharacterData> Account_List;
    };
    // Nothing for text that is no JSON object with an "Account_List" array of objects.
    static std::optional<AccountSaveData> ReadAccountSaveData(const std::string& text);

    // Makes and registers the one adapter (once), with its late-bound operations.
    static void BootstrapInit();
    static AndroidGlobalLogin* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;

    // The provider of the kept sign-in; Unknown when none is kept.
    Login::Platform GetLastLoginPlatform() const;
    // The provider of the last bind (Default before any).
    Login::Platform GetLastBindPlatform() const;
    // Makes the last bind result the kept sign-in (nothing without a complete one).
    void SwitchBindCacheToLogin();
    // The Back key: closes the picker of a bind.
    void OnBackPress(const EventArgs& args);

    // ---- the picker flow ----
    void LoginWithSelectPlatform(LoginCallBack cb, const std::string& pers);
    bool SelectPlatformAndLogin(std::shared_ptr<SelectOption> selectOption, LoginCallBack cb);
    bool HandlePlatformSelected(const std::string& platformType, std::shared_ptr<SelectOption> selectOption,
                                LoginCallBack cb, bool isPreferLogin);
    bool HandlePlatformSelected(const std::string& platformType, std::shared_ptr<SelectOption> selectOption,
                                LoginCallBack cb, const std::optional<std::string>& emailAddress,
                                const std::optional<std::string>& emailCode, bool isPreferLogin);
    void InitAndLoginSelectedPlatform(std::shared_ptr<SDKAuthInitparameter> initParameter, LoginCallBack cb,
                                      std::shared_ptr<SelectOption> selectOption, bool isPreferLogin);
    // A login type cached by the game client; Unknown for any other text.
    static Login::Platform ParseK5Platform(const std::optional<std::string>& type);
    // The first cached account's login type, or empty text.
    std::string ParseR8V5CacheLoginType();

private:
    AndroidGlobalLogin();
    using PickerHandler =
        std::function<void(bool success, int code, const std::string& msg, const std::string& data)>;
    bool HandleSelection(const std::string& platformType, std::shared_ptr<SelectOption> selectOption,
                         LoginCallBack cb, bool emailForm, const std::optional<std::string>& emailAddress,
                         const std::optional<std::string>& emailCode, bool isPreferLogin);
    void DirectLogin(Login::Platform last, LoginCallBack cb, bool force, const std::string& pers);
    // The picker's answer, on the main thread.
    void OnPickerAnswer(bool success, int code, const std::string& msg, const std::string& data,
                        std::shared_ptr<SelectOption> option, const LoginCallBack& cb, bool emailActions);
    void RequestEmailCode(const std::optional<std::string>& emailAddress,
                          std::shared_ptr<SelectOption> option);
    bool ShowPicker(const std::string& optionJson, PickerHandler handler);
    // Hands a picker answer to the main thread.
    static PickerHandler OnMainThread(PickerHandler handler);

    static inline AndroidGlobalLogin* _inst = nullptr;

    mutable std::mutex m_bindMutex;
    Login::Platform _latestBindPlatform = Login::Platform::Default;
    std::optional<std::string> _latestBindUserId;
    std::optional<std::string> _latestBindToken;
    std::atomic<bool> mIsBind{false};
    std::atomic<bool> _isLogining{false};
};

}  // namespace Zel
