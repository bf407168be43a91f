// Sign-in, silent re-sign-in, log-out and the character login against the local back end
// over HTTPS on loopback, with recording channel adapters in front.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "../BackendPeer.hpp"
#include "LoginSupport.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/NetworkFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Store/AppListing.hpp"
#include "engine/Timer.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/AccountInfo.hpp"
#include "sdk/login/Channels/AMLoginProxy.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdk/login/SdkUserTable.hpp"

namespace {

using Zel::AuthV3CallbackCode;
using Zel::SDKAuth;
using Zel::V3SDKManager;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::AuthAnswers;
using ZelTest::FakeAdapter;
using C = AuthV3CallbackCode;

std::vector<std::string> FieldNames(const nlohmann::json& entry) {
    std::vector<std::string> names;
    for (const auto& f : entry["fields"]) names.push_back(f["name"]);
    return names;
}
std::string Field(const nlohmann::json& entry, const std::string& name) {
    for (const auto& f : entry["fields"])
        if (f["name"] == name) return f.value("value", std::string("?"));
    return "(absent)";
}

struct LoginBackend : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        // Account tokens outlive the hour that the refresh tests move the clock on.
        ASSERT_TRUE(ZelTest::StartBackend(backend, login.scope.Root() / "backend", Seed()));
        ZelTest::ResetSdkNetwork(backend, 5);
        Zel::SDKGateway::ResetForTests();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        info.ClientKey = "demo-client-key";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        ASSERT_TRUE(V3SDKManager::Instance().isInit());
        // The seed's switches turn the batch log off; the milestone checks read it.
        Zel::UploadLogUtil::Instance().IsEnableBatchLog = true;
    }
    // Account tokens outlive the hour that the refresh tests move the clock on.
    virtual nlohmann::json Seed() const {
        auto seed = QvnTest::DemoSeed();
        seed["games"][0]["token_ttl"]["account"] = 4 * 3600;
        return seed;
    }
    void TearDown() override {
        ZelTest::LoginScope::Reset();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    void Wait(const AuthAnswers& got, size_t count = 1) {
        ASSERT_TRUE(loop.RunUntil([&] { return got.all.size() >= count; }, 20)) << "no answer";
        loop.Run(3);
        EXPECT_EQ(got.all.size(), count) << "one answer per call";
    }
    // The Facebook adapter of the demo seed's credential.
    FakeAdapter& Facebook() {
        FakeAdapter& fb = FakeAdapter::For(Platform::Facebook);
        fb.scripts["Init"] = {{ResultCode::OK, "ready"}};
        fb.scripts["RefreshAccessToken"] = {{ResultCode::Error, "no session"}};
        fb.scripts["Login"] = {{ResultCode::OK, "signed in", std::string(), "80417", "fb-token-secret"}};
        fb.scripts["Logout"] = {{ResultCode::OK, ""}};
        return fb;
    }
    std::shared_ptr<Zel::SDKAuthInitparameter> Param(Platform platform) {
        auto param = std::make_shared<Zel::SDKAuthInitparameter>();
        param->Platform = platform;
        param->Udid = "udid-login";
        return param;
    }
    // Past the facade's 200 ms window of the platform.
    void NextCall() { Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests(); }

    ZelTest::LoginScope login;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
};

TEST_F(LoginBackend, SignInSilentRefreshAndRevokedToken) {
    FakeAdapter& fb = Facebook();
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), true);
    Wait(got);
    EXPECT_EQ(got.Code(), 3) << got.Last().message;
    EXPECT_TRUE(got.Last().message.starts_with("Character list is empty! message=")) << got.Last().message;
    EXPECT_EQ(fb.Count("RefreshAccessToken"), 1) << "the channel's silent refresh came first";
    EXPECT_EQ(fb.Count("Login"), 1);

    auto log = backend.RequestLog("/authorize");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(FieldNames(log[0]),
              (std::vector<std::string>{"client_id", "user", "password", "scope", "device_id", "udid",
                                        "iso_country_code", "bundle_id", "revoke_old_refresh_tokens"}));
    EXPECT_EQ(Field(log[0], "user"), "facebook:80417");
    EXPECT_EQ(Field(log[0], "scope"), "auth,pay,message");
    EXPECT_EQ(Field(log[0], "udid"), "udid-login");
    EXPECT_EQ(Field(log[0], "revoke_old_refresh_tokens"), "false");
    EXPECT_EQ(log[0]["status"], 200);

    auto& manager = V3SDKManager::Instance();
    const std::string firstJwt = manager.AccountToken();
    const std::string firstRefresh = manager.RefreshToken();
    ASSERT_FALSE(firstJwt.empty());
    ASSERT_FALSE(firstRefresh.empty());
    EXPECT_EQ(manager.LastLoginPalform(), "Facebook");
    ASSERT_TRUE(SDKAuth::AuthResultInfo());
    EXPECT_EQ(SDKAuth::AuthResultInfo()->account_name, "facebook:80417");
    EXPECT_EQ(ZelTest::LoginScope::Batches("sdk_login_callback").size(), 1u);
    const std::string records = ZelTest::LoginScope::AllBatchText();
    for (const std::string& secret : {std::string("fb-token-secret"), firstJwt, firstRefresh})
        EXPECT_EQ(records.find(secret), std::string::npos) << "a secret in the batch log";
    for (const auto& entry : login.console.Entries())
        EXPECT_EQ(entry.message.find("fb-token-secret"), std::string::npos) << entry.message;

    // A returning player: the stored refresh token signs in again without the channel.
    NextCall();
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), true);
    Wait(got, 2);
    EXPECT_EQ(got.Code(), 0) << got.Last().message;
    EXPECT_EQ(fb.Count("Login"), 1);
    log = backend.RequestLog("/authorize");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(FieldNames(log[1]),
              (std::vector<std::string>{"client_id", "refresh_token", "scope", "device_id", "udid",
                                        "iso_country_code", "bundle_id", "revoke_old_refresh_tokens"}));
    EXPECT_NE(manager.AccountToken(), firstJwt);
    EXPECT_NE(manager.RefreshToken(), firstRefresh);

    // A refresh token the server revoked logs the player out and says so.
    manager.SetRefreshToken(firstRefresh);
    const int logoutsBefore = fb.Count("Logout");
    AuthAnswers revoked;
    SDKAuth::RefreshTokenV3(Platform::Facebook, revoked.Callback(), std::any());
    Wait(revoked);
    EXPECT_EQ(revoked.Code(), 6018) << revoked.Last().message;
    EXPECT_EQ(manager.AccountToken(), "");
    EXPECT_EQ(manager.RefreshToken(), "");
    EXPECT_FALSE(SDKAuth::AuthResultInfo());
    EXPECT_EQ(fb.Count("Logout"), logoutsBefore + 1) << "every adapter signed out";

    // After a log-out the refresh has no token and falls back to the channel.
    AuthAnswers again;
    SDKAuth::RefreshTokenV3(Platform::Facebook, again.Callback(), std::any());
    Wait(again);
    EXPECT_EQ(again.Code(), 8);
    EXPECT_EQ(fb.Count("RefreshAccessToken"), 2);
}

TEST_F(LoginBackend, RefusedCredentialsMapToCodes) {
    // A phone number the service does not know: every adapter is signed out, 109.
    FakeAdapter& phone = FakeAdapter::For(Platform::Phone);
    phone.scripts["Init"] = {{ResultCode::OK, ""}};
    phone.scripts["RefreshAccessToken"] = {{ResultCode::Error, "none"}};
    phone.scripts["Login"] = {{ResultCode::OK, "", std::string(), "13800000000", "pw"}};
    FakeAdapter& witness = Facebook();
    auto param = Param(Platform::Phone);
    param->Phone = "13800000000";
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(param, got.Callback(), true);
    Wait(got);
    EXPECT_EQ(got.Code(), 109) << got.Last().message;
    EXPECT_EQ(witness.Count("Logout"), 1);
    EXPECT_EQ(Field(backend.RequestLog("/authorize").back(), "user"), "phone:13800000000");
    EXPECT_EQ(V3SDKManager::Instance().LastLoginPalform(), "") << "no token, no last platform";

    // A Line token the service refuses: an unknown error, nobody signed out.
    FakeAdapter& line = FakeAdapter::For(Platform::Line);
    line.scripts["Init"] = {{ResultCode::OK, ""}};
    line.scripts["RefreshAccessToken"] = {{ResultCode::Error, "none"}};
    line.scripts["Login"] = {{ResultCode::OK, "", std::string(), "l1", "wrong"}};
    witness.calls.clear();
    NextCall();
    AuthAnswers lineGot;
    SDKAuth::InitAndLoginV3(Param(Platform::Line), lineGot.Callback(), true);
    Wait(lineGot);
    EXPECT_EQ(lineGot.Code(), 1) << lineGot.Last().message;
    EXPECT_EQ(witness.Count("Logout"), 0);
}

// The play-time check after a login: 2000 lets the player in with the check's answer, a
// failure restarts the guarded login, 2003 hands the exit to the host.
TEST_F(LoginBackend, PlayTimeCheckAfterTheLogin) {
    Facebook();
    Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("CheckAntiAddiction", "True");
    std::vector<int> script = {Zel::Codes::CODE_FAIL, Zel::Codes::CODE_SUCCEED};
    int checks = 0;
    Zel::AntiAddictionManager::Instance().SetCheckHandlerForTests([&](Zel::OnZelFinish<std::any> cb) {
        const int code = script[std::min<size_t>(checks, script.size() - 1)];
        ++checks;
        cb(true, code, "check-" + std::to_string(code), std::string("check-data"));
    });
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), true);
    Wait(got);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(got.Code(), 0) << "the empty character list turned into the check's success";
    EXPECT_EQ(got.Last().message, "check-2000");
    EXPECT_EQ(got.Last().data, "check-data");

    script = {Zel::Codes::CODE_CANCELED};
    checks = 0;
    std::optional<ResultCode> exit;
    Zel::AntiAddictionManager::Instance().ExitCallBack = [&](ResultCode code, const std::string&) {
        exit = code;
    };
    NextCall();
    AuthAnswers left;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), left.Callback(), true);
    ASSERT_TRUE(loop.RunUntil([&] { return exit.has_value(); }, 20));
    loop.Run(5);
    EXPECT_EQ(*exit, ResultCode::ExitGame);
    EXPECT_FALSE(left.Has()) << "the host's exit replaces the answer";

    // A check that never passes ends after a bounded number of restarts.
    script = {Zel::Codes::CODE_FAIL};
    checks = 0;
    NextCall();
    AuthAnswers failing;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), failing.Callback(), true);
    Wait(failing);
    EXPECT_EQ(failing.Code(), 1);
    EXPECT_EQ(checks, 3);
}

// Binding a Google sign-in to the signed-in Facebook account: the Google adapter signs out
// and in again, its credential is authorised on the side, its (new) account has no
// characters, and the link moves it over; the session keeps its token.
// A provider account without a character binds to the device's guest; when the guest cannot
// sign in, the caller hears the failure and no half-set session (the provider's account and
// adapter) is left behind.
TEST_F(LoginBackend, FailedGuestOfTheAutomaticBindingLeavesNoSession) {
    FakeAdapter& fb = Facebook();
    DemoPhone::ChannelFakes::GlobalScript script;
    script.customParams["AutoBinding"] = "true";
    DemoPhone::ChannelFakes::InstallGlobalSDK(script);
    Zel::GlobalSDK::Instance().ResetForTests();
    Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("AutoBinding", "true");
    ASSERT_TRUE(Zel::SDKAuthParameterTool::GetCustomParamsBool(Zel::AuthParameterKey::AutoBinding));

    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), true);
    Wait(got);
    EXPECT_NE(got.Code(), 0) << got.Last().message;
    EXPECT_NE(got.Code(), 3) << "the guest's failure, not the empty character list";
    EXPECT_EQ(V3SDKManager::Instance().AccountToken(), "") << "the provider's account is signed out";
    EXPECT_FALSE(SDKAuth::AuthResultInfo());
    EXPECT_GE(fb.Count("Logout"), 1) << "the provider's adapter is signed out";
    EXPECT_TRUE(backend.RequestLog("/account_link").empty()) << "nothing is bound";
    Zel::GlobalSDK::Instance().ResetForTests();
    Engine::JavaBridge::Clear();
}

TEST_F(LoginBackend, BindAFurtherSignIn) {
    Facebook();
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), false);
    Wait(got);
    ASSERT_EQ(got.Code(), 0) << got.Last().message;
    const std::string token = V3SDKManager::Instance().AccountToken();

    FakeAdapter& google = FakeAdapter::For(Platform::GooglePlusV3);
    google.scripts["Init"] = {{ResultCode::OK, ""}};
    google.scripts["Logout"] = {{ResultCode::OK, ""}};
    google.scripts["Login"] = {{ResultCode::OK, "", std::string(), "g1", "g-token-secret"}};
    AuthAnswers bound;
    SDKAuth::BindAccountV3(Param(Platform::GooglePlusV3), bound.Callback());
    Wait(bound);
    EXPECT_EQ(bound.Code(), 0) << bound.Last().message;
    EXPECT_EQ(bound.Last().message, "BIND_SUCCESS!");
    EXPECT_EQ(google.calls, (std::vector<std::string>{"Init", "Logout", "Login"}));
    EXPECT_EQ(V3SDKManager::Instance().AccountToken(), token) << "the session is not touched";
    const auto side = backend.RequestLog("/authorize").back();
    EXPECT_EQ(FieldNames(side), (std::vector<std::string>{"client_id", "user", "password", "scope",
                                                          "device_id", "udid", "client_key"}));
    EXPECT_EQ(Field(side, "user"), "googleplusv3:g1");
    const auto link = backend.RequestLog("/account_link");
    ASSERT_EQ(link.size(), 1u);
    const auto linkFields = FieldNames(link[0]);
    ASSERT_GE(linkFields.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(linkFields.begin(), linkFields.begin() + 4),
              (std::vector<std::string>{"for_user", "user", "bound_sns", "password"}))
        << "the link's own fields first, in order";

    // The same sign-in again: the server refuses, 5000.
    AuthAnswers twice;
    SDKAuth::BindAccountV3(Platform::GooglePlusV3, twice.Callback(), "");
    Wait(twice);
    EXPECT_EQ(twice.Code(), 5000) << twice.Last().message;

    // A channel sign-in that fails ends the binding with the channel's code.
    google.scripts["Login"] = {{ResultCode::Error, "user canceled"}};
    AuthAnswers cancelled;
    SDKAuth::BindAccountV3(Platform::GooglePlusV3, cancelled.Callback(), "");
    Wait(cancelled);
    EXPECT_EQ(cancelled.Code(), 5);
}

// Verification codes, real-name certification and the lookup, with the account token.
TEST_F(LoginBackend, CodesCertificationAndLookup) {
    Facebook();
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), false);
    Wait(got);
    ASSERT_EQ(got.Code(), 0) << got.Last().message;
    auto& impl = Zel::SDKAuthImplement::Instance();

    // The code services name the game by the product name the engine gives, not the game id.
    const std::string productName = Engine::AppListing::ProductName();
    Engine::AppListing::SetProductName("Qvn Quest");
    const std::string phone = "13800000000";
    AuthAnswers codes;
    SDKAuth::RequestPhoneCode(phone, codes.Callback());
    Wait(codes);
    EXPECT_EQ(codes.Code(), 0) << codes.Last().message;
    const auto phoneAsk = backend.RequestLog("/sms/verification/code").back();
    EXPECT_EQ(FieldNames(phoneAsk), (std::vector<std::string>{"phone_number", "game_name", "client_id"}));
    EXPECT_EQ(Field(phoneAsk, "game_name"), "Qvn Quest");
    AuthAnswers mailCode;
    impl.GetMailboxCode("player@example.com", mailCode.Callback());
    Wait(mailCode);
    EXPECT_EQ(mailCode.Code(), 0) << mailCode.Last().message;
    const auto mailAsk = backend.RequestLog("/email/verification/code").back();
    EXPECT_EQ(FieldNames(mailAsk), (std::vector<std::string>{"email", "game_name", "language", "client_id"}));
    EXPECT_EQ(Field(mailAsk, "game_name"), "Qvn Quest");
    EXPECT_EQ(Field(mailAsk, "language"), Zel::Foundation::LocaleLanguageCode());
    Engine::AppListing::SetProductName(productName);
    const auto outbox = backend.Admin("GET", "/admin/outbox").Json();
    std::string sent;
    for (const auto& m : outbox["messages"])
        if (m["channel"] == "sms" && m["to"] == phone) sent = m["code"];
    ASSERT_EQ(sent.size(), 6u) << outbox.dump();
    // A wrong code is refused although the server answers with status 200.
    AuthAnswers verify;
    impl.VerifyPhoneCode(phone, sent == "000000" ? "111111" : "000000", verify.Callback());
    Wait(verify);
    EXPECT_EQ(verify.Code(), 1) << verify.Last().data;
    impl.VerifyPhoneCode(phone, sent, verify.Callback());
    Wait(verify, 2);
    EXPECT_EQ(verify.Code(), 0) << verify.Last().data;
    // The demo game allows three codes a minute: the fourth is refused.
    for (size_t i = 2; i <= 4; ++i) {
        SDKAuth::RequestPhoneCode(phone, codes.Callback());
        Wait(codes, i);
    }
    EXPECT_EQ(codes.all[2].code, C::AUTH_SUCCESS);
    EXPECT_EQ(codes.Code(), 5020);
    EXPECT_EQ(codes.Last().message, "get phone code exceed limit");

    // Real name: a refused number leaves the state, a valid one certifies the account.
    std::vector<std::pair<int, std::string>> certs;
    std::optional<Zel::AntiAddictionInfo> info;
    auto into = [&](AuthV3CallbackCode code, const std::string& message, const std::any& data) {
        certs.emplace_back(static_cast<int>(code), message);
        if (const auto* record = std::any_cast<Zel::AntiAddictionInfo>(&data)) info = *record;
    };
    SDKAuth::makeCertification("Name", "110105194912310021", into);
    ASSERT_TRUE(loop.RunUntil([&] { return certs.size() == 1; }, 20));
    EXPECT_EQ(certs[0].first, 1);
    EXPECT_TRUE(certs[0].second.starts_with("ErrorCode invalid. message=")) << certs[0].second;
    SDKAuth::makeCertification("Name", "11010519491231002X", into);
    ASSERT_TRUE(loop.RunUntil([&] { return certs.size() == 2; }, 20));
    EXPECT_EQ(certs[1], (std::pair<int, std::string>{0, "Success!"}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Status, Zel::CertifiedStatus::Certified);
    EXPECT_TRUE(info->IsAdult);
    EXPECT_EQ(info->FailCount, 1) << "the refused try counted";
    EXPECT_EQ(SDKAuth::GetCertificationInfo().Status, Zel::CertifiedStatus::Certified);

    // The lookup lists the sign-ins of the account.
    std::optional<std::vector<Zel::ChannelAccount>> entries;
    SDKAuth::AccountFind([&](AuthV3CallbackCode code, const std::string&, const std::any& data) {
        EXPECT_EQ(code, C::AUTH_SUCCESS);
        if (const auto* list = std::any_cast<std::vector<Zel::ChannelAccount>>(&data)) entries = *list;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return entries.has_value(); }, 20));
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].UserType, Platform::Facebook);
    EXPECT_EQ((*entries)[0].UserName, "80417");
    std::optional<Zel::AccountInfo> account;
    SDKAuth::FindAccount([&](AuthV3CallbackCode code, const std::string&, const std::any& data) {
        EXPECT_EQ(code, C::AUTH_SUCCESS);
        if (const auto* found = std::any_cast<Zel::AccountInfo>(&data)) account = *found;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return account.has_value(); }, 20));
    ASSERT_TRUE(account->Accounts);
    EXPECT_EQ(account->Accounts->size(), 1u);
    EXPECT_EQ(account->IdCard, "certified");
    EXPECT_EQ(account->Language, "en");

    // A refused lookup still answers a record whose account list is set, and empty.
    ASSERT_GE(backend.AddKnob({{"path", backend.RequestLog("/account/find").back()["path"]},
                               {"error_code", 4010},
                               {"error_msg", "refused"},
                               {"count", 1}}),
              0);
    AuthAnswers refusedFind;
    std::optional<Zel::AccountInfo> refusedInfo;
    SDKAuth::FindAccount([&](AuthV3CallbackCode code, const std::string& message, const std::any& data) {
        refusedFind.Callback()(code, message, data);
        if (const auto* found = std::any_cast<Zel::AccountInfo>(&data)) refusedInfo = *found;
    });
    Wait(refusedFind);
    EXPECT_EQ(refusedFind.Code(), 1);
    EXPECT_TRUE(refusedFind.Last().message.starts_with("Response error code.errorCode=4010 message="))
        << refusedFind.Last().message;
    ASSERT_TRUE(refusedInfo);
    ASSERT_TRUE(refusedInfo->Accounts) << "the lookup sets the list before it reads";
    EXPECT_TRUE(refusedInfo->Accounts->empty());
    EXPECT_FALSE(refusedInfo->IdCard);

    // Without an account token nothing is sent.
    SDKAuth::LogOutV3(Zel::SDKAuth::AuthCallBack());
    AuthAnswers refused;
    SDKAuth::AccountFind(refused.Callback());
    ASSERT_TRUE(refused.Has());
    EXPECT_EQ(refused.Code(), 2);
    EXPECT_EQ(refused.Last().message, "Missing account id!");
}

struct Game : Zel::IAuthCallBack {
    std::string pick;
    std::optional<std::string> success;
    std::optional<std::pair<AuthV3CallbackCode, std::string>> failure;
    std::vector<std::string> offered;
    Engine::Task<std::string> FilterCharacter(std::vector<Zel::CharacterStruct> characters) override {
        for (const auto& c : characters) offered.push_back(c.CharacterId);
        return Engine::FromResult(pick);
    }
    void OnSuccess(const std::string& data) override { success = data; }
    void OnCancel() override { failure.emplace(C::AUTH_USER_CANCEL, "cancel"); }
    void OnFail(AuthV3CallbackCode code, const std::string& message) override {
        failure.emplace(code, message);
    }
    bool Done() const { return success || failure; }
};

TEST_F(LoginBackend, AutoLoginToACharacterAndTheHourlyRefresh) {
    ZelTest::ManualClock clock(Engine::DateTime::UtcNow());
    Facebook();
    std::vector<std::string> logins;
    int listener = 0;
    V3SDKManager::Instance().RegisterEvent(
        Zel::V3EventType::OnCharacterLogin,
        [&](const Zel::EventArgs& args) { logins.push_back(std::any_cast<std::string>(args.at(0))); },
        &listener);
    auto game = std::make_shared<Game>();
    Zel::ObjectMap clientInfo;
    clientInfo.InsertOrAssign("server_id", Zel::Object("s7"));
    auto param = Param(Platform::Default);
    param->ClientInfo = clientInfo;
    // The refresh timer runs on the engine clock and is armed within this span.
    const int64_t beforeLogin = Engine::Timer::NowMs();
    SDKAuth::AutoLogin(param, Platform::Facebook, game);
    ASSERT_TRUE(loop.RunUntil([&] { return game->Done(); }, 20));
    const int64_t afterLogin = Engine::Timer::NowMs();
    ASSERT_TRUE(game->success) << (game->failure ? game->failure->second : "");
    ASSERT_EQ(game->offered.size(), 1u) << "query-or-create made the first character";
    const std::string character = game->offered[0];
    EXPECT_EQ(logins, std::vector<std::string>{character});
    EXPECT_EQ(V3SDKManager::Instance().CharacterInfo()->CharacterId, character);
    EXPECT_EQ(V3SDKManager::Instance().CharacterInfo()->ServerId, "s7");
    const std::string firstCharacterToken = Zel::Utils::GlobalUtil::sCharacterJwtToken.Get();
    EXPECT_FALSE(firstCharacterToken.empty());
    EXPECT_TRUE(Zel::SDKAuthRefreshManager::Instance().Running());
    EXPECT_EQ(backend.RequestLog("/authorize/character").size(), 1u);

    // One hour on: the account token, then the character token, are renewed.
    const std::string accountToken = V3SDKManager::Instance().AccountToken();
    clock.AdvanceMs(3599000);
    ZelTest::StepClockTo(loop, beforeLogin + 3599000);
    loop.Run(10);
    EXPECT_TRUE(backend.RequestLog("/refresh/token").empty()) << "not before the hour";
    clock.AdvanceMs(1000);
    ZelTest::StepClockTo(loop, afterLogin + 3600001);
    ASSERT_TRUE(loop.RunUntil([&] { return backend.RequestLog("/authorize/character").size() == 2; }, 20));
    loop.Run(5);
    EXPECT_EQ(backend.RequestLog("/refresh/token").size(), 1u);
    EXPECT_NE(V3SDKManager::Instance().AccountToken(), accountToken);
    EXPECT_FALSE(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get().empty());

    // An account-refresh answer without data ends there; one that is present but no object still goes
    // on to renew the character token.
    auto& refresh = Zel::SDKAuthRefreshManager::Instance();
    refresh.RefreshAccountTokenCallback(true, "", "");
    loop.Run(10);
    EXPECT_EQ(backend.RequestLog("/authorize/character").size(), 2u) << "no data: no character renewal";
    refresh.RefreshAccountTokenCallback(true, "", "[]");
    ASSERT_TRUE(loop.RunUntil([&] { return backend.RequestLog("/authorize/character").size() == 3; }, 20));
    loop.Run(5);

    // A blank character is refused at once; the refresh keeps running.
    AuthAnswers got;
    SDKAuth::SetCharacterInfo(std::make_shared<Zel::SDKCharacterInfo>(), got.Callback());
    ASSERT_TRUE(got.Has());
    EXPECT_EQ(got.Code(), 7);
    EXPECT_EQ(got.Last().message, "Zel SDK Error: SetCharacterInfo character is empty!");
    EXPECT_TRUE(Zel::SDKAuthRefreshManager::Instance().Running());

    // A character of another account: the amended message, code 7.
    auto stranger = std::make_shared<Zel::SDKCharacterInfo>();
    stranger->CharacterId = "999999";
    SDKAuth::SetCharacterInfo(stranger, got.Callback());
    Wait(got, 2);
    EXPECT_EQ(got.Code(), 7);
    EXPECT_NE(
        got.Last().message.find(" CharacterId:999999 accountId:" + V3SDKManager::Instance().AccountId()),
        std::string::npos)
        << got.Last().message;
    EXPECT_FALSE(Zel::SDKAuthRefreshManager::Instance().Running()) << "stopped for the new character";
    V3SDKManager::Instance().UnregisterEvent(Zel::V3EventType::OnCharacterLogin, &listener);

    // A pick that names no listed character fails the one-call login.
    auto picky = std::make_shared<Game>();
    picky->pick = "no-such-id";
    NextCall();
    SDKAuth::AutoLogin(Param(Platform::Default), Platform::Facebook, picky);
    ASSERT_TRUE(loop.RunUntil([&] { return picky->Done(); }, 20));
    ASSERT_TRUE(picky->failure);
    EXPECT_EQ(picky->failure->second, "No matching character info");
}

TEST_F(LoginBackend, LogOutClearsTheSessionEveryTime) {
    FakeAdapter& fb = Facebook();
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(Platform::Facebook), got.Callback(), false);
    Wait(got);
    ASSERT_EQ(got.Code(), 0) << got.Last().message;
    EXPECT_FALSE(got.Last().data.empty()) << "without the character query the account answer is the data";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        AuthAnswers out;
        SDKAuth::LogOutV3(out.Callback());
        ASSERT_EQ(out.all.size(), 1u);
        EXPECT_EQ(out.Code(), 0);
        EXPECT_EQ(out.Last().message, "success");
        EXPECT_EQ(V3SDKManager::Instance().AccountToken(), "");
        EXPECT_EQ(V3SDKManager::Instance().RefreshToken(), "");
        EXPECT_FALSE(SDKAuth::AuthResultInfo());
        EXPECT_EQ(fb.Count("Logout"), round);
    }
    // The platform stays initialised: a new sign-in needs no new init.
    EXPECT_TRUE(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Facebook));
}

}  // namespace

namespace {

// The guest account: the adapter's own sign-in at the anonymous authorisation, then the
// account authorisation, its stored pair and the automatic login that falls back to it.
struct AnonymousLogin : LoginBackend {
    nlohmann::json Seed() const override {
        auto seed = LoginBackend::Seed();
        seed["games"][0]["anonymous_password"] = Zel::SdkSettings::Current().anonymousPassword;
        return seed;
    }
    void SetUp() override {
        Zel::AMLoginProxy::BootstrapInit();
        LoginBackend::SetUp();
    }
    Zel::AMLoginProxy& Adapter() { return *Zel::AMLoginProxy::Inst(); }
    std::vector<std::pair<ResultCode, std::string>> answers;
    Zel::SDKLogin::LoginCallBack Into() {
        return [this](ResultCode code, const std::string& msg, const std::any&) {
            answers.emplace_back(code, msg);
        };
    }
};

TEST_F(AnonymousLogin, AutoLoginFallsBackToTheGuestAndKeepsThePair) {
    ASSERT_EQ(Zel::Login::Proxy::P(Platform::Anonymous), &Adapter());
    // Before any sign-in the channel user is absent: no data at all, not a null record.
    auto userInfoData = [&] {
        std::optional<std::any> got;
        Adapter().GetUserInfoWithThirdChannel(
            [&](ResultCode code, const std::string& msg, const std::any& data) {
                EXPECT_EQ(code, ResultCode::OK);
                EXPECT_EQ(msg, "success");
                got = data;
            },
            std::any());
        return got;
    };
    ASSERT_TRUE(userInfoData());
    EXPECT_FALSE(userInfoData()->has_value());
    // Before an init the adapter sends nothing.
    auto unready = Param(Platform::Anonymous);
    unready->Account = "a";
    unready->Password = "p";
    Zel::SDKAuthImplement::Instance().mInitializeed.emplace();
    (*Zel::SDKAuthImplement::Instance().mInitializeed)[Platform::Anonymous] = unready;
    Adapter().Login(Into(), false, "");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, "Anonymous login,not initialed?");
    unready->Udid = "";
    Adapter().Init(Into(), "", "", false);
    EXPECT_EQ(answers.back().second, "Anonymous init, uuid is empty.");
    EXPECT_TRUE(backend.RequestLog("/authorize/anonymous").empty());

    // No earlier sign-in: the one-call login signs the device's guest in.
    auto game = std::make_shared<Game>();
    SDKAuth::AutoLogin(Param(Platform::Default), Platform::Default, game);
    ASSERT_TRUE(loop.RunUntil([&] { return game->Done(); }, 20));
    ASSERT_TRUE(game->success) << (game->failure ? game->failure->second : "");
    const std::string account = Zel::Foundation::GetUDID() + "@demo";
    const std::string password = Zel::SdkSettings::Current().anonymousPassword;
    auto anonymous = backend.RequestLog("/authorize/anonymous");
    ASSERT_EQ(anonymous.size(), 1u);
    EXPECT_EQ(FieldNames(anonymous[0]),
              (std::vector<std::string>{"client_id", "client_key", "device_id", "user", "password", "scope",
                                        "udid", "bundle_id"}));
    EXPECT_EQ(Field(anonymous[0], "user"), account);
    EXPECT_EQ(Field(backend.RequestLog("/authorize").back(), "user"), "anonymous:" + account);
    EXPECT_EQ(Engine::Prefs::GetString(Zel::AMLoginProxy::PREFS_LAST_KEY_USER), account);
    EXPECT_EQ(Engine::Prefs::GetString(Zel::AMLoginProxy::PREFS_LAST_KEY_TOKEN), "") << "no clear password";
    EXPECT_EQ(Engine::ProtectedStorage::Get(Zel::AMLoginProxy::PREFS_LAST_KEY_TOKEN), password);
    auto last = Zel::SdkUserTable::Ins().GetLastInfo();
    ASSERT_TRUE(last) << "the guest's sign-in is the table's latest row";
    EXPECT_EQ(last->LoginType, static_cast<int32_t>(Platform::Anonymous));

    // The stored pair answers a refresh while the configured guest is the same.
    answers.clear();
    Adapter().RefreshAccessToken(Into(), false);
    EXPECT_EQ(answers.back().first, ResultCode::OK);
    Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Anonymous)->Password = "654321";
    Adapter().RefreshAccessToken(Into(), false);
    EXPECT_EQ(answers.back().second, "Not matched");
    ASSERT_TRUE(userInfoData() && userInfoData()->has_value()) << "signed in: the channel user";
    Adapter().Logout(Into());
    EXPECT_FALSE(Engine::ProtectedStorage::Get(Zel::AMLoginProxy::PREFS_LAST_KEY_TOKEN));
    EXPECT_FALSE(userInfoData()->has_value()) << "signed out: absent again";
    auto empty = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Anonymous);
    empty->Account = "";
    empty->Password = "";
    Adapter().RefreshAccessToken(Into(), false);
    EXPECT_EQ(answers.back().second, "Token is empty");

    // A later one-call login takes the table's platform and leaves the blank account.
    NextCall();
    auto again = std::make_shared<Game>();
    auto blank = Param(Platform::Default);
    SDKAuth::AutoLogin(blank, Platform::Default, again);
    ASSERT_TRUE(loop.RunUntil([&] { return again->Done(); }, 20));
    EXPECT_EQ(blank->Platform, Platform::Anonymous);
    EXPECT_EQ(blank->Account.value_or(""), "");
    ASSERT_TRUE(again->failure);
    EXPECT_EQ(again->failure->second, "Anonymous init, account empty.");
}

TEST_F(AnonymousLogin, RefusedGuestsGoThroughTheErrorMapping) {
    struct Case {
        const char* what;
        std::string password, device;
        int expected;
    };
    const Case cases[] = {
        {"wrong guest password", "111111", "device-ok", 1},
        {"banned device", Zel::SdkSettings::Current().anonymousPassword, "banned-device", 9006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCall();
        Zel::Utils::GlobalUtil::sDeviceId.Set(c.device);
        auto param = Param(Platform::Anonymous);
        param->Account = "guest-1";
        param->Password = c.password;
        AuthAnswers got;
        SDKAuth::InitAndLoginV3(param, got.Callback(), true);
        Wait(got);
        EXPECT_EQ(got.Code(), c.expected) << got.Last().message;
        EXPECT_TRUE(got.Last().message.starts_with("ZEL Request error ")) << got.Last().message;
        EXPECT_EQ(V3SDKManager::Instance().AccountToken(), "");
    }
    Zel::Utils::GlobalUtil::sDeviceId.Set("");
}

}  // namespace
