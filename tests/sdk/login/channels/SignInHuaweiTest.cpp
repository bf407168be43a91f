// The Huawei sign-in channel adapter through the dispatcher, against the scripted Java class.

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "SignInChannelsSupport.hpp"
#include "sdk/login/Channels/HmsLoginProxy.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "support/phone/HuaweiSignInFakes.hpp"

namespace {

using TestPhone::HuaweiSignInFakes::HmsScript;
using TestPhone::HuaweiSignInFakes::HmsSdkClass;
using Zel::HmsLoginProxy;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;

constexpr const char* kTokenJson = R"({"id_token":"hms-id-token-1","authorization_code":"hms-auth-code-1"})";

struct HuaweiChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        HmsLoginProxy::BootstrapInit();
        login.Hold(HmsLoginProxy::Inst());
        adapter = HmsLoginProxy::Inst();
        adapter->ResetForTests();
        auto p = std::make_shared<Zel::SDKAuthInitparameter>();
        p->Platform = Platform::HuaweiHms;
        p->AppId = "app-7";
        Zel::SDKAuthImplement::Instance().mInitializeed =
            Zel::SDKAuthImplement::ParameterTable{{Platform::HuaweiHms, p}};
    }
    void TearDown() override {
        adapter->ResetForTests();
        SignInTest::TearDown();
    }
    // A fresh scripted Java side; the adapter keeps the class it first used, as on a phone.
    void Install(const HmsScript& script = {}) {
        TestPhone::HuaweiSignInFakes::InstallHms(script);
        adapter->ResetForTests();
    }
    template <class Call>
    ChannelAnswer Run(Call call) {
        ChannelAnswers got;
        call(got.Callback());
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    ChannelAnswer InitWith(const HmsScript& script) {
        Install(script);
        return Run([](auto cb) { SDKLogin::Init(Platform::HuaweiHms, cb, "", ""); });
    }
    ChannelAnswer SignIn() {
        return Run([](auto cb) { SDKLogin::Login(Platform::HuaweiHms, cb, false, ""); });
    }
    // Pumps the main-thread queues a while, for answers that must not come.
    static void PumpAWhile() {
        for (int i = 0; i < 10; ++i) {
            Zel::ThreadManager::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Zel::ThreadManager::Update();
    }
    HmsLoginProxy* adapter = nullptr;
};

TEST_F(HuaweiChannel, SignInLeavesCredentialAndSignOutKeepsIt) {
    const ChannelAnswer init = InitWith({});
    EXPECT_EQ(init.code, ResultCode::OK);
    EXPECT_EQ(init.msg, "init ok");
    EXPECT_EQ(adapter->AppId(), "app-7");
    auto calls = Engine::JavaBridge::Find(HmsSdkClass)->Calls();
    ASSERT_EQ(calls.back().method, "initialize");
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(1)), "login");

    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(answer.msg, "login ok");
    EXPECT_NE(std::any_cast<Engine::JavaRef>(&answer.data), nullptr) << "the account object is the data";
    EXPECT_EQ(adapter->UserId(), "ann@example.test_app-7");
    EXPECT_EQ(adapter->Token(), kTokenJson);
    EXPECT_TRUE(LogFree("hms-id-token-1"));
    EXPECT_TRUE(LogFree("hms-auth-code-1"));

    const ChannelAnswer out = Run([](auto cb) { SDKLogin::Logout(Platform::HuaweiHms, cb); });
    EXPECT_EQ(out.code, ResultCode::OK);
    EXPECT_EQ(out.msg, "signed out");
    EXPECT_EQ(adapter->Token(), kTokenJson) << "signing out keeps the credential";

    const ChannelAnswer refresh =
        Run([](auto cb) { SDKLogin::RefreshAccessToken(Platform::HuaweiHms, cb, true); });
    EXPECT_EQ(refresh.code, ResultCode::Error);
    EXPECT_EQ(refresh.msg, "Not support refresh token.");

    ChannelAnswers info;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::HuaweiHms, info.Callback(), std::any());
    PumpAWhile();
    EXPECT_EQ(info.Size(), 0u) << "this channel keeps no profile";
}

TEST_F(HuaweiChannel, HuaweiCodesAndAccountsWithoutEmail) {
    ASSERT_EQ(InitWith({}).code, ResultCode::OK);
    ASSERT_EQ(SignIn().code, ResultCode::OK);

    // A refused sign-in answers the Huawei message and leaves the earlier credential.
    HmsScript refused;
    refused.login = {2012, "user cancelled"};
    ASSERT_EQ(InitWith(refused).code, ResultCode::OK);
    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, "user cancelled");
    EXPECT_EQ(adapter->UserId(), "ann@example.test_app-7");
    EXPECT_EQ(adapter->Token(), kTokenJson);

    HmsScript noEmail;
    noEmail.email.reset();
    ASSERT_EQ(InitWith(noEmail).code, ResultCode::OK);
    ASSERT_EQ(SignIn().code, ResultCode::OK);
    EXPECT_EQ(adapter->UserId(), "_app-7");

    HmsScript failing;
    failing.initialize = {907135000, "hms core too old"};
    failing.signOut = {1, "not signed in"};
    const ChannelAnswer init = InitWith(failing);
    EXPECT_EQ(init.code, ResultCode::Error);
    EXPECT_EQ(init.msg, "hms core too old");
    const ChannelAnswer out = Run([](auto cb) { SDKLogin::Logout(Platform::HuaweiHms, cb); });
    EXPECT_EQ(out.code, ResultCode::Error);
    EXPECT_EQ(out.msg, "not signed in");
}

TEST_F(HuaweiChannel, FailingJavaCallsAnswerTheExceptionText) {
    // No Huawei class on this device: every call fails at once with the bridge's text.
    Engine::JavaBridge::Unregister(HmsSdkClass);
    adapter->ResetForTests();
    const ChannelAnswer init = Run([](auto cb) { SDKLogin::Init(Platform::HuaweiHms, cb, "", ""); });
    EXPECT_EQ(init.code, ResultCode::Error);
    EXPECT_NE(init.msg.find(HmsSdkClass), std::string::npos) << init.msg;
    for (auto call :
         {+[](SDKLogin::LoginCallBack cb) { SDKLogin::Login(Platform::HuaweiHms, cb, false, ""); },
          +[](SDKLogin::LoginCallBack cb) { SDKLogin::Logout(Platform::HuaweiHms, cb); }}) {
        const ChannelAnswer answer = Run(call);
        EXPECT_EQ(answer.code, ResultCode::Error);
        EXPECT_NE(answer.msg.find(HmsSdkClass), std::string::npos) << answer.msg;
    }

    // InitSDK's failure reaches its exit callback with the exception's text, as the others.
    std::vector<std::pair<ResultCode, std::string>> exits;
    SDKLogin::InitSDK(Platform::HuaweiHms,
                      [&](ResultCode code, const std::string& msg) { exits.emplace_back(code, msg); });
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].first, ResultCode::Error);
    EXPECT_NE(exits[0].second.find(HmsSdkClass), std::string::npos) << exits[0].second;
    EXPECT_FALSE(console.Contains("HMS init error")) << "no log text of its own";

    // A class that is there but not initialized fails the sign-in with its exception.
    Install();
    const ChannelAnswer answer = SignIn();
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, "java.lang.IllegalStateException: not initialized");
}

TEST_F(HuaweiChannel, TheActivityIsTakenOnceAndKept) {
    Install();
    auto player = Engine::JavaBridge::Find(Engine::JavaBridge::PlayerClassName);
    ASSERT_TRUE(player);
    const std::string read = std::string("field:") + Engine::JavaBridge::CurrentActivityField;
    const size_t before = player->CallCount(read);
    SDKLogin::InitSDK(Platform::HuaweiHms, [](ResultCode, const std::string&) {});
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Run([](auto cb) { SDKLogin::Init(Platform::HuaweiHms, cb, "", ""); }).code, ResultCode::OK);
    EXPECT_EQ(player->CallCount(read), before + 1) << "one read of the current activity for every call";
    // Every call hands the Huawei side the same activity.
    std::vector<uint64_t> ids;
    for (const auto& call : Engine::JavaBridge::Find(HmsSdkClass)->Calls())
        if (const auto* ref = std::get_if<Engine::JavaRef>(&call.args.at(0))) ids.push_back(ref->id);
    ASSERT_EQ(ids.size(), 4u);
    for (uint64_t id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_F(HuaweiChannel, InitSdkEventsReachTheExitCallbackEachTime) {
    Install();
    // Each event is answered in arrival order; the recorder keeps them all.
    std::mutex mutex;
    std::vector<std::pair<ResultCode, std::string>> got;
    SDKLogin::InitSDK(Platform::HuaweiHms, [&](ResultCode code, const std::string& msg) {
        std::lock_guard lock(mutex);
        got.emplace_back(code, msg);
    });
    for (const char* event :
         {"onMustUpdateExit", "onMustUpdateExit", "onAntiAddiction", "onRejectPrivacyAgreement"})
        ASSERT_TRUE(TestPhone::HuaweiSignInFakes::RaiseInitEvent(event));
    ASSERT_TRUE(BridgeTest::PumpUntil([&] {
        Zel::ThreadManager::Update();
        std::lock_guard lock(mutex);
        return got.size() >= 4;
    }));
    const std::vector<std::pair<ResultCode, std::string>> expected = {
        {ResultCode::MustUpdate, "onMustUpdateExit"},
        {ResultCode::MustUpdate, "onMustUpdateExit"},
        {ResultCode::AntiAddiction, "onAntiAddiction"},
        {ResultCode::RejectPrivacyProtocol, "onRejectPrivacyAgreement"}};
    std::lock_guard lock(mutex);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(console.Contains("HmsInitListener onMustUpdateExit"));
}

}  // namespace
