// The production start-up alone (the boot component in the first scene, the app shell's Init
// and the frame loop, as the client runs them) starts every SDK-side piece: each row below
// names one, so a piece nothing starts fails by its name. The device, the package's settings
// and the services are configured as a phone's would be; nothing is registered by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/qvn-client/ClientPieces.hpp"
#include "devtools/Noxum/ObjDumper.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Network.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/LoginExceptions.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/app/StartupFixture.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdk/channel/RoleDoors.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Manager/UpperFloors.hpp"
#include "sdk/core/Native/ForegroundChangeTool.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelFrameHook.hpp"
#include "sdk/login/Channels/OtherChannelLogin.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/OAuth/UI/LoginGroupView.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"
#include "sdk/services/mail/SDKMail.hpp"
#include "sdk/services/push/PushProxy.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

#ifndef QVN_DEMO_GAME_MODULE
#define QVN_DEMO_GAME_MODULE ""
#endif

namespace {

using namespace QvnBootTest;
using Qvn::GameApp;
using Qvn::GameBoot;
namespace fs = std::filesystem;

class StartupWiringTest : public BootWorld {
protected:
    void SetUp() override {
        BootWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ResetShell();
        // The last case's loop is gone with the objects its gameplay made: its assemblies go.
        HotFix::HotFixMgr::ResetForTests();
        auto app = Engine::Application::Current();
        app.identifier = "com.qvn.j4client";
        app.version = "1.2.0";
        ASSERT_FALSE(Engine::Application::Apply(app));
        // The device's guest sign-in takes the client's own anonymous password.
        auto seed = BootSeed(CdnUrl(), "1.1");
        seed["games"][0]["anonymous_password"] = Zel::SdkSettings::Values().anonymousPassword;
        ASSERT_NO_FATAL_FAILURE(
            QvnStartupTest::StartServicesAndPhone(m_backend, m_dir->Path() / "backend", seed));
        // The phone was opened through a link that asks for the remote evaluation service.
        Engine::Browser::ActivateDeepLink("qvn://open?remote-debug=true");
        m_loop->Step(0.02);
        // What the player would see, kept to explain a failure.
        using Qvn::UI::CommonMsgUIProxy;
        CommonMsgUIProxy::ShowInternalErrorMessage = [this](auto retry, std::string error) {
            m_prompts.push_back("internal: " + error);
            m_retries.push_back(std::move(retry));
        };
        CommonMsgUIProxy::ShowNetworkError = [this](auto retry) {
            m_prompts.push_back("network");
            m_retries.push_back(std::move(retry));
        };
        CommonMsgUIProxy::ShowForceUpdateMessage = [this] { m_prompts.push_back("force update"); };
    }

    void TearDown() override {
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        ResetShell();
        // Named events are not dropped with the listener's typed ones: the handlers hold
        // the case's locals, and a later case's pause or quit would run them.
        auto& sdk = Zel::V3SDKManager::Instance();
        sdk.UnregisterEvent(this);
        for (const char* name : {"OnApplicationPause", "OnApplicationQuit"})
            sdk.UnregisterEvent(std::string(name), this);
        QvnStartupTest::ClearStartupLeftovers();
        BootWorld::TearDown();
    }

    static void ResetShell() {
        QvnStartupTest::ResetAppShell();
        HotFix::HotFixMgr::ResetForTests();
        Zel::SDKGateway::ResetForTests();
        // The start-up opens these itself, whatever an earlier case or a library's loading did.
        Zel::RoleDoors::ResetForTests();
        Zel::InstallUpperFloors(nullptr);
    }

    // The first scene, as the client loads it: the boot component on its root object.
    GameBoot* StartBoot() {
        GameBoot* boot = nullptr;
        m_live = QvnStartupTest::CreateBootScene(&boot);
        return boot;
    }

    // The SDK's events as its subscribers see them.
    void Observe(std::vector<std::string>& seen) {
        auto& sdk = Zel::V3SDKManager::Instance();
        auto record = [&seen](std::string name) {
            return [&seen, name](const Zel::EventArgs& args) {
                std::string text = name;
                if (args.size() == 1 && args[0].type() == typeid(bool))
                    text += std::any_cast<bool>(args[0]) ? "(true)" : "(false)";
                seen.push_back(text);
            };
        };
        sdk.RegisterEvent(Zel::V3EventType::OnApplicationPause, record("pause"), this);
        sdk.RegisterEvent(std::string("OnApplicationPause"), record("named pause"), this);
        sdk.RegisterEvent(Zel::V3EventType::OnApplicationQuit, record("quit"), this);
        sdk.RegisterEvent(std::string("OnApplicationQuit"), record("named quit"), this);
    }

    QvnTest::BackendProcess m_backend;
    std::shared_ptr<Engine::SceneObject> m_live;
    std::vector<std::string> m_prompts;
    std::vector<std::function<void()>> m_retries;
};

// A header of a logged request (names ignore case), or nothing.
std::optional<std::string> LoggedHeader(const nlohmann::json& entry, const std::string& name) {
    for (const auto& pair : entry["headers"])
        if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
            return pair[1].get<std::string>();
    return std::nullopt;
}

TEST_F(StartupWiringTest, EverySdkPieceIsStartedByTheProductionStartUp) {
    auto* boot = StartBoot();
    ASSERT_TRUE(RunUntil([&] { return boot->Awaked() && boot->StartRun().IsCompleted(); }, 90))
        << "the boot did not end";
    ASSERT_TRUE(GameApp::Initialized());
    EXPECT_TRUE(m_prompts.empty()) << m_prompts.front();

    struct Piece {
        const char* name;
        std::function<::testing::AssertionResult()> started;
    };
    const std::vector<Piece> pieces = {
        {"the SDK's per-frame hook runs work queued on ThreadManager",
         [&]() -> ::testing::AssertionResult {
             if (!Zel::ZelFrameHook::Instance()) return ::testing::AssertionFailure() << "no hook";
             bool ran = false;
             Zel::ThreadManager::RunInMainThread([&] { ran = true; });
             for (int i = 0; i < 3 && !ran; ++i) m_loop->Step(0.02);
             return ran ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not drained";
         }},
        {"every SDK request carries the device's udid",
         [&]() -> ::testing::AssertionResult {
             const auto log = m_backend.RequestLog("");
             size_t sdk = 0;
             for (const auto& entry : log) {
                 const std::string path = entry.value("path", "");
                 if (path.rfind("/zel/", 0) != 0) continue;
                 ++sdk;
                 const auto udid = LoggedHeader(entry, "udid");
                 if (!udid || udid->empty()) return ::testing::AssertionFailure() << path << " without udid";
             }
             if (sdk == 0) return ::testing::AssertionFailure() << "no SDK request reached the service";
             return ::testing::AssertionSuccess() << sdk << " requests";
         }},
        {"the remote evaluation service's JSON result dumper is registered",
         [] {
             const std::string dumped = ::Noxum::ObjDumper::Dump(::Noxum::Reflection::Value("a"));
             return dumped == "\"a\"" ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << "dumped as " << dumped;
         }},
        {"the SDK core reaches the channel SDK, login and push through its installed floors",
         [] {
             return Zel::UpperFloorsInstalled() ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure() << "not installed";
         }},
        {"the real-name door of the channel bridges leads to the login facade's certification",
         [] {
             std::vector<std::string> asked;
             Zel::SDKAuth::SetCertificationHandlerForTests([&](const std::string& name,
                                                               const std::string& idCard,
                                                               auto) { asked.push_back(name + idCard); });
             Zel::RoleDoors::MakeCertification("Li", "110", {});
             Zel::SDKAuth::SetCertificationHandlerForTests({});
             return asked == std::vector<std::string>{"Li110"}
                        ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << "not reached";
         }},
        {"the configuration door of the channel bridges reads the login configuration",
         [] {
             Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("startup_door_probe", "seen");
             const std::string value = Zel::RoleDoors::GetConfigValue("startup_door_probe");
             return value == "seen" ? ::testing::AssertionSuccess()
                                    : ::testing::AssertionFailure() << "read \"" << value << "\"";
         }},
        {"the verification door of the channel bridges leads to the payment facade",
         [] {
             std::vector<std::string> verified;
             Zel::SDKPayV3::SetVerifyHandlerForTests(
                 [&](const std::string& data, const std::string& provider, auto, const auto&) {
                     verified.push_back(provider + data);
                 });
             Zel::RoleDoors::HandleVerifyOrder("{}", "GooglePay", {}, {});
             Zel::SDKPayV3::SetVerifyHandlerForTests({});
             return verified == std::vector<std::string>{"GooglePay{}"}
                        ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << "not reached";
         }},
        {"the desktop sign-in's view templates resolve",
         [] {
             auto view = std::dynamic_pointer_cast<Engine::SceneObject>(
                 Engine::BuiltinResources::Load(Zel::OtherChannelLogin::ViewTemplate));
             auto item = std::dynamic_pointer_cast<Engine::SceneObject>(
                 Engine::BuiltinResources::Load(Zel::OAuth::UI::LoginGroupView::ItemPrefabPath));
             if (!view || !item) return ::testing::AssertionFailure() << "missing";
             if (!view->FindChild("loginContentView/content/loginContentView/Viewport/Content") ||
                 !view->FindChild("loginContentView/top/closeBtn") || !item->FindChild("Name") ||
                 !item->FindChild("Icon") || !item->FindChild("Bind"))
                 return ::testing::AssertionFailure() << "the paths the view reads are missing";
             return ::testing::AssertionSuccess();
         }},
    };
    for (const auto& piece : pieces) EXPECT_TRUE(piece.started()) << piece.name;

    // Every channel registration of the start-up, found in the registry it fills: one that
    // goes missing fails by its name.
    using Zel::Login::Platform;
    using Key = Zel::SDKPayV3Proxy::Provider;
    const auto pay = [](const char* key) {
        return [key] { return Zel::SDKPayV3Proxy::P(std::string(key)) != nullptr; };
    };
    const auto login = [](Platform platform) {
        return [platform] { return Zel::Login::Proxy::P(platform) != nullptr; };
    };
    const struct {
        const char* channel;
        std::function<bool()> registered;
    } channels[] = {
        {"the aggregate pay channel", pay(Key::AGGREGATE)},
        {"the WeChat web pay channel", pay(Key::WECHAT_H5)},
        {"the Google Play pay channel", pay(Key::GOOGLE_PAY)},
        {"the push channels (Android, Firebase, Huawei)",
         [] {
             using Mode = Zel::SDKPush::Mode;
             for (Mode mode : {Mode::Android, Mode::FCM, Mode::HuaweiHms})
                 if (!Zel::Push::Proxy::P(mode)) return false;
             return true;
         }},
        {"the phone sign-in", login(Platform::Phone)},
        {"the mailbox sign-in", login(Platform::Email)},
        {"the Facebook sign-in", login(Platform::Facebook)},
        {"the Google sign-in", login(Platform::GooglePlusV3)},
        {"the Play Games sign-in", login(Platform::GooglePlayGames)},
        {"the Huawei sign-in", login(Platform::HuaweiHms)},
        {"the LINE sign-in", login(Platform::Line)},
        {"the Twitter sign-in", login(Platform::Twitter)},
        {"the VK sign-in", login(Platform::VK)},
        {"the FunTap sign-in", login(Platform::FunTap)},
        {"the Huawei pay channel", pay(Key::HMS)},
        {"the global Android sign-in", login(Platform::AndroidGlobal)},
        {"the desktop and iOS sign-in", login(Platform::OtherChannel)},
        {"the domestic Android sign-in", login(Platform::Android)},
        {"the global channel's Google pay", pay(Key::GOOGLE_CHANNEL_PAY)},
        {"the Flexion pay channel", pay(Key::FLEXION)},
        {"the Catappult pay channel", pay(Key::CATAPPULT)},
        {"the PayPal pay channel", pay(Key::PAYPAL)},
        {"the domestic Android pay channel", pay(Key::ANDROID)},
        {"the foreground watcher",
         [] { return sdkzel::Runtime::Native::ForegroundChangeTool::IsRegistered(); }},
    };
    for (const auto& c : channels) EXPECT_TRUE(c.registered()) << c.channel << " is not registered";

    // The engine's pause, resume and quit reach the SDK's subscribers, and the crash
    // reporter stops collecting at quit.
    std::vector<std::string> seen;
    Observe(seen);
    m_loop->SetPaused(true);
    m_loop->SetPaused(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"pause(true)", "named pause(true)", "pause(false)",
                                              "named pause(false)"}))
        << "pause reaches the SDK's subscribers";
    seen.clear();
    EXPECT_TRUE(Engine::Vendor::CrashReportSdk::IsCrashlyticsCollectionEnabled());
    m_loop->Quit();
    m_loop->Run(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"named quit", "quit"})) << "quit reaches the SDK's subscribers";
    EXPECT_FALSE(Engine::Vendor::CrashReportSdk::IsCrashlyticsCollectionEnabled())
        << "the crash reporter's collection is off after quit";
}

// The same start-up with the demo game's gameplay in the hot-update source.
class StartupGameplayTest : public StartupWiringTest {
protected:
    static void SetUpTestSuite() {
        s_suite = new BootSuite();
        const std::string module = QVN_DEMO_GAME_MODULE;
        if (module.empty()) return;
        s_suite->Start("startupgameplay", BootContentJson(true), {{"DemoGame.dll.bytes", module}});
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }
    void SetUp() override {
        if (std::string(QVN_DEMO_GAME_MODULE).empty()) GTEST_SKIP() << "qvn-demo-game not built";
        StartupWiringTest::SetUp();
    }
};

TEST_F(StartupGameplayTest, AFailedHotUpdateIsRetriedAndTheRetryLoadsTheGameplay) {
    using Qvn::GameState::GameStateManager;
    // The step after the downloads fails once, as the game's sign-in does when it times out:
    // the update's task fails and the boot offers a retry.
    int attempts = 0;
    GameApp::ResourcesReadyEvent().Add([&attempts]() -> Engine::Task<void> {
        if (attempts++ == 0) throw K5::LoginTimeOutException();
        co_return;
    });
    auto* boot = StartBoot();
    ASSERT_TRUE(RunUntil([&] { return !m_prompts.empty(); }, 90)) << "the failed update shows no prompt";
    for (int i = 0; i < 20; ++i) m_loop->Step(0.02);
    ASSERT_EQ(m_prompts, std::vector<std::string>{"network"});
    EXPECT_FALSE(GameStateManager::IsCurrentState("GSLobby"));
    EXPECT_TRUE(HotFix::HotFixMgr::LoadedDlls().empty());

    // The prompt's button restarts the boot, whose new hot-update state loads the gameplay,
    // which moves on to its first state.
    auto retry = m_retries.front();
    retry();
    ASSERT_TRUE(RunUntil([&] { return GameStateManager::IsCurrentState("GSLobby"); }, 90))
        << GameStateManager::Debug() << "; prompts: " << m_prompts.size();
    EXPECT_TRUE(boot->StartRun().IsCompletedSuccessfully());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(m_prompts.size(), 1u);
    ASSERT_EQ(HotFix::HotFixMgr::LoadedDlls().size(), 1u);
    EXPECT_EQ(HotFix::HotFixMgr::LoadedDlls().front().first, "DemoGame");
}

// The player switches the character after the production start-up with the mail box of the
// first character still being written: the switch does not wait for the cache's writer on
// the main thread, the first character's mails stay in memory, and their files reach the
// disk later.
constexpr int kMails = 1200;

// Cached mail files of a character on disk (temporary files of the writer not counted).
size_t MailFiles(const std::string& character) {
    const fs::path dir = fs::path(Zel::MailCacheManager::CachingDataPath()) / ("character_" + character);
    size_t count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        count += it->is_regular_file() && name.rfind("mail_", 0) == 0 && name != "mail_id_list" &&
                 !Engine::IsAtomicTempName(name);
    }
    return count;
}

// The same start-up, then the game's guest sign-in and its mail box.
class StartupMailSwitchTest : public StartupWiringTest {
protected:
    void TearDown() override {
        Zel::SDKMail::Deinit();
        Zel::MailCacheManager::DeInit();
        Zel::MailCacheManager::ResetMemoryForTests();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        StartupWiringTest::TearDown();
    }

    // The boot run to its end.
    void StartUp() {
        auto* boot = StartBoot();
        ASSERT_TRUE(RunUntil([&] { return boot->Awaked() && boot->StartRun().IsCompleted(); }, 90))
            << "the boot did not end";
        ASSERT_TRUE(GameApp::Initialized());
        ASSERT_TRUE(m_prompts.empty()) << m_prompts.front();
    }

    // The game's guest sign-in on this device.
    void SignIn() {
        auto player = std::make_shared<QvnClient::SignInPlayer>();
        auto param = std::make_shared<Zel::SDKAuthInitparameter>();
        param->Udid = GameApp::I()->SDKInfoProvider->UDID();
        param->Account = Zel::Foundation::GetUDID() + "@" + Zel::V3SDKManager::Instance().appInfo().GameId;
        param->Password = Zel::SdkSettings::Current().anonymousPassword;
        Zel::SDKAuth::AutoLogin(param, Zel::Login::Platform::Default, player);
        ASSERT_TRUE(RunUntil([&] { return player->done || player->failure; }, 60)) << "no sign-in answer";
        ASSERT_FALSE(player->failure) << *player->failure;
        ASSERT_TRUE(Zel::V3SDKManager::Instance().CharacterInfo());
    }
};

TEST_F(StartupMailSwitchTest, ASwitchLeavesTheWriterInTheBackgroundAndKeepsTheMailsInMemory) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    auto& sdk = Zel::V3SDKManager::Instance();
    const std::string first = sdk.CharacterInfo()->CharacterId;

    // The first character's mail box, synchronised by the mail service as the game starts it.
    std::vector<int64_t> ids;
    const std::string body(2000, 'm');
    for (int start = 0; start < kMails; start += 200) {
        nlohmann::json mails = nlohmann::json::array();
        for (int i = start; i < start + 200; ++i)
            mails.push_back({{"box_id", 1},
                             {"create_time", 1700000000000 + 1000 * i},
                             {"subject", "mail " + std::to_string(i)},
                             {"brief", "brief " + std::to_string(i)},
                             {"body", body}});
        const auto seeded =
            m_backend
                .Admin("POST", "/admin/mail",
                       {{"game", sdk.appInfo().GameId}, {"character_id", first}, {"mails", mails}})
                .Json();
        ASSERT_TRUE(seeded.contains("nmids") && seeded["nmids"].is_array()) << seeded.dump().substr(0, 300);
        for (const auto& id : seeded["nmids"]) ids.push_back(id.get<int64_t>());
    }
    ASSERT_EQ(ids.size(), static_cast<size_t>(kMails));
    // The cache's writer is held from here to the switch: what the switch does while writes
    // are still queued is seen whatever the disk's speed.
    Zel::MailCacheManager::HoldWriterForTests(true);
    struct Release {
        ~Release() { Zel::MailCacheManager::HoldWriterForTests(false); }
    } release;
    bool synced = false;
    Zel::SDKMail::Init(
        sdk.appInfo().ClientId(), [](bool, const std::string&, const std::optional<Zel::ObjectMap>&) {},
        std::nullopt, true, [](bool, const std::string&, const std::optional<std::vector<Zel::MailData>>&) {},
        [&synced] { synced = true; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return synced; }, 120)) << "the first character's mail box never synchronised";

    // The player picks another character of the account. What the main thread has done once
    // the mail service handled the switch is seen by the next subscriber.
    const auto account = Zel::SDKAuth::AuthResultInfo();
    ASSERT_TRUE(account);
    const auto created =
        m_backend.Admin("POST", "/admin/characters", {{"account_id", account->account_id}}).Json();
    const std::string second = created.value("character_id", "");
    ASSERT_FALSE(second.empty()) << created.dump();
    std::optional<size_t> writtenAtSwitch;
    sdk.RegisterEvent(
        Zel::V3EventType::OnCharacterLogin,
        [&](const Zel::EventArgs&) { writtenAtSwitch = MailFiles(first); }, this);
    auto info = std::make_shared<Zel::SDKCharacterInfo>();
    info->CharacterId = second;
    std::optional<Zel::AuthV3CallbackCode> switched;
    Zel::SDKAuth::SetCharacterInfo(
        info, [&](Zel::AuthV3CallbackCode code, const std::string&, const std::any&) { switched = code; });
    ASSERT_TRUE(RunUntil([&] { return switched.has_value(); }, 60)) << "no answer to the switch";
    ASSERT_EQ(*switched, Zel::AuthV3CallbackCode::AUTH_SET_CHARACTER_SUCCESS);
    ASSERT_TRUE(writtenAtSwitch.has_value()) << "the switch reached no subscriber";
    EXPECT_LT(*writtenAtSwitch, static_cast<size_t>(kMails)) << "the switch waited for every write";

    // The first character's mails are still in memory: read without the server.
    const size_t briefs = m_backend.RequestLog("/zel/mailserver").size();
    EXPECT_EQ(Zel::MailCacheManager::LoadMails(ids, 1).size(), static_cast<size_t>(kMails));
    for (int i = 0; i < 5; ++i) m_loop->Step(0.02);
    EXPECT_EQ(m_backend.RequestLog("/zel/mailserver").size(), briefs) << "cached mails were fetched again";
    Zel::MailCacheManager::HoldWriterForTests(false);

    // The writer finishes in the background while the frames go on.
    EXPECT_TRUE(RunUntil([&] { return MailFiles(first) == static_cast<size_t>(kMails); }, 120))
        << MailFiles(first) << " of " << kMails << " files written";
}

}  // namespace
