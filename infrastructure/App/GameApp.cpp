/*
 * Starts the framework's managers in order, drives them each frame and passes engine notifications
 * on to events and to the registered gameplay. Init must finish before Update and LateUpdate do
 * anything; DeInit closes that gate again. Flags, connection handles and store links live in one
 * static ShellState, and the events other than pause in a ShellEvents that is never freed, so
 * static methods reach them without an instance. The gameplay app and the player facts belong to
 * the instance and may be null. The rest picks store addresses by platform and channel and traces
 * game-server connections.
 */
#include "infrastructure/App/GameApp.hpp"

#include <stdexcept>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "core/Runtime/Config/CfgRecycle.hpp"
#include "core/Runtime/Device/AndroidDialog.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/OnDemandRendingMgr.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/UIMsgBox.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "devtools/DevelopTools/DevelopTools.hpp"
#include "engine/Application.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/ContentRegistrations.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/PlatformInfo.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/Scene/GameSceneMgr.hpp"
#include "network/Helper/Socket.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/FoundationDeviceReadings.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Native/ForegroundChangeTool.hpp"
#include "sdk/login/Channels/AndroidGlobalLogin.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"
#include "sdk/login/Channels/FBLoginProxy.hpp"
#include "sdk/login/Channels/FunTapLogin.hpp"
#include "sdk/login/Channels/GooglePlayGamesLogin.hpp"
#include "sdk/login/Channels/HmsLoginProxy.hpp"
#include "sdk/login/Channels/LineLoginProxy.hpp"
#include "sdk/login/Channels/MailboxLoginProxy.hpp"
#include "sdk/login/Channels/OtherChannelLogin.hpp"
#include "sdk/login/Channels/PhoneLoginProxy.hpp"
#include "sdk/login/Channels/SDKAuthGoogle.hpp"
#include "sdk/login/Channels/TwitterLogin.hpp"
#include "sdk/login/Channels/VKLogin.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/manager/SdkAssembly.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"
#include "sdk/pay/Stores/AndroidPay.hpp"
#include "sdk/pay/Stores/CatappultPay.hpp"
#include "sdk/pay/Stores/FlexionPay.hpp"
#include "sdk/pay/Stores/GoogleChannelPay.hpp"
#include "sdk/pay/Stores/HmsPay.hpp"
#include "sdk/pay/Stores/PaypalPay.hpp"
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"
#include "sdk/pay/Stores/WechatPayH5.hpp"
#include "sdk/services/push/PushProxy.hpp"
#include "sdkhost/Ads/MaxAds.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/FileServer.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace Qvn {

namespace {

// Compared with Engine::SystemInfo::Platform() in OnSDKExit and MarketUrl; a device matching
// neither takes the general branch there.
constexpr int kIPhone = 8;
constexpr int kAndroid = 11;

struct ShellState {
    bool initialized = false;
    // Written by OnConnected and subtracted in OnGatewayDisconnected to get the length of a
    // connection.
    int64_t lastConnectedTime = 0;
    // 0 stands for no subscription. Init needs the old handles to replace its handlers, and
    // ResetForTests needs them to remove the handlers.
    Engine::EventHandle connecting = 0, connected = 0, disconnected = 0;
    GameApp::StoreLinks links;
};

ShellState& S() {
    static ShellState state;
    return state;
}

// The events live for the process: handlers of the gameplay survive DeInit.
struct ShellEvents {
    Engine::Event<int64_t> resume;
    Engine::Event<> postResume;
    Engine::Event<> quit;
    Engine::Event<> restart;
    GameApp::ResourcesReadyList resourcesReady;
    Engine::Event<> deInit;
};

ShellEvents& E() {
    // Allocated and never deleted, so the events can still be used while other static objects are
    // being destroyed at exit.
    static ShellEvents* events = new ShellEvents();
    return *events;
}

void TraceApplicationLog(const std::string& eventName, const std::string& parameter) {
    // Without a statistics module the trace is dropped silently, so callers need no check of their
    // own.
    if (auto* statistics = StatisticsModule::Statistics())
        statistics->TraceApplicationLog(eventName, parameter);
}

// The SDK layer keeps the provider it is started with for the process.
AppInfoProvider& ProcessAppInfo() {
    // Never deleted: SDKHandler::Init receives its address, which therefore stays valid after
    // DeInit and during exit.
    static AppInfoProvider* provider = new AppInfoProvider();
    return *provider;
}

std::string FillLink(const std::string& link) {
    // An empty link stays empty so that OpenMarket can tell that none is set. Otherwise
    // "page/{0}?g={1}" with identifier "a.b" and game id "7" becomes "page/a.b?g=7".
    if (link.empty()) return link;
    return Engine::Format(link, Engine::Application::Identifier(), AppInfos::GameID());
}

std::string FlexionMarketUrl(const std::string& appId) {
    // A link in the package manifest wins over the channel table and is returned as written,
    // without placeholder filling. A missing entry and an empty one are treated alike.
    auto storeIntent = Android::AndroidUtility::GetStringFromMetaData("STOREINTENT").value_or("");
    if (!storeIntent.empty()) {
        Engine::Log::Info("Read store link from manifest: " + storeIntent);
        return storeIntent;
    }
    auto channel = Android::AndroidUtility::GetStringFromMetaData("CHANNEL").value_or("");
    Engine::Log::Info("OpenMarketInFlexion: " + channel);
    if (channel == "amazon") return "amzn://apps/android?p=" + appId;
    if (channel == "samsungapps") return "samsungapps://ProductDetail/" + appId;
    if (channel == "onestore") return FillLink(S().links.oneStore);
    // MarketUrl calls this function only when appId equals this same composed identifier, so both
    // spellings name one package.
    if (channel == "xiaomi") return "mimarket://details?id=com.orvel." + AppInfos::GameID() + ".flexion";
    // Also the answer for a missing or unlisted channel, which is not an error here.
    return "market://details?id=" + appId;
}

std::string DomesticAndroidMarketUrl() {
    const auto& links = S().links;
    const std::string channel = AppInfos::ChannelIdentifier();
    if (channel == "main") return FillLink(links.domesticDownload);
    if (channel == "toutiao") return FillLink(links.toutiao);
    if (channel == "huawei") return FillLink(links.huawei);
    if (channel == "taptap") return FillLink(links.taptap);
    if (channel == "hykb") return FillLink(links.hykb);
    // An unlisted channel still gets the general download page, the same one as "main"; only the
    // log line tells the two apart.
    Engine::Log::Error("Unknown bundle channel: " + channel);
    return FillLink(links.domesticDownload);
}

}  // namespace

// ---- events ----

Engine::EventHandle GameApp::ResourcesReadyList::Add(Handler handler) {
    // An empty std::function would throw when Invoke calls it, so it is refused here and the
    // caller gets 0 instead of a handle.
    if (!handler) return 0;
    // The event passes a pointer to Invoke's local result, and each handler overwrites it. With
    // handlers returning tasks A, B and C in that order, only C is left at the end.
    return m_Event.Add([fn = std::move(handler)](std::optional<Engine::Task<void>>* last) { *last = fn(); });
}

std::optional<Engine::Task<void>> GameApp::ResourcesReadyList::Invoke() const {
    std::optional<Engine::Task<void>> last;
    // Raise has to finish calling the handlers before this returns, because they write into a
    // local variable. Without handlers it stays empty and PrepareResources has nothing to await.
    m_Event.Raise(&last);
    return last;
}

// One event with the window framework's: it subscribes below core/.
Engine::Event<>& GameApp::ApplicationPauseEvent() { return AppShellSeam::ApplicationPauseEvent(); }
Engine::Event<int64_t>& GameApp::ApplicationResumeEvent() { return E().resume; }
Engine::Event<>& GameApp::ApplicationPostResumeEvent() { return E().postResume; }
Engine::Event<>& GameApp::ApplicationQuitEvent() { return E().quit; }
// Returns the event that Restart raises; calling it restarts nothing.
Engine::Event<>& GameApp::OnRestart() { return E().restart; }
GameApp::ResourcesReadyList& GameApp::ResourcesReadyEvent() { return E().resourcesReady; }
Engine::Event<>& GameApp::DeInitEvent() { return E().deInit; }

// ---- life ----

GameApp::GameApp() : SDKInfoProvider(std::make_shared<DefaultSDKInfoProvider>()) {}

bool GameApp::Initialized() { return S().initialized; }
int64_t GameApp::LastConnectedTime() { return S().lastConnectedTime; }

// The deep link is handled first, so the debug mode and logging it asks for are already set while
// everything below starts. The empty address passed there selects the platform's own launch link.
// The calls after it build on each other, so a new one belongs behind whatever it uses.
void GameApp::Init() {
    QVN_ASSERT_MAIN_THREAD();
    // The editor's hot-reload hook has nothing to do on a device.
    DeepLinkManager::Init("");
    // What the SDK start below stands on, in place before it: the settings asset classes it
    // reads, the floors above the SDK's core with the bridges' doors, and the pay and sign-in
    // channels (the original registers these while its code loads).
    RegisterContentTypes();
    Zel::SdkAssembly::Install();
    Zel::AggregatePay::BootstrapInit();
    Zel::WechatPayH5::BootstrapInit();
    Zel::SDKPayGplayProxy::BootstrapInit();
    Zel::Push::BootstrapInit();
    Zel::PhoneLoginProxy::BootstrapInit();
    Zel::MailboxLoginProxy::BootstrapInit();
    Zel::FBLoginProxy::BootstrapInit();
    Zel::SDKAuthGoogle::BootstrapInit();
    Zel::GooglePlayGamesLogin::BootstrapInit();
    Zel::HmsLoginProxy::BootstrapInit();
    Zel::LineLoginProxy::BootstrapInit();
    Zel::TwitterLogin::BootstrapInit();
    Zel::VKLogin::BootstrapInit();
    Zel::FunTapLogin::BootstrapInit();
    Zel::HmsPay::BootstrapInit();
    Zel::AndroidGlobalLogin::BootstrapInit();
    Zel::OtherChannelLogin::BootstrapInit();
    Zel::AndroidLoginProxy::BootstrapInit();
    Zel::GoogleChannelPay::BootstrapInit();
    Zel::FlexionPay::BootstrapInit();
    Zel::CatappultPay::BootstrapInit();
    Zel::PaypalPay::BootstrapInit();
    Zel::AndroidPay::BootstrapInit();
    sdkzel::Runtime::Native::ForegroundChangeTool::BootstrapInit();
    // The desktop channel's login picker is built in (a game package may replace its look).
    Zel::OtherChannelLogin::RegisterViewTemplates();
    // Every SDK request names the device: the sign-in parameters' udid once a platform is
    // initialised, the device's own udid before that.
    Zel::Http2::SetUdidSource([] {
        // A missing parameter object and a missing udid both become an empty string, which leads
        // on to the device's own identity.
        auto param = Zel::SDKAuth::GetSDKAuthInitialedParameter(Zel::Login::Platform::Unknown);
        std::string udid = param ? param->Udid.value_or("") : std::string();
        // A udid made only of blanks counts as missing; otherwise requests would go out under a
        // blank name.
        if (udid.find_first_not_of(" \t\r\n") != std::string::npos) return udid;
        // The SDK starts before the boot marks the app's udid available: its own device
        // identity answers until then.
        auto info = PlatformInfo::I();
        // Falls back when there is no platform info, when it refuses, or when it succeeds with an
        // empty text. The fallback also overwrites any blanks left in udid from above.
        if (!info || !info->TryGetUDID(udid) || udid.empty()) udid = Zel::Foundation::GetUDID();
        return udid;
    });
    MaxAdsSettings::Load();
    // The framework's device utilities read the SDK's device facts through this seam.
    PlatformUtil::SetDeviceReadings(std::make_shared<Zel::FoundationDeviceReadings>());

    SDKHandler::Init(&ProcessAppInfo());
    // The developer panel's restart entry restarts through this shell (it sits below it).
    DevelopTools::SetAppRestart([this] { Restart(); });
    DevelopTools::SetEntranceFacts({Entrance::ClientIP, Entrance::LocaleCountryCode});
    ThreadMgr::Init();
    NetMgr::Init();
    UIMgr::Initialize();
    // The shared routine runner (window transitions, typewriter, count-ups, delayed calls)
    // and the message box's in-memory reminders live with the UI root.
    RoutineMgr::CreateRunner();
    UI::UIMsgBox::Init();
    GameSceneMgr::Init();
    GameServer::Init();
    auto& s = S();
    // Removing the earlier handlers first keeps a repeated Init from tracing each connection
    // twice. On the first run the handles are still 0.
    GameServer::Connecting().Remove(s.connecting);
    GameServer::Connected().Remove(s.connected);
    GameServer::OnGatewayDisconnect().Remove(s.disconnected);
    s.connecting = GameServer::Connecting().Add(&GameApp::OnConnecting);
    s.connected = GameServer::Connected().Add(&GameApp::OnConnected);
    s.disconnected = GameServer::OnGatewayDisconnect().Add(&GameApp::OnGatewayDisconnected);
    FileServer::Init(AppInfos::Env(), AppInfos::IsDomesticEdition);
    TimerManager::Init();
    OnDemandRendingMgr::Init();
    Cfg::CfgRecycle::I()->Init();
    // Set last, since Update and LateUpdate pump managers that must all be up by then.
    s.initialized = true;
}

void GameApp::DeInit() {
    QVN_ASSERT_MAIN_THREAD();
    // Cleared before any manager goes down, so a later frame cannot pump one that is already shut.
    S().initialized = false;
    // Drops the callback that holds this instance, so the developer panel cannot call into it
    // after shutdown.
    DevelopTools::SetAppRestart(nullptr);
    DevelopTools::SetEntranceFacts({});
    ThreadMgr::DeInit();
    OnDemandRendingMgr::DeInit();
    UI::UIMsgBox::DeInit();
    // Raised last: handlers run with the thread, rendering and message box managers already shut
    // down and must not rely on them. The game-server handlers stay subscribed until the next Init
    // replaces them or ResetForTests removes them.
    DeInitEvent().Raise();
}

// The order is fixed: the thread manager, then the game state, the network, the registered frame
// callbacks and rendering. Callbacks in the registry therefore see the state and network results
// of the same frame. The two FixedUpdate calls run once per frame here, not at a fixed time step.
void GameApp::Update() {
    if (!S().initialized) return;
    ThreadMgr::FixedUpdate();
    GameState::GameStateManager::Update();
    NetMgr::FixedUpdate();
    FrameUpdateRegistry::Update(Engine::Time::DeltaTime());
    OnDemandRendingMgr::Update();
}

void GameApp::LateUpdate() {
    if (!S().initialized) return;
    // The game state goes before the registered callbacks, as in Update.
    GameState::GameStateManager::LateUpdate();
    FrameUpdateRegistry::LateUpdate(Engine::Time::DeltaTime());
}

// ---- engine notifications ----

void GameApp::OnApplicationPause() { ApplicationPauseEvent().Raise(); }

void GameApp::OnApplicationResume(int64_t duration) { ApplicationResumeEvent().Raise(duration); }

void GameApp::OnApplicationPostResume() { ApplicationPostResumeEvent().Raise(); }

void GameApp::OnApplicationQuit() {
    // The crash reporter is optional; when present it gets its line before any handler runs, so a
    // crash during quitting can be placed after this point.
    if (auto* crashReports = SDK::SDKManager::Get<FirebaseCrashlytics>())
        crashReports->Log("OnApplicationQuit");
    // Subscribers hear of the quit before the gameplay does, so they can still use it.
    ApplicationQuitEvent().Raise();
    if (m_App) m_App->Quit();
}

// ---- the gameplay ----

GameApp& GameApp::Register(std::shared_ptr<IGameApp> app) {
    // The earlier app is closed before the new one starts, so the two never run side by side.
    // While app->Init() runs, m_App still points to the earlier app, so code reached from there
    // must not expect GameApp to forward to the new one. Passing null just unregisters.
    if (m_App) m_App->DeInit();
    if (app) app->Init();
    m_App = std::move(app);
    return *this;
}

void GameApp::SetPlayerInfoProvider(std::shared_ptr<IPlayerInfoProvider> provider) {
    // The window framework reads the same facts.
    AppShellSeam::PlayerInfo = provider;
    // The move must come after the copy above, because it leaves provider empty. Both places have
    // to change together, or IsLogin and the window framework would disagree about the player.
    m_PlayerInfo = std::move(provider);
}

void GameApp::ResolveGameState(GameState::GSBase* current) {
    // There is no fallback here, unlike in Restart: only the gameplay can resolve a state.
    if (!m_App) throw std::runtime_error("Game state resolver is null");
    m_App->ResolveGameState(current);
}

// Answers false as long as no gameplay is registered; IsLogin does the same without a player
// provider.
bool GameApp::Reconnecting() const { return m_App && m_App->Reconnecting(); }

bool GameApp::IsLogin() const { return m_PlayerInfo && m_PlayerInfo->IsLogin(); }

void GameApp::Restart() {
    // Traced before anything is torn down, so the entry carries the gateway address in use when
    // the restart was asked for.
    TraceApplicationLog("GameApp Restart", "GatewayAddress:" + Entrance::GatewayAddress().value_or(""));
    if (m_App) {
        m_App->Restart();
    } else {
        // Without gameplay the shell restarts the flow itself: it aborts the running stage, then
        // adds the hotfix state to begin again from there.
        GameState::GameStateManager::AbortCurrentStage();
        GameState::GameStateManager::AddState(std::make_shared<GameState::GSHotfix>());
    }
    // Raised on both paths, after the restart has been handed over, so handlers run once the old
    // stage has been told to stop.
    OnRestart().Raise();
}

void GameApp::LogoutAccount(bool restart) {
    // Does nothing without registered gameplay; the shell keeps no account of its own.
    if (m_App) m_App->LogoutAccount(restart);
}

// The task is taken by value so that the coroutine owns it while suspended. Windows and audio
// start only after it completes, and the ready handlers come last because they may use both.
Engine::Task<void> GameApp::PrepareResources(Engine::Task<void> hotResourcesTask) {
    co_await hotResourcesTask;
    UI::WndMgr::Init();
    SDKWwiseMgr::Init(false);
    SDKWwiseMgr::SetCurrentLanguage(AppInfos::IsDomesticEdition ? "Chinese" : "English(US)");
    // Every handler is called, but only the task of the last one is awaited; work started by
    // earlier handlers may still be running when this task ends.
    if (auto ready = ResourcesReadyEvent().Invoke()) co_await *ready;
}

void GameApp::OnSDKExit(Zel::Login::ResultCode code, const std::string& msg) {
    using Zel::Login::ResultCode;
    // Logged for every code, including those the switch ignores, so an exit without a visible
    // effect still leaves a trace.
    Engine::Log::Error(Engine::Format("SDK exit: {0}, {1}", Zel::Login::ResultCodeName(code), msg));
    switch (code) {
        case ResultCode::RejectPrivacyProtocol:
        case ResultCode::MustUpdate:
            PlatformUtil::QuitGame();
            break;
        case ResultCode::ExitGame:
            // On iPhone the exit becomes a logout with restart instead of ending the process.
            // LogoutAccount needs registered gameplay to have an effect.
            if (Engine::SystemInfo::Platform() == kIPhone)
                LogoutAccount(true);
            else
                PlatformUtil::QuitGame();
            break;
        case ResultCode::AntiAddiction:
            // The dialog says that today's play time is used up. Quitting is left to its button's
            // callback, so the player can read the message first.
            UI::AndroidDialog::ShowDialog(
                "防沉迷提示", "今日游玩时间已达上限", "退出游戏", "", [] { PlatformUtil::QuitGame(); },
                nullptr, false);
            break;
        default:
            break;
    }
}

// ---- quality and store ----

void GameApp::ApplyGameQuality() {
    // Must come before UsingVariant, which reads the variant chosen here.
    GameQuality::ChangeVariantByQuality();
    const std::string name = GameQuality::UsingVariant();
    std::shared_ptr<ResourceManagement::StreamingGroup> group;
    // A variant without a streaming group skips the download part and is simply selected below.
    if (ResourceManagement::StreamingManager::TryGetGroup(name, group) && group) {
        // Refreshed first so that IsReady judges the group's current state; a retrieval is
        // requested only when something is lacking.
        group->Refresh();
        if (!group->IsReady())
            ResourceManagement::StreamingManager::RetrieveGroup(
                name, ResourceManagement::RetrieveTiming::AnyTime,
                ResourceManagement::RetrieveType::Immediately);
    }
    // Selected whatever IsReady answered, so the variant can be in use before its group is
    // complete.
    ResourceMgr::SetUsingVariant(name);
    Engine::Log::Info("Apply res quality '" + name + "'");
}

std::string GameApp::MarketUrl() {
    const auto& links = S().links;
    const int platform = Engine::SystemInfo::Platform();
    const std::string appId = Engine::Application::Identifier();
    if (platform == kIPhone)
        return FillLink(AppInfos::IsDomesticEdition ? links.appStoreDomestic : links.appStoreGlobal);
    if (platform == kAndroid) {
        // The edition is checked before the package name, so a domestic build takes its channel's
        // page even if its identifier would match the next test.
        if (AppInfos::IsDomesticEdition) return DomesticAndroidMarketUrl();
        // Only an exact match counts. With game id "g1" the identifier must end in "g1.flexion"; a
        // global package with another identifier gets the plain market address below.
        if (appId == "com.orvel." + AppInfos::GameID() + ".flexion") return FlexionMarketUrl(appId);
        return "market://details?id=" + appId;
    }
    return FillLink(links.webSearch);
}

void GameApp::OpenMarket() {
    const std::string url = MarketUrl();
    // Any link nobody has set through SetStoreLinks arrives here as an empty string.
    if (url.empty()) {
        Engine::Log::Error("OpenMarket: no store link is set for this device");
        return;
    }
    Engine::Browser::SystemBrowser::OpenURL(url);
}

// Replaces the whole set, so a field left out becomes empty again rather than keeping its earlier
// link. The reference from GetStoreLinks shows the new values.
void GameApp::SetStoreLinks(StoreLinks links) { S().links = std::move(links); }
const GameApp::StoreLinks& GameApp::GetStoreLinks() { return S().links; }

// ---- connection traces ----

void GameApp::OnConnecting(const std::string& address, int port) {
    TraceApplicationLog("Connecting Server", Engine::Format("Connecting Server: {0}:{1}", address, port));
}

void GameApp::OnConnected(int error) {
    // Stamped before the statistics check and whatever the error says, so LastConnectedTime also
    // moves on a failed attempt and without a statistics module.
    S().lastConnectedTime = Common::GetLocalTimestamp();
    if (!StatisticsModule::Statistics()) return;
    SDKStatistics::TraceClientTcpConnect(GameServer::ConnectionID(), "connect", "tcp", GameServer::Address(),
                                         GameServer::Port(), Helper::SocketErrorName(error),
                                         NetConnector::LastConnectAddress(), -1, -1, -1, -1);
}

void GameApp::OnGatewayDisconnected(int error) {
    if (!StatisticsModule::Statistics()) return;
    // The last argument is the connection's length in milliseconds: connected at 10000 and lost at
    // 75000 gives 65000.
    SDKStatistics::TraceClientTcpDisconnect(GameServer::ConnectionID(), "disconnect",
                                            Helper::SocketErrorName(error),
                                            Common::GetLocalTimestamp() - S().lastConnectedTime);
}

void GameApp::ResetForTests() {
    auto& s = S();
    // The handlers must be removed while the handles are still known; the assignment below sets
    // them back to 0.
    GameServer::Connecting().Remove(s.connecting);
    GameServer::Connected().Remove(s.connected);
    GameServer::OnGatewayDisconnect().Remove(s.disconnected);
    s = ShellState();
    auto& e = E();
    // This event belongs to the window framework and is not part of ShellEvents, so it is cleared
    // separately.
    AppShellSeam::ApplicationPauseEvent().Clear();
    AppShellSeam::PlayerInfo = nullptr;
    // The events are emptied in place rather than recreated, so references taken earlier stay
    // valid.
    e.resume.Clear();
    e.postResume.Clear();
    e.quit.Clear();
    e.restart.Clear();
    e.resourcesReady.Clear();
    e.deInit.Clear();
    Release();
}

}  // namespace Qvn
