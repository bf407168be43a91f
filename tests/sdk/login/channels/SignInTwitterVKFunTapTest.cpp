// The Twitter, VK and FunTap sign-in channel adapters through the dispatcher, against the
// scripted Java classes.

#include <fstream>
#include <sstream>

#include "SignInChannelsSupport.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/login/Channels/FunTapLogin.hpp"
#include "sdk/login/Channels/TwitterLogin.hpp"
#include "sdk/login/Channels/VKLogin.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "support/phone/SignInFakes2.hpp"

namespace {

using TestPhone::SignInFakes2::CodeScript;
using TestPhone::SignInFakes2::TwitterScript;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;

// Shares one set of helpers between three adapters. They all work on platform_, so a test calls
// Start before anything else, and calling it again moves every helper to the next channel.
struct JavaChannel : ZelTest::SignInTest {
    // Each Inst() is checked for null because a test may have started only one of the adapters.
    // The resets come before the base TearDown, so no adapter carries its Java activity into the
    // next test.
    void TearDown() override {
        // The adapters keep the activity of this test's Java side.
        if (auto* a = Zel::TwitterLogin::Inst()) a->ResetForTests();
        if (auto* a = Zel::VKLogin::Inst()) a->ResetForTests();
        if (auto* a = Zel::FunTapLogin::Inst()) a->ResetForTests();
        SignInTest::TearDown();
    }
    // Makes the adapter for `platform` and gives it the platform for this test.
    template <class Adapter>
    void Start(Platform platform) {
        Adapter::BootstrapInit();
        platform_ = platform;
        login.Hold(Adapter::Inst());
    }
    // Leaves one entry, keyed by the current platform_, so it belongs after Start. The optionals
    // keep a missing setting apart from an empty one.
    void Parameter(const std::optional<std::string>& appId, const std::optional<std::string>& appKey,
                   const std::optional<std::string>& redirect) {
        auto p = std::make_shared<Zel::SDKAuthInitparameter>();
        p->Platform = platform_;
        p->AppId = appId;
        p->AppKey = appKey;
        p->RedirectURL = redirect;
        Zel::SDKAuthImplement::Instance().mInitializeed =
            Zel::SDKAuthImplement::ParameterTable{{platform_, p}};
    }
    // Looks the adapter up at each call instead of storing it, so it follows platform_ when a loop
    // moves to another channel.
    Zel::Login::Proxy* Adapter() const { return Zel::Login::Proxy::P(platform_); }
    // Runs one dispatcher call and waits for its answer; nullopt when none came.
    std::optional<ChannelAnswer> Run(const std::function<void(SDKLogin::LoginCallBack)>& op,
                                     bool wait = true) {
        // With wait set, WaitFor decides whether an answer came. Without it, the work is drained
        // once and the result is read as it stands, which lets a test show that no answer comes,
        // or that one comes without a long wait.
        ChannelAnswers got;
        op(got.Callback());
        if (wait && !got.WaitFor()) return std::nullopt;
        if (!wait) {
            // The Java threads must finish before the queue is run: an answer they post after
            // Update would be missed and reported as nullopt.
            Engine::JavaThreads::WaitIdle();
            Zel::ThreadManager::Update();
        }
        if (got.Size() == 0) return std::nullopt;
        return got.Last();
    }
    std::optional<ChannelAnswer> Init() {
        return Run([&](SDKLogin::LoginCallBack cb) { SDKLogin::Init(platform_, std::move(cb), "", ""); });
    }
    std::optional<ChannelAnswer> SignIn(bool wait = true) {
        return Run([&](SDKLogin::LoginCallBack cb) { SDKLogin::Login(platform_, std::move(cb), false, ""); },
                   wait);
    }
    std::optional<ChannelAnswer> SignOut(bool wait = true) {
        return Run([&](SDKLogin::LoginCallBack cb) { SDKLogin::Logout(platform_, std::move(cb)); }, wait);
    }
    std::optional<ChannelAnswer> Refresh() {
        return Run([&](SDKLogin::LoginCallBack cb) {
            SDKLogin::RefreshAccessToken(platform_, std::move(cb), false);
        });
    }
    Platform platform_ = Platform::Twitter;
};

// Each case fills in what the case before it was refused for. With nothing set, the AppId is
// reported; with an id but no secret, the AppKey; with both, an empty redirect address counts as
// missing.
TEST_F(JavaChannel, TwitterRequiredSettingsInOrder) {
    Start<Zel::TwitterLogin>(Platform::Twitter);
    TestPhone::SignInFakes2::InstallTwitter();
    struct Case {
        std::optional<std::string> id, secret, redirect;
        const char* message;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "Twitter Init error:AppId (Client Id) is Null"},
        {"tw-client", std::nullopt, "http://127.0.0.1:1/cb",
         "Twitter Init error:AppKey(Client Secret) is Null"},
        {"tw-client", "tw-secret", "", "Twitter Init error:RedirectURL is Null"},
    };
    for (const Case& c : cases) {
        Parameter(c.id, c.secret, c.redirect);
        const auto answer = Init();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, ResultCode::Error);
        EXPECT_EQ(answer->msg, c.message);
        EXPECT_FALSE(answer->data.has_value());
    }
    // The class was installed once, before the loop, so this zero covers the three refusals
    // together.
    EXPECT_EQ(Calls(TestPhone::SignInFakes2::TwitterClass, "Initialize"), 0u);
}

TEST_F(JavaChannel, TwitterSignInAndSignOut) {
    Start<Zel::TwitterLogin>(Platform::Twitter);
    TestPhone::SignInFakes2::InstallTwitter();
    Parameter("tw-client", "tw-secret", "http://127.0.0.1:1/cb");
    const auto init = Init();
    ASSERT_TRUE(init);
    EXPECT_EQ(init->code, ResultCode::OK);
    EXPECT_EQ(init->msg, "init ok");
    auto calls = Engine::JavaBridge::Find(TestPhone::SignInFakes2::TwitterClass)->Calls();
    ASSERT_EQ(calls.back().method, "Initialize");
    // Argument 0 is the activity, so the settings start at 1. The redirect address comes before
    // the secret, unlike the order in Parameter.
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(1)), "tw-client");
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(2)), "http://127.0.0.1:1/cb");
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(3)), "tw-secret");

    const auto answer = SignIn();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, ResultCode::OK);
    EXPECT_EQ(answer->msg, "login ok");
    // The user id is a fixed word here, not a player's id; only the token comes from the sign-in.
    EXPECT_EQ(Adapter()->UserId(), "AUTH_BY_ACCESS_TOKEN");
    EXPECT_EQ(Adapter()->Token(), "tw-access-1");

    // Sign-out answers at once, asks Java nothing and keeps the credential.
    const auto out = SignOut(false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->code, ResultCode::OK);
    EXPECT_EQ(out->msg, "success");
    EXPECT_EQ(Adapter()->Token(), "tw-access-1");
    // The two calls are Initialize and the login, so the sign-out added none.
    EXPECT_EQ(Engine::JavaBridge::Find(TestPhone::SignInFakes2::TwitterClass)->Calls().size(), 2u);

    TwitterScript refusing;
    refusing.loginSuccess = false;
    refusing.loginMessage = "user refused";
    TestPhone::SignInFakes2::InstallTwitter(refusing);
    // Init runs again because the install above put a new script in place; the adapter itself, and
    // its stored token, carry over.
    ASSERT_EQ(Init()->code, ResultCode::OK);
    const auto refused = SignIn();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ResultCode::Error);
    EXPECT_EQ(refused->msg, "user refused");
    // A refused sign-in leaves the earlier token as it was.
    EXPECT_EQ(Adapter()->Token(), "tw-access-1");
    EXPECT_TRUE(console.Contains("SDKAuthTwitter onLoginResult Failed,message is : user refused"));

    const auto refresh = Refresh();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->code, ResultCode::Error);
    EXPECT_EQ(refresh->msg, "Not support refresh token.");
    EXPECT_TRUE(LogFree("tw-access-1"));
    EXPECT_TRUE(LogFree("tw-secret"));
}

// VK and FunTap share the code contract of their listeners.
struct CodeChannel {
    // One row holds what differs between the channels, so a single test body can serve them both.
    // The members are plain function pointers, which the captureless lambdas in the table convert
    // to.
    const char* name;
    Platform platform;
    const char* javaClass;
    void (*start)(JavaChannel&);
    void (*install)(const CodeScript&);
    // Tells whether the adapter already has its Java side, which decides if the check before Init
    // can be made.
    bool (*ready)();
};

// Calls the Start template with a type chosen in the table, since a table row cannot carry a type
// itself.
template <class T>
void StartAs(JavaChannel& test, Platform platform) {
    test.Start<T>(platform);
}

// The loops in both code channel tests run over this table, so a row added here is put through the
// same contract.
const CodeChannel kCodeChannels[] = {
    {"VK", Platform::VK, TestPhone::SignInFakes2::VKClass,
     [](JavaChannel& t) { StartAs<Zel::VKLogin>(t, Platform::VK); }, &TestPhone::SignInFakes2::InstallVK,
     [] { return Zel::VKLogin::Inst()->JavaReady(); }},
    {"FunTap", Platform::FunTap, TestPhone::SignInFakes2::FunTapClass,
     [](JavaChannel& t) { StartAs<Zel::FunTapLogin>(t, Platform::FunTap); },
     &TestPhone::SignInFakes2::InstallFunTap, [] { return Zel::FunTapLogin::Inst()->JavaReady(); }},
};

// Covers how a listener's number becomes a result: 0 is OK, 1 is Cancel, and 7 stands for other
// values, which give Error.
TEST_F(JavaChannel, CodeChannelsSignInCodes) {
    for (const CodeChannel& ch : kCodeChannels) {
        SCOPED_TRACE(ch.name);
        ch.start(*this);
        Parameter(std::nullopt, "ft-app-key", std::nullopt);
        ch.install({});
        const auto init = Init();
        ASSERT_TRUE(init);
        EXPECT_EQ(init->code, ResultCode::OK);
        EXPECT_EQ(init->msg, "init ok");

        // The default script signs in as u-1 with token-1, the baseline that the failing codes
        // below must not disturb.
        ASSERT_EQ(SignIn()->code, ResultCode::OK);
        EXPECT_EQ(Adapter()->UserId(), "u-1");
        EXPECT_EQ(Adapter()->Token(), "token-1");

        // Code 0 has to stay last. The rows for 1 and 7 expect token-1 to be still in place, and a
        // success before them would already have replaced it.
        struct Case {
            int32_t code;
            ResultCode expected;
        } cases[] = {{1, ResultCode::Cancel}, {7, ResultCode::Error}, {0, ResultCode::OK}};
        for (const Case& c : cases) {
            CodeScript script;
            script.loginCode = c.code;
            script.loginMessage = "code " + std::to_string(c.code);
            // Adding 10 keeps these values apart from the baseline: code 1 offers token-11, 7
            // offers token-17 and 0 offers token-10. Only token-10 may end up in the adapter.
            script.userId = "u-" + std::to_string(c.code + 10);
            script.token = "token-" + std::to_string(c.code + 10);
            ch.install(script);
            ASSERT_EQ(Init()->code, ResultCode::OK);
            const auto answer = SignIn();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->code, c.expected) << c.code;
            EXPECT_EQ(answer->msg, script.loginMessage);
            EXPECT_EQ(Adapter()->Token(), c.code == 0 ? "token-10" : "token-1") << c.code;
        }
        // The lambda runs on the spot, which keeps its script local and leaves just the answer of
        // the refused Init.
        const auto refused = [&] {
            CodeScript script;
            script.initCode = 5;
            script.initMessage = "init refused";
            ch.install(script);
            return Init();
        }();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, ResultCode::Error);
        EXPECT_EQ(refused->msg, "init refused");
        EXPECT_TRUE(LogFree("token-1"));
        EXPECT_TRUE(LogFree("token-10"));
    }
}

TEST_F(JavaChannel, CodeChannelsBeforeInitAndThrowingCalls) {
    for (const CodeChannel& ch : kCodeChannels) {
        SCOPED_TRACE(ch.name);
        ch.start(*this);
        CodeScript throwing;
        throwing.callsThrow = true;
        ch.install(throwing);
        // Taken before the sign-in, so the comparison below asks only whether that attempt added a
        // call.
        const size_t before = Engine::JavaBridge::Find(ch.javaClass)->Calls().size();
        // An adapter that already has its Java side would not show the waiting behaviour, so the
        // check is skipped for it.
        if (!ch.ready()) {
            // Nothing was initialised in this process: the calls wait for Init, ask nothing.
            EXPECT_FALSE(SignIn(false)) << "no answer before Init";
            EXPECT_EQ(Engine::JavaBridge::Find(ch.javaClass)->Calls().size(), before);
        }
        Parameter(std::nullopt, "ft-app-key", std::nullopt);
        // Init succeeds under the throwing script, so the errors below come from the login and
        // logout calls themselves.
        ASSERT_EQ(Init()->code, ResultCode::OK);
        // A Java call that throws answers its error instead of leaving the caller waiting.
        const auto answer = SignIn(false);
        // The sign-in ran without waiting, so having a value here means the error arrived from one
        // drain of the threads and the queue.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, ResultCode::Error);
        EXPECT_EQ(answer->msg, "java.lang.IllegalStateException: login broke");
        const auto out = SignOut(false);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->code, ResultCode::Error);
        EXPECT_EQ(out->msg, "java.lang.IllegalStateException: logout broke");
    }
}

// Runs Init three times per channel and checks the activity from two sides: the player class sees
// no further read of the field, and the three init calls receive the same Java reference.
TEST_F(JavaChannel, TheActivityIsTakenOnceAndKept) {
    struct Channel {
        const char* name;
        void (*start)(JavaChannel&);
        void (*install)();
        const char* javaClass;
        const char* initMethod;
    } channels[] = {
        {"Twitter", [](JavaChannel& t) { StartAs<Zel::TwitterLogin>(t, Platform::Twitter); },
         [] { TestPhone::SignInFakes2::InstallTwitter(); }, TestPhone::SignInFakes2::TwitterClass,
         "Initialize"},
        {"VK", [](JavaChannel& t) { StartAs<Zel::VKLogin>(t, Platform::VK); },
         [] { TestPhone::SignInFakes2::InstallVK(); }, TestPhone::SignInFakes2::VKClass, "initSDK"},
        {"FunTap", [](JavaChannel& t) { StartAs<Zel::FunTapLogin>(t, Platform::FunTap); },
         [] { TestPhone::SignInFakes2::InstallFunTap(); }, TestPhone::SignInFakes2::FunTapClass, "initSDK"},
    };
    // Builds the name under which a read of the activity field is counted in the class's call
    // record.
    const std::string read = std::string("field:") + Engine::JavaBridge::CurrentActivityField;
    for (const Channel& ch : channels) {
        SCOPED_TRACE(ch.name);
        ch.start(*this);
        ch.install();
        Parameter("client-id", "app-key", "http://127.0.0.1:1/cb");
        ASSERT_EQ(Init()->code, ResultCode::OK);
        auto player = Engine::JavaBridge::Find(Engine::JavaBridge::PlayerClassName);
        ASSERT_TRUE(player);
        // Counted after the first Init, which is allowed to read the field. Only reads made by the
        // two repeats would raise the number.
        const size_t before = player->CallCount(read);
        for (int i = 0; i < 2; ++i) ASSERT_EQ(Init()->code, ResultCode::OK);
        EXPECT_EQ(player->CallCount(read), before) << "the activity is read again";
        // Collects argument 0 of the init calls. One that is not a Java reference adds no id, so
        // the size check of 3 also fails when an activity is missing.
        std::vector<uint64_t> ids;
        for (const auto& call : Engine::JavaBridge::Find(ch.javaClass)->Calls())
            if (call.method == ch.initMethod)
                if (const auto* ref = std::get_if<Engine::JavaRef>(&call.args.at(0))) ids.push_back(ref->id);
        ASSERT_EQ(ids.size(), 3u);
        for (uint64_t id : ids) EXPECT_EQ(id, ids[0]);
    }
}

TEST_F(JavaChannel, FunTapNeedsItsAppKeyAndKeepsTheCredentialOnSignOut) {
    Start<Zel::FunTapLogin>(Platform::FunTap);
    TestPhone::SignInFakes2::InstallFunTap();
    // An AppId alone is not enough: FunTap refuses on the absent AppKey, and does so before it
    // reaches Java.
    Parameter("ft-id", std::nullopt, std::nullopt);
    const auto refused = Init();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ResultCode::Error);
    EXPECT_EQ(refused->msg, "FunTap Init error:AppKey is Null");
    EXPECT_EQ(Calls(TestPhone::SignInFakes2::FunTapClass, "initSDK"), 0u);

    Parameter("ft-id", "ft-app-key", std::nullopt);
    ASSERT_EQ(Init()->code, ResultCode::OK);
    auto calls = Engine::JavaBridge::Find(TestPhone::SignInFakes2::FunTapClass)->Calls();
    EXPECT_EQ(std::get<std::string>(calls.back().args.at(1)), "ft-app-key");
    ASSERT_EQ(SignIn()->code, ResultCode::OK);
    // This sign-out does go to Java, as the script's "logout ok" shows, yet the token remains in
    // the adapter afterwards.
    const auto out = SignOut();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->code, ResultCode::OK);
    EXPECT_EQ(out->msg, "logout ok");
    EXPECT_EQ(Adapter()->Token(), "token-1");
    EXPECT_EQ(Refresh()->msg, "Not support refresh token.");
}

// Follows the stored credential through a sign-in, a reload of the preferences, a refresh from the
// cache, a sign-out that empties it, and last a token held in the preferences alone.
TEST_F(JavaChannel, VKKeepsTheCredentialForALaterRun) {
    Start<Zel::VKLogin>(Platform::VK);
    TestPhone::SignInFakes2::InstallVK();
    CodeScript script;
    script.userId = "vk-user-7";
    script.token = "vk-secret-token-7";
    TestPhone::SignInFakes2::InstallVK(script);
    ASSERT_EQ(Init()->code, ResultCode::OK);
    ASSERT_EQ(SignIn()->code, ResultCode::OK);
    EXPECT_TRUE(console.Contains("vk login success cacheData, userId=vk-user-7"));

    // A later run: the preferences come back from disk; the token never sits there in clear.
    Engine::Prefs::Reload();
    // Searches the raw text of the file rather than asking for one key, so the token would be
    // found under whatever name it had been written.
    std::ifstream prefs(Engine::Prefs::FilePath());
    std::stringstream text;
    text << prefs.rdbuf();
    EXPECT_EQ(text.str().find("vk-secret-token-7"), std::string::npos);
    const auto hit = Refresh();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->code, ResultCode::OK);
    EXPECT_EQ(hit->msg, "vk refresh token success, hit cache.");
    // Refresh puts both halves of the credential back, the token and the user id.
    EXPECT_EQ(Adapter()->Token(), "vk-secret-token-7");
    EXPECT_EQ(Adapter()->UserId(), "vk-user-7");

    const auto out = SignOut();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->code, ResultCode::OK);
    EXPECT_EQ(out->msg, "logout ok");
    // Sign-out clears the adapter and the stored copy alike; the refresh that follows would
    // otherwise hit the cache again.
    EXPECT_EQ(Adapter()->Token(), "");
    const auto miss = Refresh();
    ASSERT_TRUE(miss);
    EXPECT_EQ(miss->code, ResultCode::Error);
    EXPECT_EQ(miss->msg, "vk refresh token failed.");

    // A token an older build left in clear in the preferences still reads.
    Engine::Prefs::SetString(Zel::VKLogin::PREFS_LAST_UserID, "vk-user-8");
    Engine::Prefs::SetString(Zel::VKLogin::PREFS_LAST_AccessToken, "vk-clear-token-8");
    // Removes the protected copy, so the clear text in the preferences is the only place the token
    // can come from.
    Engine::ProtectedStorage::Delete(Zel::VKLogin::PREFS_LAST_AccessToken);
    EXPECT_EQ(Refresh()->code, ResultCode::OK);
    EXPECT_EQ(Adapter()->Token(), "vk-clear-token-8");
    EXPECT_TRUE(LogFree("vk-secret-token-7"));
    EXPECT_TRUE(LogFree("vk-clear-token-8"));
}

}  // namespace
