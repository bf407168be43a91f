// The internal channel's login screen against the local back end: the hooks that the
// domestic adapter installs on each refresh (SMS code request and phone-code sign-in with a
// guest account first, account switch, bound platforms), played from the scripted screen,
// and the guest and WeChat sign-ins that the library reports.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../BackendPeer.hpp"
#include "../LoginSupport.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/Channels/AMLoginProxy.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/Channels/PhoneLoginProxy.hpp"
#include "support/Nginx.hpp"
#include "support/phone/DomesticLoginFakes.hpp"

namespace {

namespace Fakes = TestPhone::DomesticLoginFakes;
using Zel::AndroidLoginProxy;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;

constexpr const char* kPhone = "13812345678";
constexpr const char* kGuestPassword = "anon-pw-secret";

struct Heard {
    ResultCode code;
    std::string msg, data;
};

struct DomesticScreen : testing::Test {
    void SetUp() override {
        AndroidLoginProxy::BootstrapInit();
        Zel::PhoneLoginProxy::BootstrapInit();
        Zel::AMLoginProxy::BootstrapInit();
        login.Hold(AndroidLoginProxy::Inst());
        login.Hold(Zel::PhoneLoginProxy::Inst());
        login.Hold(Zel::AMLoginProxy::Inst());
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, login.scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        Zel::SDKGateway::ResetForTests();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        info.ClientKey = "demo-client-key";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        DemoPhone::JavaFakes::InstallPlayer();
        Zel::ZelSdk::ResetForTests();
        Install({});

        record = std::make_shared<Zel::SDKAuthInitparameter>();
        record->Platform = Platform::Android;
        record->Udid = "udid-screen";
        record->Account = "screen-device@demo";
        record->Password = kGuestPassword;
        record->InitSuccess = true;
        Zel::SDKAuthImplement::Instance().mInitializeed =
            Zel::SDKAuthImplement::ParameterTable{{Platform::Android, record}};
    }
    void TearDown() override {
        Engine::JavaThreads::WaitIdle();
        ZelTest::LoginScope::Reset();
        Zel::ZelSdk::ResetForTests();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    void Install(Fakes::LoginScript script) {
        script.ccn = "internal";
        Fakes::InstallDomesticLogin(script);
    }
    // A refresh of the internal channel with no cached sign-in: it installs the screen's
    // hooks and answers at once that there is nothing to refresh.
    void InstallHooks() {
        SDKLogin::RefreshAccessToken(Platform::Android, Into(), false);
        ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 10));
        ASSERT_EQ(heard.back().msg, "internal has no login cache");
        heard.clear();
        Fakes::ClearNotices();
    }
    SDKLogin::LoginCallBack Into() {
        return [this](ResultCode code, const std::string& msg, const std::any& data) {
            heard.push_back({code, msg, Zel::DataText(data)});
        };
    }
    // The notices the screen got, each as method and its texts ("true"/"false" for flags).
    std::vector<std::vector<std::string>> Notices() {
        std::vector<std::vector<std::string>> out;
        for (const auto& notice : Fakes::Notices()) {
            std::vector<std::string> line{notice.method};
            for (const auto& arg : notice.args) {
                if (const auto* text = std::get_if<std::string>(&arg)) line.push_back(*text);
                if (const auto* flag = std::get_if<bool>(&arg)) line.push_back(*flag ? "true" : "false");
                if (const auto* list = std::get_if<std::vector<std::string>>(&arg))
                    for (const auto& item : *list) line.push_back(item);
            }
            out.push_back(std::move(line));
        }
        return out;
    }
    // Waits until the screen has `count` notices (and a little longer for stray ones).
    std::vector<std::vector<std::string>> WaitNotices(size_t count) {
        EXPECT_TRUE(loop.RunUntil([&] { return Notices().size() >= count; }, 20)) << "no notice";
        loop.Run(3);
        auto got = Notices();
        Fakes::ClearNotices();
        return got;
    }
    std::string SentCode(const std::string& to) {
        const auto outbox = backend.Admin("GET", "/admin/outbox").Json();
        std::string sent;
        for (const auto& m : outbox["messages"])
            if (m["channel"] == "sms" && m["to"] == to) sent = m["code"];
        return sent;
    }
    size_t Requests(const std::string& path) { return backend.RequestLog(path).size(); }
    // Account authorisations of any kind (guest, channel, refresh token).
    size_t Authorisations() { return Requests("/authorize") + Requests("/authorize/anonymous"); }
    static void NextCall() { Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests(); }
    // A loopback HTTPS peer (nginx, the back end's test CA) answering from fixed locations.
    ::testing::AssertionResult StartPeer(const std::string& locations, const std::string& httpExtra = {}) {
        const auto root = login.scope.Root();
        std::filesystem::create_directories(root / "www");
        QvnTest::NginxConfig config;
        config.root = root / "www";
        config.tls = true;
        config.cert = backend.Ca().serverCert;
        config.key = backend.Ca().serverKey;
        config.locations = locations;
        config.httpExtra = httpExtra;
        std::string error;
        if (!peer.Start(config, root / "nginx", &error)) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    // Points the Auth service at the peer, under `path`.
    void AuthAt(const std::string& path) {
        // One endpoint and two unused ones, as the name service lists each service.
        nlohmann::json auth = nlohmann::json::object();
        for (const char* suffix : {"", "2", "3"}) {
            const bool used = *suffix == 0;
            auth[std::string("host") + suffix] = used ? "localhost" : "";
            auth[std::string("https_port") + suffix] = std::to_string(peer.TlsPort());
            auth[std::string("port") + suffix] = std::to_string(peer.Port());
            auth[std::string("path") + suffix] = path;
            auth[std::string("schema") + suffix] = used ? "https" : "";
        }
        ASSERT_TRUE(
            Zel::Names::SharedInstance().ParseServers(nlohmann::json{{"servers", {{"auth2", auth}}}}.dump()));
        ASSERT_EQ(Zel::Names::SharedInstance().GetServerUrl(Zel::ServerName::Auth),
                  "https://localhost:" + std::to_string(peer.TlsPort()) + path);
    }

    ZelTest::LoginScope login;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    QvnTest::NginxServer peer;
    std::shared_ptr<Zel::SDKAuthInitparameter> record;
    std::vector<Heard> heard;
};

using Lines = std::vector<std::vector<std::string>>;

TEST_F(DomesticScreen, CodeRequestSignsTheGuestInFirst) {
    InstallHooks();
    // A guest sign-in that fails: no code request at all.
    record->Password = "not-the-guest-password";
    ASSERT_TRUE(Fakes::RequestCode(kPhone));
    EXPECT_EQ(WaitNotices(1), (Lines{{"notifyGetPhoneCodeResult", "false", "获取验证码失败，请稍后重试~"}}));
    EXPECT_EQ(Requests("/sms/verification/code"), 0u);
    EXPECT_EQ(record->Platform, Platform::Anonymous) << "the Android record was used for the guest";

    // The guest signs in, the code goes out; the service's limit (3 a minute) and any other
    // refusal have their own texts.
    record->Password = kGuestPassword;
    struct Step {
        const char* phone;
        bool sent;
        const char* text;
    };
    const Step steps[] = {{kPhone, true, "获取验证码成功"},
                          {kPhone, true, "获取验证码成功"},
                          {kPhone, true, "获取验证码成功"},
                          {kPhone, false, "获取验证码已达上限，请稍后重试"},
                          {"", false, "获取验证码失败，请稍后重试"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        NextCall();
        ASSERT_TRUE(Fakes::RequestCode(step.phone));
        EXPECT_EQ(WaitNotices(1),
                  (Lines{{"notifyGetPhoneCodeResult", step.sent ? "true" : "false", step.text}}));
    }
    EXPECT_EQ(SentCode(kPhone).size(), 6u);
    EXPECT_EQ(Requests("/sms/verification/code"), 5u);
    EXPECT_GE(Authorisations(), 4u) << "a guest sign-in before each code request";
    EXPECT_TRUE(login.console.Contains("getVerifyCode pn: 13812345678"));
}

TEST_F(DomesticScreen, PhoneCodeSignInThroughThePhoneAdapter) {
    InstallHooks();
    NextCall();
    ASSERT_TRUE(Fakes::RequestCode(kPhone));
    ASSERT_EQ(WaitNotices(1).at(0).at(1), "true");
    const std::string code = SentCode(kPhone);
    ASSERT_EQ(code.size(), 6u);
    const std::string wrong = code == "000000" ? "111111" : "000000";

    // Without an account token the guest signs in first; a wrong code is the service's 5006.
    Zel::V3SDKManager::Instance().Logout();
    ASSERT_TRUE(Zel::V3SDKManager::Instance().AccountToken().empty());
    const size_t guests = Authorisations();
    NextCall();
    ASSERT_TRUE(Fakes::VerifyCode(kPhone, wrong));
    EXPECT_EQ(WaitNotices(2),
              (Lines{{"notifyPhoneCodeLoginFailed"}, {"showToast", "登录失败，请输入正确的验证码"}}));
    EXPECT_EQ(Authorisations(), guests + 1);
    EXPECT_EQ(record->Platform, Platform::Phone);
    EXPECT_EQ(record->Phone, kPhone);
    EXPECT_EQ(record->Code, wrong);

    // A blank number with nothing kept: the phone platform's init refuses.
    NextCall();
    ASSERT_TRUE(Fakes::VerifyCode("", code));
    EXPECT_EQ(WaitNotices(2),
              (Lines{{"notifyPhoneCodeLoginFailed"}, {"showToast", "登录失败，请稍后重试~"}}));

    // With the token held: no second guest, the code checks out, the phone adapter keeps the
    // credential and the screen hears the service's answer.
    NextCall();
    ASSERT_TRUE(Fakes::VerifyCode(kPhone, code));
    const Lines notices = WaitNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].size(), 2u);
    EXPECT_EQ(notices[0][0], "notifyPhoneCodeLoginSuccess");
    const nlohmann::json answer = nlohmann::json::parse(notices[0][1]);
    ASSERT_TRUE(answer.contains("phone_password")) << notices[0][1];
    EXPECT_EQ(Authorisations(), guests + 1);
    EXPECT_TRUE(Zel::PhoneLoginProxy::CheckPassWordIsSaved());
    EXPECT_EQ(Zel::PhoneLoginProxy::Inst()->UserId(), kPhone);
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Phone), record);

    // Neither the code nor the password reaches the log.
    const std::string password = answer["phone_password"];
    for (const auto& entry : login.console.Entries()) {
        EXPECT_EQ(entry.message.find(password), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("=" + code), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("\"" + code + "\""), std::string::npos) << entry.message;
    }
    EXPECT_TRUE(login.console.Contains("phoneCodeVerify p: 13812345678"));
}

TEST_F(DomesticScreen, GuestFailureBeforeThePhoneSignIn) {
    InstallHooks();
    record->Password = "not-the-guest-password";
    ASSERT_TRUE(Fakes::VerifyCode(kPhone, "123456"));
    EXPECT_EQ(WaitNotices(2), (Lines{{"notifyPhoneCodeLoginFailed"}, {"showToast", "登录失败，请稍后重试"}}));
    EXPECT_EQ(Requests("/sms/verify/verification/code"), 0u);
}

TEST_F(DomesticScreen, BindRelationListsTheAccountsPlatforms) {
    InstallHooks();
    // No account signed in: an empty list.
    ASSERT_TRUE(Fakes::RequestBindRelation());
    EXPECT_EQ(WaitNotices(1), (Lines{{"notifyAccountBindRelation"}}));

    NextCall();
    ASSERT_TRUE(Fakes::RequestCode(kPhone));  // signs the guest in
    ASSERT_EQ(WaitNotices(1).at(0).at(1), "true");
    ASSERT_TRUE(Fakes::RequestBindRelation());
    EXPECT_EQ(WaitNotices(1), (Lines{{"notifyAccountBindRelation", "Anonymous"}}));
}

TEST_F(DomesticScreen, SwitchAccountAnswersTheRefreshThatInstalledIt) {
    Fakes::LoginScript script;
    script.signIn = {"Anonymous", "", ""};
    script.loginExtraInfo = R"({"login_type":"Anonymous"})";
    Install(script);
    InstallHooks();

    // A unified login that fails answers no one.
    record->Password = "not-the-guest-password";
    ASSERT_TRUE(Fakes::SwitchAccount());
    loop.Run(30);
    EXPECT_TRUE(heard.empty());

    // The library's screen signs in as a guest: the refresh's callback hears the switch.
    record->Password = kGuestPassword;
    NextCall();
    ASSERT_TRUE(Fakes::SwitchAccount());
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20)) << "no answer";
    EXPECT_EQ(heard.back().code, ResultCode::OK);
    EXPECT_EQ(heard.back().msg, "login success");
    ASSERT_TRUE(Zel::SDKAuth::AuthResultInfo());
    EXPECT_EQ(Zel::SDKAuth::AuthResultInfo()->account_name.rfind("anonymous:", 0), 0u)
        << Zel::SDKAuth::AuthResultInfo()->account_name;
}

TEST_F(DomesticScreen, GuestSignInReportedByTheLibraryAndItsFailure) {
    // The library reports a guest sign-in: the Android record becomes the guest's and the
    // anonymous adapter signs in at the service.
    Fakes::LoginScript script;
    script.signIn = {"Anonymous", "", ""};
    Install(script);
    SDKLogin::Login(Platform::Android, Into(), false, "");
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
    EXPECT_EQ(heard.back().code, ResultCode::OK) << heard.back().msg;
    EXPECT_EQ(record->Platform, Platform::Anonymous);
    EXPECT_EQ(Zel::AMLoginProxy::Inst()->UserId(), "screen-device@demo");
    EXPECT_TRUE(Notices().empty()) << "no toast on success";

    // The service refuses the guest: a toast, then the anonymous adapter's own answer.
    heard.clear();
    record->Platform = Platform::Android;
    record->Password = "not-the-guest-password";
    NextCall();
    SDKLogin::Login(Platform::Android, Into(), false, "");
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
    EXPECT_EQ(heard.back().code, ResultCode::Error);
    EXPECT_TRUE(heard.back().msg.starts_with("ZEL Request error")) << heard.back().msg;
    EXPECT_EQ(WaitNotices(1), (Lines{{"showToast", "登录失败，请稍后重试"}}));
}

TEST_F(DomesticScreen, WechatCodeExchangeRefusedByTheService) {
    // The library reports a WeChat sign-in: the app id is kept, and the code goes to the Auth
    // service as "openweixin:AUTH_BY_CODE", which refuses an unknown code (its answer is no account).
    Fakes::LoginScript script;
    script.signIn = {"OpenWeixin", "wx-auth-code-1", "wx-app-1"};
    Install(script);
    SDKLogin::Login(Platform::Android, Into(), false, "");
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
    EXPECT_EQ(heard.back().code, ResultCode::Error);
    EXPECT_EQ(heard.back().msg, "auth error");
    EXPECT_NE(heard.back().data.find("error_code"), std::string::npos) << heard.back().data;
    EXPECT_EQ(Engine::Prefs::GetString(AndroidLoginProxy::PREFS_WECHAT_APP_ID), "wx-app-1");
    const auto sent = backend.RequestLog("/authorize");
    ASSERT_EQ(sent.size(), 1u);
    std::string user;
    for (const auto& f : sent[0]["fields"])
        if (f["name"] == "user") user = f["value"];
    EXPECT_EQ(user, "openweixin:AUTH_BY_CODE");
    for (const auto& entry : login.console.Entries())
        EXPECT_EQ(entry.message.find("wx-auth-code-1"), std::string::npos) << entry.message;
}

TEST_F(DomesticScreen, WechatRefreshAtTheOAuthEndpoint) {
    if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    // WeChat's OAuth endpoint: the answer depends on the app id, grant type and refresh
    // token the request carries; anything else is refused.
    ASSERT_TRUE(StartPeer(R"(location = /sns/oauth2/refresh_token {
        default_type application/json;
        if ($wx_answer = 1) { return 200 '{"access_token":"wx-at-2","refresh_token":"wx-rt-2","openid":"wx-open-2"}'; }
        if ($wx_answer = 2) { return 200 '{"access_token":"x","refresh_token":"wx-rt-3","openid":"wx-open-3"}'; }
        return 400 '{"errcode":40030}';
    })",
                          R"(map "$arg_appid:$arg_grant_type:$arg_refresh_token" $wx_answer {
        "wx-app-1:refresh_token:wx-rt-1" 1;
        "wx-app-1:refresh_token:wx-rt-2" 2;
        default 0;
    })"));
    ASSERT_FALSE(AndroidLoginProxy::SetWechatOAuthAddress(peer.TlsBaseUrl()));

    ZelTest::FakeAdapter::For(Platform::OpenWeixin);
    Zel::Login::Proxy* wechat = Zel::Login::Proxy::P(Platform::OpenWeixin);
    AndroidLoginProxy::SetCredential(*wechat, "", "");
    Engine::Prefs::SetString(AndroidLoginProxy::PREFS_WECHAT_APP_ID, "wx-app-1");
    Zel::KeptCredential::Write(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN, "wx-rt-1");
    auto kept = [] {
        return Engine::ProtectedStorage::Get(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN);
    };

    // The refresh of a cached WeChat sign-in: the screen is told the login type, the new
    // tokens go to the WeChat adapter and the new refresh token is kept protected.
    Fakes::LoginScript script;
    script.cachedLoginType = "OpenWeixin";
    Install(script);
    SDKLogin::RefreshAccessToken(Platform::Android, Into(), false);
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
    EXPECT_EQ(heard.back().code, ResultCode::OK) << heard.back().msg;
    EXPECT_EQ(heard.back().msg, "success");
    EXPECT_EQ(Fakes::LoginExtraInfos(), std::vector<std::string>{R"({"login_type":"OpenWeixin"})"});
    EXPECT_EQ(wechat->UserId(), "wx-open-2");
    EXPECT_EQ(wechat->Token(), "wx-at-2");
    EXPECT_EQ(kept(), "wx-rt-2");
    EXPECT_EQ(Engine::Prefs::GetString(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN), "");

    // An access token too short to use: Error with empty texts, nothing stored.
    struct Case {
        const char* refreshToken;
        const char* msgStart;
        const char* dataPart;
        const char* keptAfter;
    };
    const Case cases[] = {{"wx-rt-2", "", "", "wx-rt-2"},
                          {"wx-rt-9", "Request failed: ", "40030", "wx-rt-9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refreshToken);
        Zel::KeptCredential::Write(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN, c.refreshToken);
        heard.clear();
        Zel::Http2::ResetThrottleForTests();
        AndroidLoginProxy::Inst()->RefreshWechatAccessToken(Into());
        ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
        EXPECT_EQ(heard.back().code, ResultCode::Error);
        EXPECT_TRUE(heard.back().msg.starts_with(c.msgStart)) << heard.back().msg;
        if (!*c.msgStart) {
            EXPECT_EQ(heard.back().msg, "");
        }
        EXPECT_NE(heard.back().data.find(c.dataPart), std::string::npos) << heard.back().data;
        EXPECT_EQ(kept(), c.keptAfter);
        EXPECT_EQ(wechat->Token(), "wx-at-2") << "the adapter keeps the last usable token";
    }
    for (const auto& entry : login.console.Entries()) {
        for (const char* secret : {"wx-rt-1", "wx-rt-2", "wx-at-2"})
            EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
    }
    ASSERT_FALSE(AndroidLoginProxy::SetWechatOAuthAddress(""));
}

TEST_F(DomesticScreen, WechatCodeExchangeKeepsTheTokensOfTheAnswer) {
    if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    // An Auth service that authorises the code and carries WeChat's tokens in "ext_info".
    ASSERT_TRUE(StartPeer(R"(default_type application/json;
    location = /full/authorize {
        return 200 '{"account_id":"9001","jwt":"j","ext_info":"{\\"access_token\\":\\"wx-at-7\\",\\"refresh_token\\":\\"wx-rt-7\\",\\"openid\\":\\"wx-open-7\\"}"}';
    }
    location = /partial/authorize {
        return 200 '{"account_id":"9002","jwt":"j","ext_info":"{\\"access_token\\":\\"wx-at-8\\",\\"openid\\":\\"o\\"}"}';
    })"));
    ZelTest::FakeAdapter::For(Platform::OpenWeixin);
    Zel::Login::Proxy* wechat = Zel::Login::Proxy::P(Platform::OpenWeixin);
    AndroidLoginProxy::SetCredential(*wechat, "", "");
    auto kept = [] {
        return Engine::ProtectedStorage::Get(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN);
    };

    ASSERT_NO_FATAL_FAILURE(AuthAt("/full"));
    AndroidLoginProxy::Inst()->GetWechatAccessToken("wx-code-7", Into());
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
    EXPECT_EQ(heard.back().code, ResultCode::OK) << heard.back().msg;
    EXPECT_EQ(heard.back().msg, "success");
    EXPECT_NE(heard.back().data.find("9001"), std::string::npos) << "the authorisation's answer is the data";
    EXPECT_EQ(wechat->UserId(), "wx-open-7");
    EXPECT_EQ(wechat->Token(), "wx-at-7");
    EXPECT_EQ(kept(), "wx-rt-7");

    // No refresh token in the answer and an openid too short: Error, and the empty refresh
    // token is kept, so that the next WeChat refresh has nothing to send.
    heard.clear();
    ASSERT_NO_FATAL_FAILURE(AuthAt("/partial"));
    AndroidLoginProxy::Inst()->GetWechatAccessToken("wx-code-8", Into());
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.empty(); }, 20));
    EXPECT_EQ(heard.back().code, ResultCode::Error);
    EXPECT_EQ(heard.back().msg, "success");
    EXPECT_EQ(wechat->UserId(), "o");
    EXPECT_EQ(wechat->Token(), "wx-at-8");
    EXPECT_EQ(kept(), "");
    heard.clear();
    AndroidLoginProxy::Inst()->RefreshWechatAccessToken(Into());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.back().msg, "refreshToken is empty");
    for (const auto& entry : login.console.Entries()) {
        for (const char* secret : {"wx-code-7", "wx-at-7", "wx-rt-7", "wx-code-8"})
            EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
    }
}

}  // namespace
