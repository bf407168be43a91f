// The Google sign-in channel adapter through the dispatcher, against the scripted Java class.

#include "SignInChannelsSupport.hpp"
#include "engine/Application.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/login/Channels/SDKAuthGoogle.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace {

using TestPhone::SignInFakes::GoogleLoginClass;
using TestPhone::SignInFakes::GoogleScript;
using TestPhone::SignInFakes::Outcome;
using Zel::SDKAuthGoogle;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;

struct GoogleChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        SDKAuthGoogle::BootstrapInit();
        login.Hold(SDKAuthGoogle::Inst());
        adapter = SDKAuthGoogle::Inst();
        auto p = std::make_shared<Zel::SDKAuthInitparameter>();
        p->Platform = Platform::GooglePlusV3;
        p->RedirectURL = "http://127.0.0.1:1/cb";
        Zel::ObjectMap args;
        args.InsertOrAssign("ClientSecret", Zel::Object("secret-1"));
        p->Args = args;
        auto& impl = Zel::SDKAuthImplement::Instance();
        impl.mInitializeed = Zel::SDKAuthImplement::ParameterTable{{Platform::GooglePlusV3, p}};
        impl.Extension = std::string("client-from-extension");
    }
    void TearDown() override {
        Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = false;
        SignInTest::TearDown();
    }
    ChannelAnswer InitWith(const GoogleScript& script, const std::string& clientId = "") {
        TestPhone::SignInFakes::InstallGoogle(script);
        ChannelAnswers got;
        SDKLogin::Init(Platform::GooglePlusV3, got.Callback(), clientId, "");
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    ChannelAnswer SignIn(bool force = false, const std::string& pers = "") {
        ChannelAnswers got;
        SDKLogin::Login(Platform::GooglePlusV3, got.Callback(), force, pers);
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    SDKAuthGoogle* adapter = nullptr;
};

TEST_F(GoogleChannel, InitSignInAndProfile) {
    const GoogleScript script;
    const ChannelAnswer init = InitWith(script);
    EXPECT_EQ(init.code, ResultCode::OK);
    EXPECT_EQ(init.msg, "init ok");
    EXPECT_TRUE(adapter->IsInit());
    EXPECT_EQ(adapter->ClientId(), "client-from-extension") << "an empty arg0 takes the extension";
    EXPECT_EQ(adapter->mClientSecret, "secret-1");
    EXPECT_EQ(adapter->mUrlScheme, "");
    EXPECT_EQ(adapter->mRedirectURL, "http://127.0.0.1:1/cb");

    const ChannelAnswer answer = SignIn(true);
    EXPECT_EQ(answer.code, ResultCode::OK);
    // The message is the profile with the one-time server code masked.
    EXPECT_EQ(
        answer.msg,
        R"({"displayName":"Ann Lee","givenName":"Ann","familyName":"Lee","photoUrl":"https://photo.example.test/a.png","phoserverAuthCodetoUrl":"***"})");
    auto calls = Engine::JavaBridge::Find(GoogleLoginClass)->Calls();
    ASSERT_EQ(calls.back().method, "Login");
    EXPECT_EQ(std::get<bool>(calls.back().args.at(0)), true) << "force is the sign-in-again flag";
    EXPECT_EQ(adapter->UserId(), "g-1@client-from-extension");
    EXPECT_EQ(adapter->Token(), "g-id-token-1");
    EXPECT_EQ(SDKLogin::Email(), "ann@example.test");
    EXPECT_EQ(SDKLogin::UserName(), "Ann Lee");

    ChannelAnswers profile;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::GooglePlusV3, profile.Callback());
    ASSERT_EQ(profile.Size(), 1u);
    const ChannelAnswer got = profile.Last();
    auto* info = std::any_cast<std::shared_ptr<Zel::SDKAuthChannelUserInfo>>(&got.data);
    ASSERT_TRUE(info && *info);
    EXPECT_EQ((*info)->UserId, "g-1@client-from-extension");
    EXPECT_EQ((*info)->Token, "g-id-token-1");
    EXPECT_EQ((*info)->FirstName, "Ann");
    EXPECT_EQ((*info)->LastName, "Lee");
    EXPECT_EQ((*info)->AvatarURL, "https://photo.example.test/a.png");
    EXPECT_EQ((*info)->ServerAuthCode, "g-code-1");
    EXPECT_EQ((*info)->JsonString, answer.msg) << "the stored profile text is the masked one";
    EXPECT_TRUE(LogFree("g-id-token-1"));
    EXPECT_TRUE(LogFree("g-code-1"));

    // Binding asks the Java side for an account switch instead.
    EXPECT_EQ(SignIn(false, std::string(Zel::Utils::GlobalUtil::isBind)).code, ResultCode::OK);
    EXPECT_EQ(Calls(GoogleLoginClass, "SwitchAccount"), 1u);
    EXPECT_EQ(Calls(GoogleLoginClass, "Login"), 1u);

    ChannelAnswers refresh;
    SDKLogin::RefreshAccessToken(Platform::GooglePlusV3, refresh.Callback(), true);
    ASSERT_EQ(refresh.Size(), 1u);
    EXPECT_EQ(refresh.Last().code, ResultCode::Error);
    EXPECT_EQ(refresh.Last().msg, "Not support refresh token.");

    ChannelAnswers out;
    SDKLogin::Logout(Platform::GooglePlusV3, out.Callback());
    ASSERT_TRUE(out.WaitFor());
    EXPECT_EQ(out.Last().code, ResultCode::OK);
    EXPECT_EQ(out.Last().msg, "signed out");
    EXPECT_EQ(adapter->Token(), "");
    EXPECT_EQ(adapter->UserId(), "");
    EXPECT_EQ(Calls(GoogleLoginClass, "Logout"), 1u);
}

TEST_F(GoogleChannel, FailureTextsBecomeMessages) {
    struct Case {
        std::string extension, msg;
    } cases[] = {
        {"com.google.android.gms.common.api.ApiException: 12501: ", "user canceled"},
        {"ApiException: 12500: ", SDKAuthGoogle::sCertificateHint},
        {"ApiException: 10: ", SDKAuthGoogle::sCertificateHint},
        {"ApiException: 7: network", "ApiException: 7: network"},
        {"ApiException: 125010", "ApiException: 125010"},
        {"no code at all", "no code at all"},
    };
    GoogleScript script;
    script.login = Outcome::Failure;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        script.extension = c.extension;
        InitWith(script, "client-1");
        const ChannelAnswer answer = SignIn();
        EXPECT_EQ(answer.code, ResultCode::Error);
        EXPECT_EQ(answer.msg, c.msg);
        EXPECT_EQ(Zel::DataText(answer.data), "");
    }
}

TEST_F(GoogleChannel, ProfileThatIsNotAnObjectStillSignsIn) {
    GoogleScript script;
    script.extension = "[1,2]";
    InitWith(script, "client-1");
    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(answer.msg, "[1,2]");
    EXPECT_EQ(adapter->UserId(), "g-1@client-1");
    ASSERT_TRUE(adapter->UserInfo);
    EXPECT_EQ(adapter->UserInfo->UserName, "");
    EXPECT_EQ(adapter->UserInfo->AvatarURL, "");
    EXPECT_EQ(adapter->UserInfo->ServerAuthCode, "");
}

TEST_F(GoogleChannel, UnusableServicesAndFailedInit) {
    InitWith(GoogleScript{}, "client-1");
    Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = true;
    DemoPhone::JavaFakes::InstallGoogleApiAvailability({1, true});
    ChannelAnswers got;
    SDKLogin::Login(Platform::GooglePlusV3, got.Callback(), false, "");
    ASSERT_EQ(got.Size(), 1u) << "answered at once";
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    EXPECT_EQ(got.Last().msg, "Google Service Not Available");
    EXPECT_EQ(Calls(GoogleLoginClass, "Login") + Calls(GoogleLoginClass, "SwitchAccount"), 0u);
    Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = false;

    // A failed initialisation leaves the adapter uninitialised: sign-out asks nothing.
    GoogleScript refused;
    refused.initSuccess = false;
    refused.initMessage = "no play services";
    const ChannelAnswer init = InitWith(refused, "client-1");
    EXPECT_EQ(init.code, ResultCode::Error);
    EXPECT_EQ(init.msg, "no play services");
    EXPECT_FALSE(adapter->IsInit());
    ChannelAnswers out;
    SDKLogin::Logout(Platform::GooglePlusV3, out.Callback());
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out.Last().code, ResultCode::OK);
    EXPECT_EQ(out.Last().msg, "None initialed.");
    EXPECT_EQ(Calls(GoogleLoginClass, "Logout"), 0u);
}

TEST_F(GoogleChannel, MissingJavaClassAnswersTheFailure) {
    InitWith(GoogleScript{}, "client-1");
    Engine::JavaBridge::Unregister(GoogleLoginClass);
    struct Case {
        const char* op;
        std::string prefix;
    } cases[] = {{"Init", "Google Auth NativeInit error.e="},
                 {"Login", "Google Auth NativeLogin error: "},
                 {"Logout", "Google Auth NativeLogout error: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ChannelAnswers got;
        const std::string op = c.op;
        if (op == "Init") SDKLogin::Init(Platform::GooglePlusV3, got.Callback(), "client-1", "");
        if (op == "Login") SDKLogin::Login(Platform::GooglePlusV3, got.Callback(), false, "");
        if (op == "Logout") SDKLogin::Logout(Platform::GooglePlusV3, got.Callback());
        ASSERT_EQ(got.Size(), 1u) << "answered at once";
        EXPECT_EQ(got.Last().code, ResultCode::Error);
        EXPECT_EQ(got.Last().msg.rfind(c.prefix, 0), 0u) << got.Last().msg;
    }
}

// Off Android there is no Java side either: the adapter neither pretends to be initialised
// nor turns to the browser.
TEST_F(GoogleChannel, OffAndroidThereIsNoSignInButTheJavaOne) {
    auto settings = Engine::Application::Current();
    const auto before = settings;
    settings.platform = "windows";
    ASSERT_FALSE(Engine::Application::Apply(settings));
    ChannelAnswers init, signIn;
    SDKLogin::Init(Platform::GooglePlusV3, init.Callback(), "client-1", "");
    SDKLogin::Login(Platform::GooglePlusV3, signIn.Callback(), false, "");
    Engine::Application::Apply(before);
    ASSERT_EQ(init.Size(), 1u);
    EXPECT_EQ(init.Last().code, ResultCode::Error);
    EXPECT_EQ(init.Last().msg.rfind("Google Auth NativeInit error.e=", 0), 0u) << init.Last().msg;
    ASSERT_TRUE(signIn.WaitFor());
    EXPECT_EQ(signIn.Last().code, ResultCode::Error);
    EXPECT_EQ(signIn.Last().msg.find("Google OAuth Login error"), std::string::npos) << signIn.Last().msg;
}

}  // namespace
