#pragma once
// The app shell: brings the framework's managers up in a fixed order, pumps them once per
// frame, forwards the engine's pause, resume and quit to its subscribers, and is the socket
// the downloaded gameplay plugs into (Register, SetPlayerInfoProvider). The boot component is
// its only engine-driven caller. Main thread only; the events may be subscribed to from any
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Runtime/Collection/Singleton.hpp"
#include "engine/Event.hpp"
#include "engine/Task.hpp"
#include "infrastructure/App/AppInfoProvider.hpp"
#include "infrastructure/App/IGameApp.hpp"
#include "infrastructure/App/IPlayerInfoProvider.hpp"
#include "sdk/core/Types/LoginTypes.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"

namespace Qvn {

class GameApp : public Utility::Singleton<GameApp> {
public:
    // The player facts handed to SDK wrappers until the gameplay sets its own: the
    // application's facts, no player.
    class DefaultSDKInfoProvider : public ISDKInfoProvider {
    public:
        bool Debug() const override { return m_App.Debug(); }
        std::string ChannelIdentifier() const override { return m_App.ChannelIdentifier(); }
        std::string BundleID() const override { return m_App.BundleID(); }
        std::string NameAddress() const override { return m_App.NameAddress(); }
        Zel::Names::Env Env() const override { return m_App.Env(); }
        std::string ClientKey() const override { return m_App.ClientKey(); }
        std::string GameID() const override { return m_App.GameID(); }
        std::string UDID() const override { return m_App.UDID(); }
        std::string GameVersion() const override { return m_App.GameVersion(); }
        bool DomesticEdition() const override { return m_App.DomesticEdition(); }
        bool UserPrivacyAuthorized() const override { return m_App.UserPrivacyAuthorized(); }
        bool X86() const override { return m_App.X86(); }
        bool ChromeOS() const override { return m_App.ChromeOS(); }

        int64_t PlayerID() const override { return 0; }
        float PayTotal() const override { return 0; }
        int32_t ServerID() const override { return 0; }
        std::string PlayerName() const override { return ""; }
        bool IsInnerCharge() const override { return false; }
        std::shared_ptr<Zel::PayConfig> PayConfig() const override { return nullptr; }

    private:
        AppInfoProvider m_App;
    };

    // Handlers of ResourcesReadyEvent return the task PrepareResources waits for.
    class ResourcesReadyList {
    public:
        using Handler = std::function<Engine::Task<void>()>;
        Engine::EventHandle Add(Handler handler);
        bool Remove(Engine::EventHandle handle) { return m_Event.Remove(handle); }
        bool Empty() const { return m_Event.Empty(); }
        void Clear() { m_Event.Clear(); }
        // Calls every handler in subscription order; the task of the last, none without one.
        std::optional<Engine::Task<void>> Invoke() const;

    private:
        Engine::Event<std::optional<Engine::Task<void>>*> m_Event;
    };

    // Store pages that OpenMarket opens; "{0}" stands for the application identifier and
    // "{1}" for the game id. None is built in (each default ""): an empty link opens nothing.
    struct StoreLinks {
        std::string appStoreDomestic;  // App Store page of the domestic edition
        std::string appStoreGlobal;    // App Store page of the global edition
        std::string domesticDownload;  // the maker's download page of the domestic package
        std::string toutiao;           // the "toutiao" channel's landing page
        std::string huawei;            // the app's page in each store
        std::string taptap;
        std::string hykb;
        std::string oneStore;
        std::string webSearch;  // a web search for the application identifier
    };

    static constexpr float MessageFlowControlThreshold = 1.0f;

    GameApp();

    // True between the end of Init and DeInit; the per-frame pumps run only then.
    static bool Initialized();
    // Local milliseconds of the last game-server connect result (0 before any).
    static int64_t LastConnectedTime();

    static Engine::Event<>& ApplicationPauseEvent();
    // The time spent in the background, in milliseconds.
    static Engine::Event<int64_t>& ApplicationResumeEvent();
    static Engine::Event<>& ApplicationPostResumeEvent();
    static Engine::Event<>& ApplicationQuitEvent();
    static Engine::Event<>& OnRestart();
    static ResourcesReadyList& ResourcesReadyEvent();
    static Engine::Event<>& DeInitEvent();

    // Brings the framework up; an exception of a manager leaves it (Initialized stays false).
    void Init();
    // Initialized = false, the thread and rendering managers shut down, DeInitEvent raised.
    // The registered gameplay is not told.
    void DeInit();
    void Update();
    void LateUpdate();

    void OnApplicationPause();
    void OnApplicationResume(int64_t duration);
    void OnApplicationPostResume();
    void OnApplicationQuit();

    // De-initialises an earlier app, initialises this one and keeps it.
    GameApp& Register(std::shared_ptr<IGameApp> app);
    void SetPlayerInfoProvider(std::shared_ptr<IPlayerInfoProvider> provider);
    // Throws std::runtime_error "Game state resolver is null" without a registered app.
    void ResolveGameState(GameState::GSBase* current);
    bool Reconnecting() const;
    bool IsLogin() const;
    void Restart();
    void LogoutAccount(bool restart);
    // Waits for the resource update (its fault ends this task), brings up the windows and
    // the audio, then awaits the ResourcesReadyEvent handlers.
    Engine::Task<void> PrepareResources(Engine::Task<void> hotResourcesTask);
    // Handler for the game-service SDK's exit callback.
    void OnSDKExit(Zel::Login::ResultCode code, const std::string& msg);

    static void ApplyGameQuality();
    static void OpenMarket();
    // The address OpenMarket opens on this device; "" when none is set.
    static std::string MarketUrl();
    static void SetStoreLinks(StoreLinks links);
    static const StoreLinks& GetStoreLinks();

    std::shared_ptr<IPlayerInfoProvider> PlayerInfo() const { return m_PlayerInfo; }
    std::shared_ptr<IGameApp> App() const { return m_App; }

    // The player facts for SDK wrappers; the gameplay may replace them.
    std::shared_ptr<ISDKInfoProvider> SDKInfoProvider;

    // A fresh process for tests: flags, time, events, store links and the instance.
    static void ResetForTests();

private:
    static void OnConnecting(const std::string& address, int port);
    static void OnConnected(int error);
    static void OnGatewayDisconnected(int error);

    std::shared_ptr<IPlayerInfoProvider> m_PlayerInfo;
    std::shared_ptr<IGameApp> m_App;
};

}  // namespace Qvn
