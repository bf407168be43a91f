// The LINE sign-in channel adapter through the dispatcher, against the scripted package.

#include "SignInChannelsSupport.hpp"
#include "sdk/login/Channels/LineLoginProxy.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "support/phone/SignInFakes2.hpp"

namespace {

using TestPhone::SignInFakes2::LineScript;
using TestPhone::SignInFakes2::LineSdkClass;
using Zel::LineLoginProxy;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;

// Signs in to the LINE channel through the static SDKLogin calls, while the adapter pointer lets a
// test look at the credential left behind. SetUp registers the adapter and writes a default
// parameter entry, so a test that calls InitWith directly already has a channel id and a link.
struct LineChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        LineLoginProxy::BootstrapInit();
        login.Hold(LineLoginProxy::Inst());
        adapter = LineLoginProxy::Inst();
        Parameter(std::string("line-channel-1"), "", "https://link.example.test/line");
    }
    // Swaps the whole parameter table for one LINE entry and overwrites Extension too, so nothing
    // from an earlier call in the same test remains. A nullopt appId and an empty one are
    // different inputs here; the channel id test uses both.
    static void Parameter(const std::optional<std::string>& appId, const std::string& extension = "",
                          const std::string& link = "") {
        auto p = std::make_shared<Zel::SDKAuthInitparameter>();
        p->Platform = Platform::Line;
        p->AppId = appId;
        p->UniversalLink = link;
        auto& impl = Zel::SDKAuthImplement::Instance();
        impl.mInitializeed = Zel::SDKAuthImplement::ParameterTable{{Platform::Line, p}};
        impl.Extension = extension;
    }
    // Installing the script starts a new call record for the Java class, so counts taken
    // afterwards cover this Init alone. Init answers before it returns, which is why the answer is
    // read without waiting.
    ChannelAnswer InitWith(const LineScript& script = {}) {
        TestPhone::SignInFakes2::InstallLine(script);
        ChannelAnswers got;
        SDKLogin::Init(Platform::Line, got.Callback(), "", "");
        EXPECT_EQ(got.Size(), 1u) << "init answers at once";
        return got.Last();
    }
    // Runs one dispatcher call whose answer must come later. The size is checked before WaitFor,
    // since an answer given inside the call would look the same once the wait is over. The plain
    // function pointer accepts only lambdas without captures.
    ChannelAnswer Call(void (*op)(Platform, SDKLogin::LoginCallBack)) {
        ChannelAnswers got;
        op(Platform::Line, got.Callback());
        EXPECT_EQ(got.Size(), 0u) << "the answer is queued to the main thread";
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    ChannelAnswer SignIn() {
        return Call(
            [](Platform p, SDKLogin::LoginCallBack cb) { SDKLogin::Login(p, std::move(cb), false, ""); });
    }
    LineLoginProxy* adapter = nullptr;
};

// Walks one credential through its whole life on a single adapter: init, sign-in, profile,
// unsupported refresh, sign-out. The steps depend on each other, as the profile and the cleared
// token mean something only after the sign-in.
TEST_F(LineChannel, SignInProfileRefreshAndSignOut) {
    const ChannelAnswer init = InitWith();
    EXPECT_EQ(init.code, ResultCode::OK);
    EXPECT_EQ(init.msg, "");
    EXPECT_FALSE(init.data.has_value());
    auto calls = Engine::JavaBridge::Find(LineSdkClass)->Calls();
    ASSERT_EQ(calls.back().method, "setup");
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(0)), "line-channel-1");
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(1)), "https://link.example.test/line");

    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(answer.msg, "success");
    // The data must hold a std::string, even though it is empty: any_cast throws on an empty any
    // or on another type.
    EXPECT_EQ(std::any_cast<std::string>(answer.data), "");
    // The variable holds a copy of the record taken after init, so it has to be fetched again to
    // see the login call.
    calls = Engine::JavaBridge::Find(LineSdkClass)->Calls();
    ASSERT_EQ(calls.back().method, "login");
    EXPECT_EQ(std::get<std::vector<std::string>>(calls.back().args.at(0)),
              (std::vector<std::string>{"profile", "openid"}));
    EXPECT_EQ(adapter->Token(), "line-id-token-1");
    EXPECT_EQ(adapter->UserId(), "U1001");
    EXPECT_EQ(SDKLogin::ExpiresTime(), "2592000");
    EXPECT_EQ(SDKLogin::UserName(), "Ann");

    ChannelAnswers profile;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::Line, profile.Callback());
    // Unlike sign-in, the profile request answers inside the call, so there is no wait here.
    ASSERT_EQ(profile.Size(), 1u);
    const ChannelAnswer got = profile.Last();
    EXPECT_EQ(got.msg, "success");
    // The pointer form of any_cast gives null on a type mismatch, so the next check covers both a
    // wrong type and an empty shared pointer.
    auto* info = std::any_cast<std::shared_ptr<Zel::SDKAuthChannelUserInfo>>(&got.data);
    ASSERT_TRUE(info && *info);
    EXPECT_EQ((*info)->Token, "line-id-token-1");
    EXPECT_EQ((*info)->UserId, "U1001");
    EXPECT_EQ((*info)->UserName, "Ann");
    EXPECT_EQ((*info)->AvatarURL, "https://picture.example.test/ann.png");
    EXPECT_EQ((*info)->RefreshToken, "line-refresh-1");

    // A refusal takes the same queued path as a real answer, because Call also demands that
    // nothing arrives before the wait.
    const ChannelAnswer refresh = Call(
        [](Platform p, SDKLogin::LoginCallBack cb) { SDKLogin::RefreshAccessToken(p, std::move(cb), true); });
    EXPECT_EQ(refresh.code, ResultCode::Error);
    EXPECT_EQ(refresh.msg, "ZelLog...Line...RefreshAccessToken not support");

    const ChannelAnswer out =
        Call([](Platform p, SDKLogin::LoginCallBack cb) { SDKLogin::Logout(p, std::move(cb)); });
    EXPECT_EQ(out.code, ResultCode::OK);
    EXPECT_EQ(out.msg, "");
    EXPECT_EQ(adapter->Token(), "");
    EXPECT_EQ(adapter->UserId(), "");
    EXPECT_NE(adapter->UserInfo, nullptr) << "the profile outlives the sign-out";
    for (const char* secret : {"line-id-token-1", "line-access-1", "line-refresh-1"})
        EXPECT_TRUE(LogFree(secret)) << secret;
}

// Only a JSON object with a rawString is unwrapped. Plain text passes through unchanged, and so
// does "[1,2]", which is valid JSON but not an object. The adapter and its UserInfo must agree on
// the result.
TEST_F(LineChannel, IdTokenObjectGivesItsRawString) {
    struct Case {
        std::string idToken, expected;
    } cases[] = {
        {R"({"rawString":"eyJ.raw.sig","payload":{"sub":"U1001"}})", "eyJ.raw.sig"},
        {"eyJ.plain.sig", "eyJ.plain.sig"},
        {"[1,2]", "[1,2]"},
    };
    for (const Case& c : cases) {
        LineScript script;
        script.idToken = c.idToken;
        ASSERT_EQ(InitWith(script).code, ResultCode::OK);
        EXPECT_EQ(SignIn().code, ResultCode::OK);
        EXPECT_EQ(adapter->Token(), c.expected) << c.idToken;
        EXPECT_EQ(adapter->UserInfo->Token, c.expected) << c.idToken;
    }
}

TEST_F(LineChannel, ChannelIdFromExtensionOrRefused) {
    TestPhone::SignInFakes2::InstallLine();
    // The adapter outlives a single test, so an earlier one in the same process may have
    // initialised it. The check for the uninitialised answer runs only when that has not happened.
    if (!adapter->IsInit()) {
        // Sign-out before any initialisation answers at once and asks the package nothing.
        ChannelAnswers out;
        SDKLogin::Logout(Platform::Line, out.Callback());
        ASSERT_EQ(out.Size(), 1u);
        EXPECT_EQ(out.Last().code, ResultCode::OK);
        EXPECT_EQ(out.Last().msg, "None initialed.");
        EXPECT_EQ(Calls(LineSdkClass, "logout"), 0u);
    }
    // With no AppId, the channel id comes from Extension. The link argument is left at its empty
    // default, which setup must receive as empty text.
    Parameter(std::nullopt, "line-from-extension");
    ASSERT_EQ(InitWith().code, ResultCode::OK);
    auto calls = Engine::JavaBridge::Find(LineSdkClass)->Calls();
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(0)), "line-from-extension");
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(1)), "") << "an absent link is empty text";

    // An empty AppId with Extension reset to its empty default leaves no id from either source, so
    // Init refuses before it reaches the package.
    Parameter(std::string());
    const ChannelAnswer refused = InitWith();
    EXPECT_EQ(refused.code, ResultCode::Error);
    EXPECT_EQ(refused.msg, "Line SDK channelID is empty.");
    EXPECT_FALSE(refused.data.has_value());
    EXPECT_EQ(Calls(LineSdkClass, "setup"), 0u);
    EXPECT_TRUE(console.Contains("Line SDK channelID is empty."));
}

TEST_F(LineChannel, SignInErrorKeepsTheLastCredential) {
    ASSERT_EQ(InitWith().code, ResultCode::OK);
    ASSERT_EQ(SignIn().code, ResultCode::OK);
    // Holds the profile from the good sign-in, so that the later comparison shows the refused one
    // did not put another in its place.
    const auto kept = adapter->UserInfo;

    LineScript refusing;
    refusing.loginSuccess = false;
    // Only the script changes here; there is no second Init, so the refusal meets an adapter that
    // is still initialised and holds a credential.
    TestPhone::SignInFakes2::InstallLine(refusing);
    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, "line refused");
    EXPECT_EQ(adapter->Token(), "line-id-token-1");
    EXPECT_EQ(adapter->UserId(), "U1001");
    EXPECT_EQ(adapter->UserInfo, kept);
    EXPECT_TRUE(console.Contains("SDKAuthLine Login Failed,code:3,messgae:line refused"));

    // A failed sign-out reports its error through the code alone, with an empty message.
    LineScript failingOut;
    failingOut.logoutSuccess = false;
    TestPhone::SignInFakes2::InstallLine(failingOut);
    const ChannelAnswer out =
        Call([](Platform p, SDKLogin::LoginCallBack cb) { SDKLogin::Logout(p, std::move(cb)); });
    EXPECT_EQ(out.code, ResultCode::Error);
    EXPECT_EQ(out.msg, "");
}

}  // namespace
