// The player switches the character after the production start-up (the boot component in
// the first scene, the app shell's Init and the frame loop) with the mail box of the first
// character still being written: the switch does not wait for the cache's writer on the main
// thread, the first character's mails stay in memory, and their files reach the disk later.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Network.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/app/StartupFixture.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"
#include "sdk/services/mail/SDKMail.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace {

using namespace QvnBootTest;
using Qvn::GameApp;
using Qvn::GameBoot;
namespace fs = std::filesystem;

// Starts the game against a local back end, signs in a guest, fills that character's mail box and
// switches to a second character while the mail cache is still writing files. The number of files
// on disk at the moment of the switch shows whether the main thread waited for the writer. The
// back end's request log then shows whether the mails are served from memory. The order matters:
// the mail service has to be initialised before the test subscribes to the character event, and
// the box has to be synchronised before the switch.
constexpr int kMails = 1200;

// The player of the one-call login: the character the service offers first.
class Player : public Zel::IAuthCallBack {
public:
    // Answers at once with an empty id and ignores the offered list, so no particular character is
    // asked for.
    Engine::Task<std::string> FilterCharacter(std::vector<Zel::CharacterStruct>) override {
        return Engine::FromResult(std::string());
    }
    void OnSuccess(const std::string&) override { done = true; }
    void OnCancel() override { failure = "cancelled"; }
    void OnFail(Zel::AuthV3CallbackCode code, const std::string& message) override {
        failure = Zel::AuthV3CallbackCodeName(code) + ": " + message;
    }
    bool done = false;
    // Empty until the sign-in fails or is cancelled. SignIn waits for either this or done, so
    // every outcome has to set one of them or the wait runs to its limit.
    std::optional<std::string> failure;
};

// Cached mail files of a character on disk (temporary files of the writer not counted).
size_t MailFiles(const std::string& character) {
    const fs::path dir = fs::path(Zel::MailCacheManager::CachingDataPath()) / ("character_" + character);
    size_t count = 0;
    // With an error code the directory calls do not throw. A character without a folder yet gives
    // the end iterator and a count of 0.
    std::error_code ec;
    // The writer may be changing the folder during the walk. An error while advancing ends the
    // loop with what was counted so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Adds 1 or 0 per entry. The list file mail_id_list shares the "mail_" prefix and has to
        // be excluded by name, otherwise a full box would count one too many.
        count += it->is_regular_file() && name.rfind("mail_", 0) == 0 && name != "mail_id_list" &&
                 !Engine::IsAtomicTempName(name);
    }
    return count;
}

class StartupMailSwitchTest : public BootWorld {
protected:
    void SetUp() override {
        BootWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ResetShell();
        auto app = Engine::Application::Current();
        app.identifier = "com.qvn.j4client";
        app.version = "1.2.0";
        ASSERT_FALSE(Engine::Application::Apply(app));
        ASSERT_NO_FATAL_FAILURE(QvnStartupTest::SetTestClientKeys());
        // The guest sign-in's password is the client's own setting.
        auto seed = BootSeed(CdnUrl(), "1.1");
        // The guest account is checked against the seeded password, so the seed takes the same
        // value the client will send.
        seed["games"][0]["anonymous_password"] = Zel::SdkSettings::Values().anonymousPassword;
        ASSERT_TRUE(ZelTest::StartBackend(m_backend, m_dir->Path() / "backend", seed));
        ZelTest::ResetSdkNetwork(m_backend, 3);
        QvnStartupTest::InstallPhoneFakes();
        Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        // Needs the running back end, because its address is only known after the start above.
        QvnStartupTest::RegisterNamesSettings(m_backend.HttpsUrl(0) + "/zel/name");
        Qvn::NamesSettings::Reload();
        // The prompts are recorded instead of shown, so StartUp can fail with the text of the
        // first one. The handlers hold this fixture and must be put back to their defaults before
        // it ends.
        Qvn::UI::CommonMsgUIProxy::ShowInternalErrorMessage = [this](auto, std::string error) {
            m_prompts.push_back("internal: " + error);
        };
        Qvn::UI::CommonMsgUIProxy::ShowNetworkError = [this](auto) { m_prompts.push_back("network"); };
        Qvn::UI::CommonMsgUIProxy::ShowForceUpdateMessage = [this] { m_prompts.push_back("force update"); };
    }

    void TearDown() override {
        Zel::SDKMail::Deinit();
        // The test's handler refers to locals that ended with the test body, so it is removed
        // before the log-out and the character change below.
        Zel::V3SDKManager::Instance().UnregisterEvent(this);
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        ResetShell();
        // The cache is shut down before its memory is cleared, and only after the mail service
        // that uses it has been stopped.
        Zel::MailCacheManager::DeInit();
        Zel::MailCacheManager::ResetMemoryForTests();
        Qvn::UI::CommonMsgUIProxy::ResetToDefaults();
        Qvn::UI::LoginUIProxy::ResetToDefaultsForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::Vendor::CrashReportSdk::Reset();
        Engine::BuiltinResources::Clear();
        Engine::JavaBridge::Clear();
        BootWorld::TearDown();
    }

    static void ResetShell() {
        QvnStartupTest::ResetAppShell();
        HotFix::HotFixMgr::ResetForTests();
        Zel::SDKGateway::ResetForTests();
    }

    // The first scene with the boot component, run until the boot ends.
    void StartUp() {
        m_live = Engine::SceneObject::Create("GameBoot");
        m_live->SetActive(false);
        auto* boot = m_live->AddComponent<GameBoot>();
        boot->SetLoadType(Qvn::AssetType::RemoteBundle);
        m_live->SetActive(true);
        // Waking is not enough here: the boot's own run must have completed too. StartRun is
        // looked at only once the component is awake.
        ASSERT_TRUE(RunUntil([&] { return boot->Awaked() && boot->StartRun().IsCompleted(); }, 90))
            << "the boot did not end";
        ASSERT_TRUE(GameApp::Initialized());
        // A boot that ended by asking the player something has not succeeded, even if the shell is
        // up.
        ASSERT_TRUE(m_prompts.empty()) << m_prompts.front();
    }

    // The game's guest sign-in on this device.
    void SignIn() {
        auto player = std::make_shared<Player>();
        auto param = std::make_shared<Zel::SDKAuthInitparameter>();
        param->Udid = GameApp::I()->SDKInfoProvider->UDID();
        // The account is the device id and the game id joined by "@", so a device id abc and a
        // game id j4 give abc@j4.
        param->Account = Zel::Foundation::GetUDID() + "@" + Zel::V3SDKManager::Instance().appInfo().GameId;
        param->Password = Zel::SdkSettings::Current().anonymousPassword;
        Zel::SDKAuth::AutoLogin(param, Zel::Login::Platform::Default, player);
        ASSERT_TRUE(RunUntil([&] { return player->done || player->failure; }, 60)) << "no sign-in answer";
        ASSERT_FALSE(player->failure) << *player->failure;
        // The test reads the character's id straight away, so a sign-in that brought no character
        // has to stop here.
        ASSERT_TRUE(Zel::V3SDKManager::Instance().CharacterInfo());
    }

    QvnTest::BackendProcess m_backend;
    std::shared_ptr<Engine::SceneObject> m_live;
    std::vector<std::string> m_prompts;
};

TEST_F(StartupMailSwitchTest, ASwitchLeavesTheWriterInTheBackgroundAndKeepsTheMailsInMemory) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    auto& sdk = Zel::V3SDKManager::Instance();
    // Copied now, because the SDK's character info names the second character after the switch.
    const std::string first = sdk.CharacterInfo()->CharacterId;

    // The first character's mail box, synchronised by the mail service as the game starts it.
    std::vector<int64_t> ids;
    // Each mail has a body of 2000 characters, 2.4 million in all. The check at the switch depends
    // on the writer still being busy then, so smaller or fewer mails could let it finish first.
    const std::string body(2000, 'm');
    // Six requests of 200 mails each, the last covering 1000 to 1199. The inner loop always fills
    // a whole batch, so the total has to stay a multiple of 200.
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
        // The answer is checked before the ids are read from it, and the message is cut to 300
        // characters to keep a failure readable.
        ASSERT_TRUE(seeded.contains("nmids") && seeded["nmids"].is_array()) << seeded.dump().substr(0, 300);
        for (const auto& id : seeded["nmids"]) ids.push_back(id.get<int64_t>());
    }
    ASSERT_EQ(ids.size(), static_cast<size_t>(kMails));
    bool synced = false;
    // The callback that sets the flag refers to a local, and the service is stopped in TearDown.
    // Waiting for the flag makes sure that the whole box has been taken in before the switch.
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
    // Empty means that the event never arrived, which has to be told apart from a switch at which
    // 0 files were written.
    std::optional<size_t> writtenAtSwitch;
    // Registered after the mail service was initialised, so the count is taken once the service
    // has dealt with the event. Subscribing earlier would miss any waiting done there.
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
    // If the switch had waited for the writer, all 1200 files would be there by now. Any smaller
    // number passes.
    EXPECT_LT(*writtenAtSwitch, static_cast<size_t>(kMails)) << "the switch waited for every write";

    // The first character's mails are still in memory: read without the server.
    const size_t briefs = m_backend.RequestLog("/zel/mailserver").size();
    EXPECT_EQ(Zel::MailCacheManager::LoadMails(ids, 1).size(), static_cast<size_t>(kMails));
    // A few frames give a fetch started by the load the chance to reach the back end's log before
    // the two counts are compared.
    for (int i = 0; i < 5; ++i) m_loop->Step(0.02);
    EXPECT_EQ(m_backend.RequestLog("/zel/mailserver").size(), briefs) << "cached mails were fetched again";

    // The writer finishes in the background while the frames go on.
    EXPECT_TRUE(RunUntil([&] { return MailFiles(first) == static_cast<size_t>(kMails); }, 120))
        << MailFiles(first) << " of " << kMails << " files written";
}

}  // namespace
