// The Facebook channel adapter through the dispatcher, against the scripted package.

#include "SignInChannelsSupport.hpp"
#include "engine/Application.hpp"
#include "sdk/login/Channels/FBLoginProxy.hpp"
#include "sdk/login/OAuth/ProviderClients.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace {

using TestPhone::SignInFakes::FacebookScript;
using TestPhone::SignInFakes::FacebookSdkClass;
using TestPhone::SignInFakes::Outcome;
using Zel::FBLoginProxy;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;

struct FacebookChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        FBLoginProxy::BootstrapInit();
        login.Hold(FBLoginProxy::Inst());
        adapter = FBLoginProxy::Inst();
    }
    // A Facebook parameter record as the login implementation keeps it.
    void Param(bool initSuccess, std::string permissions = "") {
        auto p = std::make_shared<Zel::SDKAuthInitparameter>();
        p->Platform = Platform::Facebook;
        p->InitSuccess = initSuccess;
        p->Permissions = std::move(permissions);
        Zel::SDKAuthImplement::Instance().mInitializeed =
            Zel::SDKAuthImplement::ParameterTable{{Platform::Facebook, p}};
    }
    ChannelAnswer SignIn(const std::string& pers = "") {
        ChannelAnswers got;
        SDKLogin::Login(Platform::Facebook, got.Callback(), false, pers);
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    FBLoginProxy* adapter = nullptr;
};

TEST_F(FacebookChannel, InitOnceThenSignInLeavesTokenCompositeIdAndTicks) {
    FacebookScript script;
    script.appIds = {"A", "B", "C"};
    TestPhone::SignInFakes::InstallFacebook(script);

    ChannelAnswers init;
    SDKLogin::Init(Platform::Facebook, init.Callback(), "", "");
    ASSERT_TRUE(init.WaitFor());
    EXPECT_EQ(init.Last().code, ResultCode::OK);
    EXPECT_EQ(init.Last().msg, "");
    SDKLogin::Init(Platform::Facebook, init.Callback(), "", "");
    ASSERT_EQ(init.Size(), 2u) << "an initialised package answers at once";
    EXPECT_EQ(Calls(FacebookSdkClass, "init"), 1u);

    Param(true);
    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(answer.msg, "FB normal login while already login,Error=");
    EXPECT_TRUE(std::any_cast<std::shared_ptr<FBLoginProxy::Result>>(&answer.data));
    EXPECT_EQ(adapter->Token(), "fb-access-1");
    EXPECT_EQ(adapter->UserId(), "10001:A_B_C");
    // 2026-01-01T00:00:00Z in 100-ns ticks since year 1.
    EXPECT_EQ(SDKLogin::ExpiresTime(), "639028224000000000");
    EXPECT_EQ(SDKLogin::UserProfile(), "");
    const std::vector<std::vector<std::string>> perms = {{"public_profile", "email"}};
    EXPECT_EQ(TestPhone::SignInFakes::FacebookPermissions(), perms);
    EXPECT_TRUE(LogFree("fb-access-1"));
}

TEST_F(FacebookChannel, CompositeUserIdByAppIdCount) {
    struct Case {
        std::vector<std::string> appIds;
        std::string id;
    } cases[] = {{{}, "U"}, {{"A"}, "U"}, {{"A", "B"}, "U:A_B"}, {{"A", "B", "C"}, "U:A_B_C"}};
    for (const Case& c : cases) {
        FacebookScript script;
        script.appIds = c.appIds;
        TestPhone::SignInFakes::InstallFacebook(script);
        EXPECT_EQ(FBLoginProxy::getFbCustomUserId("U"), c.id) << c.appIds.size() << " app ids";
    }
    Engine::JavaBridge::Unregister(FacebookSdkClass);
    EXPECT_EQ(FBLoginProxy::getFbCustomUserId("U"), "U") << "a failure keeps the bare id";

    // Expiry ticks: the epoch, and times past the representable years clamp instead of overflowing.
    EXPECT_EQ(FBLoginProxy::ExpiryTicks(0), "621355968000000000");
    EXPECT_EQ(FBLoginProxy::ExpiryTicks(INT64_MAX), "3155378975999990000");
    EXPECT_EQ(FBLoginProxy::ExpiryTicks(INT64_MIN), "0");
}

TEST_F(FacebookChannel, SignInRefusalsAndPermissions) {
    struct Case {
        const char* name;
        bool hasParam, initSuccess;
        Outcome login;
        std::string permissions, error, msg;
        std::vector<std::string> asked;  // empty: the package is not asked
    } cases[] = {
        {"no record", false, false, Outcome::Success, "", "", "FB login,Parameter is empty", {}},
        {"init failed", true, false, Outcome::Success, "", "", "FB login,Parameter is empty", {}},
        {"cancelled",
         true,
         true,
         Outcome::Cancelled,
         "email;;user_friends",
         "",
         "user canceled",
         {"email", "", "user_friends"}},
        {"failed",
         true,
         true,
         Outcome::Failure,
         "",
         "boom",
         "FB normal login, Unknown error=boom",
         {"public_profile", "email"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacebookScript script;
        script.login = c.login;
        script.error = c.error;
        TestPhone::SignInFakes::InstallFacebook(script);
        if (c.hasParam) {
            Param(c.initSuccess, c.permissions);
        } else {
            Zel::SDKAuthImplement::Instance().mInitializeed.reset();
        }
        const ChannelAnswer answer = SignIn();
        EXPECT_EQ(answer.code, ResultCode::Error);
        EXPECT_EQ(answer.msg, c.msg);
        const auto asked = TestPhone::SignInFakes::FacebookPermissions();
        if (c.asked.empty()) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], c.asked);
        }
    }
}

TEST_F(FacebookChannel, BindSignsOutFirstOnlyWhenSignedIn) {
    FacebookScript script;
    script.loggedIn = true;
    TestPhone::SignInFakes::InstallFacebook(script);
    Param(true);
    EXPECT_EQ(SignIn("other").code, ResultCode::OK);
    EXPECT_EQ(Calls(FacebookSdkClass, "logOut"), 0u);
    EXPECT_EQ(SignIn(std::string(Zel::Utils::GlobalUtil::isBind)).code, ResultCode::OK);
    EXPECT_EQ(Calls(FacebookSdkClass, "logOut"), 1u);
    // The journal keeps the order: the sign-out comes before the sign-in it precedes.
    auto calls = Engine::JavaBridge::Find(FacebookSdkClass)->Calls();
    std::vector<std::string> order;
    for (const auto& call : calls)
        if (call.method == "logOut" || call.method == "logInWithReadPermissions")
            order.push_back(call.method);
    EXPECT_EQ(order,
              (std::vector<std::string>{"logInWithReadPermissions", "logOut", "logInWithReadPermissions"}));
}

TEST_F(FacebookChannel, LogoutAndRefreshKeepOrReplaceTheCredential) {
    FacebookScript script;
    TestPhone::SignInFakes::InstallFacebook(script);
    Param(true);
    ASSERT_EQ(SignIn().code, ResultCode::OK);

    // Signed out elsewhere: the sign-out asks nothing and the credential stays.
    TestPhone::SignInFakes::SetFacebookLoggedIn(false);
    ChannelAnswers out;
    SDKLogin::Logout(Platform::Facebook, out.Callback());
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out.Last().code, ResultCode::OK);
    EXPECT_EQ(out.Last().msg, "");
    EXPECT_EQ(Calls(FacebookSdkClass, "logOut"), 0u);
    EXPECT_EQ(adapter->Token(), "fb-access-1");

    ChannelAnswers refused;
    SDKLogin::RefreshAccessToken(Platform::Facebook, refused.Callback(), false);
    ASSERT_TRUE(refused.WaitFor());
    EXPECT_EQ(refused.Last().code, ResultCode::Error);
    EXPECT_EQ(refused.Last().msg, "FB refresh token with Unknown platform,Error=");
    EXPECT_EQ(adapter->Token(), "fb-access-1");
    EXPECT_EQ(adapter->UserId(), "10001");

    script.loggedIn = true;
    script.token.token = "fb-access-2";
    script.token.userId = "10002";
    TestPhone::SignInFakes::InstallFacebook(script);
    ChannelAnswers renewed;
    SDKLogin::RefreshAccessToken(Platform::Facebook, renewed.Callback(), false);
    ASSERT_TRUE(renewed.WaitFor());
    EXPECT_EQ(renewed.Last().code, ResultCode::OK);
    EXPECT_EQ(renewed.Last().msg, "FB refresh token while already login,Error=");
    EXPECT_EQ(adapter->Token(), "fb-access-2");
    EXPECT_EQ(adapter->UserId(), "10002");

    ChannelAnswers signedOut;
    SDKLogin::Logout(Platform::Facebook, signedOut.Callback());
    EXPECT_EQ(Calls(FacebookSdkClass, "logOut"), 1u);
    EXPECT_EQ(adapter->Token(), "fb-access-2") << "sign-out keeps the credential";
}

TEST_F(FacebookChannel, ProfileFetch) {
    FacebookScript script;
    script.loggedIn = true;
    script.appIds = {"A", "B"};
    script.graphAnswer = R"({"first_name":"Ann","last_name":"Lee","id":"10001"})";
    TestPhone::SignInFakes::InstallFacebook(script);

    ChannelAnswers got;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::Facebook, got.Callback());
    ASSERT_TRUE(got.WaitFor());
    const ChannelAnswer answer = got.Last();
    ASSERT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(answer.msg, "success");
    auto* info = std::any_cast<std::shared_ptr<Zel::SDKAuthChannelUserInfo>>(&answer.data);
    ASSERT_TRUE(info && *info);
    EXPECT_EQ((*info)->UserId, "10001") << "the bare id, no app-id suffix";
    EXPECT_EQ((*info)->Token, "fb-access-1");
    EXPECT_EQ((*info)->UserName, "Ann:Lee");
    EXPECT_EQ((*info)->Email, "");
    const std::string picture = Zel::OAuth::Clients::FacebookHosts{}.graph + "/10001/picture";
    EXPECT_EQ((*info)->AvatarURL, picture) << "no access token in a kept address";
    EXPECT_EQ(SDKLogin::AvatarURL(), picture);
    EXPECT_EQ(SDKLogin::UserName(), "Ann:Lee");
    EXPECT_EQ(SDKLogin::Email(), "");
    EXPECT_EQ(SDKLogin::UserProfile(), script.graphAnswer);
    EXPECT_EQ(adapter->UserInfo, *info);

    script.graph = Outcome::Failure;
    TestPhone::SignInFakes::InstallFacebook(script);
    ChannelAnswers failed;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::Facebook, failed.Callback());
    ASSERT_TRUE(failed.WaitFor());
    EXPECT_EQ(failed.Last().code, ResultCode::Error);
    EXPECT_EQ(failed.Last().msg, "Fail get normal fb user info.Error=graph refused");
    EXPECT_FALSE(failed.Last().data.has_value());

    // No current token: the answer handler fails and says so.
    script.graph = Outcome::Success;
    script.loggedIn = false;
    TestPhone::SignInFakes::InstallFacebook(script);
    ChannelAnswers noToken;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::Facebook, noToken.Callback());
    ASSERT_TRUE(noToken.WaitFor());
    EXPECT_EQ(noToken.Last().code, ResultCode::Error);
    EXPECT_EQ(noToken.Last().msg.rfind("Exception get normal fb user info.e=", 0), 0u);
    // The fetch made its new record before it failed: the earlier profile is gone.
    ASSERT_TRUE(adapter->UserInfo);
    EXPECT_NE(adapter->UserInfo, *info);
    EXPECT_FALSE(adapter->UserInfo->Token);
}

}  // namespace

namespace {

TEST_F(FacebookChannel, InitAndBrowserSignInWithoutThePackageFail) {
    // The app id comes from the package: without it the sign-in stops before any browser opens.
    Engine::JavaBridge::Unregister(FacebookSdkClass);
    ChannelAnswers init;
    SDKLogin::Init(Platform::Facebook, init.Callback(), "", "");
    ASSERT_EQ(init.Size(), 1u) << "an unreachable package is answered at once";
    EXPECT_EQ(init.Last().code, ResultCode::Error);
    // The sign-in is the package's; it never turns to the browser, on any platform.
    for (const char* platform : {"android", "windows"}) {
        SCOPED_TRACE(platform);
        auto settings = Engine::Application::Current();
        const auto before = settings;
        settings.platform = platform;
        ASSERT_FALSE(Engine::Application::Apply(settings));
        Param(true);
        const ChannelAnswer answer = SignIn();
        Engine::Application::Apply(before);
        EXPECT_EQ(answer.code, ResultCode::Error);
        EXPECT_EQ(answer.msg.rfind("Exception login FB.e=", 0), 0u) << answer.msg;
    }
    ChannelAnswers got;
    auto task = adapter->OAuthFacebook(got.Callback());
    ASSERT_EQ(got.Size(), 1u);
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    EXPECT_EQ(got.Last().msg.rfind("FB OAuth login failed,error is ", 0), 0u) << got.Last().msg;
    EXPECT_EQ(Zel::DataText(got.Last().data), "");
}

}  // namespace
