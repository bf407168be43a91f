// The delegating channels against the local back end. The global Android channel's e-mail
// sign-in: the picker's code request signs the device's guest in first, the code goes out by
// mail, the typed code signs in with the mailbox adapter, and the login implementation
// authorises the mailbox account the channel reports; a bind then lists the providers bound
// to it. The desktop and iOS channel's bind view marks the bound providers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../../BackendPeer.hpp"
#include "../LoginSupport.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/Channels/AMLoginProxy.hpp"
#include "sdk/login/Channels/AndroidGlobalLogin.hpp"
#include "sdk/login/Channels/MailboxLoginProxy.hpp"
#include "sdk/login/Channels/OtherChannelLogin.hpp"
#include "sdk/login/OAuth/UI/LoginGroupView.hpp"
#include "support/phone/GlobalChannelFakes.hpp"

namespace {

namespace Picker = TestPhone::GlobalChannelFakes;
using Zel::AndroidGlobalLogin;
using Zel::SDKAuth;
using Zel::Login::Platform;
using ZelTest::AuthAnswers;

// SentCode filters the outbox on this address, and the authorised user is expected to be "email:"
// followed by it.
constexpr const char* kMail = "ann.global@example.org";

// Reads one field of a logged request, the first match if a name occurs twice. "(absent)" means no
// such field and "?" a field without a value, so a failed comparison shows which of the two
// happened.
std::string Field(const nlohmann::json& entry, const std::string& name) {
    for (const auto& f : entry["fields"])
        if (f["name"] == name) return f.value("value", std::string("?"));
    return "(absent)";
}

struct GlobalEmail : testing::Test {
    void SetUp() override {
        // The real guest, mailbox and channel adapters.
        Zel::AMLoginProxy::BootstrapInit();
        Zel::MailboxLoginProxy::BootstrapInit();
        AndroidGlobalLogin::BootstrapInit();
        login.Hold(Zel::AMLoginProxy::Inst());
        login.Hold(Zel::MailboxLoginProxy::Inst());
        login.Hold(AndroidGlobalLogin::Inst());
        // A skip or a failed ASSERT in SetUp drops the test body, but TearDown still runs, so it
        // has to cope with a back end that was not started.
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        auto seed = QvnTest::DemoSeed();
        // The test's record carries no password, so the seeded game must accept the one in the SDK
        // settings. With a different one the guest would be refused and no code would be
        // requested.
        seed["games"][0]["anonymous_password"] = Zel::SdkSettings::Current().anonymousPassword;
        ASSERT_TRUE(ZelTest::StartBackend(backend, login.scope.Root() / "backend", seed));
        ZelTest::ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        Picker::Install();
        Zel::SDKGateway::ResetForTests();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        info.ClientKey = "demo-client-key";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
    }
    void TearDown() override {
        // The adapters live for the process: a credential left here (the guest's is the
        // settings' short default) would count as a later test's secret.
        if (auto* adapter = AndroidGlobalLogin::Inst()) adapter->Logout({});
        if (auto* adapter = Zel::AMLoginProxy::Inst()) adapter->Logout({});
        if (auto* adapter = Zel::MailboxLoginProxy::Inst()) adapter->Logout({});
        ZelTest::LoginScope::Reset();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        // Fake Java threads may still be delivering an answer; they have to be idle before the
        // bridge goes.
        Engine::JavaThreads::WaitIdle();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    // Pumps the loop until the condition holds or the bound of 20 is reached. A timeout is just a
    // false result, so callers wrap it in ASSERT_TRUE.
    bool Until(const std::function<bool()>& done) { return loop.RunUntil(done, 20); }
    // Each match overwrites the one before, so the last listed mail to kMail wins. Without a match
    // the result is empty, which the caller's length check catches.
    std::string SentCode() {
        const auto outbox = backend.Admin("GET", "/admin/outbox").Json();
        std::string sent;
        for (const auto& m : outbox["messages"])
            if (m["channel"] == "email" && m["to"] == kMail) sent = m["code"];
        return sent;
    }

    // Members are destroyed in reverse order: the loop, then the back end, then the login scope
    // whose root directory holds the back end's files.
    ZelTest::LoginScope login;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
};

TEST_F(GlobalEmail, CodeRequestSignsTheGuestInThenTheMailboxAccountSignsIn) {
    auto record = std::make_shared<Zel::SDKAuthInitparameter>();
    record->Platform = Platform::AndroidGlobal;
    record->Account = Zel::Foundation::GetUDID() + "@demo";
    record->Udid = "udid-global";
    AuthAnswers signedIn;
    SDKAuth::InitAndLoginV3(record, signedIn.Callback(), false);
    ASSERT_TRUE(Until([] { return !Picker::Showings().empty(); })) << "no picker";
    EXPECT_EQ(Picker::Showings()[0], R"({"gameId":"demo"})");

    // No account token yet: the guest signs in, then the code is requested.
    ASSERT_TRUE(
        Picker::Choose("email", std::string(R"("action":"GetEmailCode","emailAddress":")") + kMail + "\""));
    // The wait is on the picker's own results because signedIn stays empty during this step.
    ASSERT_TRUE(Until([] { return !Picker::CodeResults().empty(); })) << "the picker heard nothing";
    const auto result = Picker::CodeResults()[0];
    EXPECT_TRUE(result.isSuccess) << result.message;
    EXPECT_EQ(result.errorCode, 0);
    // rfind with position 0 is a prefix test, so the rest of the message may vary.
    EXPECT_EQ(result.message.rfind("GetMailboxCode result msg: ", 0), 0u) << result.message;
    EXPECT_EQ(backend.RequestLog("/authorize/anonymous").size(), 1u);
    EXPECT_FALSE(signedIn.Has()) << "a code request does not answer the caller";
    const std::string code = SentCode();
    // Stops here if no mail was found, as the code is pasted into the next choice.
    ASSERT_EQ(code.size(), 6u);

    // The argument is a run of JSON members without outer braces: with code 123456 it ends in
    // "emailCode":"123456".
    ASSERT_TRUE(Picker::Choose("Email", std::string(R"("action":"VerifyEmailCode","emailAddress":")") +
                                            kMail + R"(","emailCode":")" + code + "\""));
    ASSERT_TRUE(Until([&] { return signedIn.Has(); }));
    EXPECT_EQ(signedIn.Code(), 0) << signedIn.Last().message;
    EXPECT_EQ(Field(backend.RequestLog("/authorize").back(), "user"), std::string("email:") + kMail)
        << "the login implementation authorised the provider the channel reports";
    // The provider is kept as text in the prefs, and GetLastLoginPlatform gives it as the enum
    // value.
    EXPECT_EQ(Engine::Prefs::GetString(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM), "Email");
    EXPECT_EQ(AndroidGlobalLogin::Inst()->GetLastLoginPlatform(), Platform::Email);
    EXPECT_FALSE(Picker::PickerOpen());
    EXPECT_FALSE(login.console.Contains(code)) << "the code stays out of the log";

    // A bind lists the providers bound to the signed-in account.
    const size_t shown = Picker::Showings().size();
    // No callback is passed, so the outcome is watched through the picker. Showings accumulate: if
    // one was recorded before, the wait ends at the second.
    Zel::SDKLogin::Login(Platform::AndroidGlobal, {}, false, "isBind");
    ASSERT_TRUE(Until([&] { return Picker::Showings().size() > shown; })) << "no bind picker";
    const auto option = nlohmann::json::parse(Picker::Showings().back());
    EXPECT_EQ(option["bind"], true);
    EXPECT_EQ(option["gameId"], "demo");
    ASSERT_TRUE(option["bindPlatform"].is_array()) << option.dump();
    // A membership check, so further bound providers in the list would not fail the test.
    EXPECT_NE(std::find(option["bindPlatform"].begin(), option["bindPlatform"].end(), "Email"),
              option["bindPlatform"].end())
        << option.dump();
}

// The desktop and iOS channel's bind view marks the providers bound to the signed-in account.
struct OtherChannelBind : GlobalEmail {
    // The base SetUp comes last because it may return early on a skip or failed ASSERT. That
    // leaves just the base function, so any step placed after it would still run.
    void SetUp() override {
        Zel::OtherChannelLogin::BootstrapInit();
        login.Hold(Zel::OtherChannelLogin::Inst());
        Zel::OtherChannelLogin::ResetForTests();
        GlobalEmail::SetUp();
    }
    void TearDown() override {
        Zel::OtherChannelLogin::ResetForTests();
        // Drops the registered factories, which hold the item and view templates through their
        // captures.
        Engine::BuiltinResources::Clear();
        GlobalEmail::TearDown();
    }
};

TEST_F(OtherChannelBind, TheBindViewMarksTheBoundProviders) {
    // Creates an account that already has a Facebook identity. No sign-in runs in this test; the
    // account's token and id are written straight into the SDK's result.
    const nlohmann::json account =
        backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", "facebook:80417"}}).Json();
    // The JSON object is const, and reading a missing key from it with [] is not allowed, so the
    // key is checked first.
    ASSERT_TRUE(account.contains("jwt")) << account.dump();
    auto auth = Zel::V3SDKManager::Instance().AuthResultInfo();
    auth->jwt = account["jwt"];
    auth->account_id_str = std::to_string(account["account_id"].get<int64_t>());

    // The view's template with its item template: a button with a "Bind" mark.
    auto item = Engine::SceneObject::CreateTemplate("LoginPlatformItem");
    item->AddComponent<Engine::RectTransform>();
    item->AddComponent<Engine::Button>();
    // The child's name matters: the final checks find the mark with FindChild("Bind").
    Engine::SceneObject::Create("Bind", item.get())->AddComponent<Engine::RectTransform>();
    auto view = Engine::SceneObject::CreateTemplate(Zel::OtherChannelLogin::ViewTemplate);
    view->AddComponent<Engine::RectTransform>();
    // The factories capture the shared pointers by value, which keeps both templates alive until
    // the resources are cleared.
    Engine::BuiltinResources::Register(Zel::OAuth::UI::LoginGroupView::ItemPrefabPath,
                                       [item] { return item; });
    Engine::BuiltinResources::Register(Zel::OtherChannelLogin::ViewTemplate, [view] { return view; });

    auto record = std::make_shared<Zel::SDKAuthInitparameter>();
    record->Platform = Platform::OtherChannel;
    record->Udid = "udid-other";
    // Assigning a new table replaces earlier entries, leaving this record as the single one.
    Zel::SDKAuthImplement::Instance().mInitializeed =
        Zel::SDKAuthImplement::ParameterTable{{Platform::OtherChannel, record}};
    // The temporary stream closes at the end of the statement, so the file is complete before Init
    // is called. A stream creates no directories, so the assets folder must already exist.
    std::ofstream(std::filesystem::path(Engine::Application::StreamingAssetsPath()) /
                  Zel::OtherChannelLogin::_configFileName)
        << R"(<resources><string name="support_platform">google,facebook</string></resources>)";
    bool ready = false;
    Zel::SDKLogin::Init(
        Platform::OtherChannel,
        [&](Zel::Login::ResultCode code, const std::string&, const std::any&) {
            ready = code == Zel::Login::ResultCode::OK;
        },
        "", "");
    // Nothing pumps the loop after Init, so its callback has to run before Init returns.
    ASSERT_TRUE(ready);

    Zel::SDKLogin::Login(Platform::OtherChannel, {}, false, "isBind");
    // The view is likewise expected as soon as Login returns; the bound accounts arrive later,
    // hence the wait below.
    auto* groupView = Zel::OtherChannelLogin::Inst()->View();
    ASSERT_NE(groupView, nullptr);
    ASSERT_TRUE(Until([&] { return !groupView->BindedAccounts().empty(); })) << "no account lookup answer";
    // The account was created as "facebook:80417", and the part before the colon is the provider
    // name reported here.
    EXPECT_EQ(groupView->BindedAccounts(), (std::vector<std::string>{"facebook"}));
    // One item per configured platform, in the order of the list: google at 0, facebook at 1.
    // ASSERT protects the indexing that follows.
    ASSERT_EQ(groupView->Items().size(), 2u);
    EXPECT_FALSE(groupView->Items()[0]->FindChild("Bind")->ActiveSelf()) << "google is not bound";
    EXPECT_TRUE(groupView->Items()[1]->FindChild("Bind")->ActiveSelf()) << "facebook is bound";
}

}  // namespace
