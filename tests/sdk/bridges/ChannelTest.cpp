// The channel SDK and domestic SDK bridges against their scripted fakes.

#include <atomic>
#include <mutex>
#include <optional>

#include "BridgeFixture.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Types/AntiAddictionInfo.hpp"
#include "sdk/login/SDKAuth.hpp"

namespace {

using Engine::JavaThreads;
using Engine::JavaValue;
using namespace DemoPhone::ChannelFakes;
using Zel::AuthV3CallbackCode;
using Zel::ZelSdk;
using Zel::Login::Platform;
using Zel::Login::ResultCode;

struct Channel : ZelTest::BridgeTest {};

// What a callback heard, and whether on a Java thread.
template <class T>
struct Heard {
    // Guards both vectors, because Add may run on a Java thread while the test thread asks for
    // Count. Tests index calls and onJava without the lock, so they do that only once the expected
    // answers have arrived.
    std::mutex mutex;
    std::vector<T> calls;
    std::vector<bool> onJava;
    // The two vectors grow together under one lock, so onJava[i] always tells the thread of
    // calls[i].
    void Add(T value) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(value));
        onJava.push_back(JavaThreads::IsJavaThread());
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// Each row scripts what the fake channel SDK returns and checks the three answers derived from it.
// Facebook goes in as the fallback platform, so a row that expects Facebook shows that the name
// had no mapping, while Unknown shows that the internal channel was recognised but its login type
// was not.
TEST_F(Channel, ChannelNameMapsToPlatformAndProvider) {
    struct Row {
        // An absent value is a null from Java and is kept apart from the empty string; both count
        // as an invalid name.
        std::optional<std::string> ccn;
        std::string loginExtra, payExtra;
        bool domestic;
        Platform platform;
        std::string provider, logLine;
    };
    // Channel names match by exact case: "huawei" gives HuaweiHms and "huaweihms", but "Huawei"
    // gives the fallback, an empty provider and a log line ending in the name. For "internal" the
    // two JSON texts decide. An empty text, broken JSON or an array leaves the provider at
    // "internal", whereas a valid object without pay_type, such as {"other":1}, makes it empty.
    const Row rows[] = {
        {"huawei", "", "", true, Platform::HuaweiHms, "huaweihms", ""},
        {"mi", "", "", true, Platform::XiaoMi, "xiaomi", ""},
        {"oppo", "", "", true, Platform::Oppo, "oppo", ""},
        {"jiuyou", "", "", true, Platform::NineGame, "ninegame", ""},
        {"flexion", "", "", true, Platform::GooglePlusV3, "flexion", ""},
        {"Huawei", "", "", true, Platform::Facebook, "",
         "Fail parser ccn value 2 platform which not defined.Huawei"},
        {"internal", R"({"login_type":"Phone"})", R"({"pay_type":"alipay"})", true, Platform::Phone, "alipay",
         ""},
        {"internal", "", "", true, Platform::Unknown, "internal", ""},
        {"internal", "not json", "[1]", true, Platform::Unknown, "internal", ""},
        {"internal", R"({"login_type":"Nobody"})", R"({"other":1})", true, Platform::Unknown, "", ""},
        // Global in any case, or no channel: the global library decides the provider (absent here).
        {"GloBal", "", "", false, Platform::Facebook, "",
         "Fail parser ccn value 2 platform which not defined.GloBal"},
        {"", "", "", false, Platform::Facebook, "",
         "Fail parser ccn value 2 platform which channelName invalid."},
        {std::nullopt, "", "", false, Platform::Facebook, "", "which channelName invalid."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ccn.value_or("<null>"));
        // The reset comes before the next script is installed, so no value kept from the previous
        // row can answer. The console is cleared for the same reason: an older log line would
        // satisfy this row's check.
        ZelSdk::ResetForTests();
        console.Clear();
        ZelSdkScript script;
        script.ccn = row.ccn;
        script.loginExtraInfo = row.loginExtra;
        script.payExtraInfo = row.payExtra;
        InstallZelSdk(script);
        EXPECT_EQ(ZelSdk::IsDomesticChannel(), row.domestic);
        EXPECT_EQ(ZelSdk::GetPlatformFromCcn(Platform::Facebook), row.platform);
        EXPECT_EQ(ZelSdk::GetProviderFromCcn(), row.provider);
        if (!row.logLine.empty()) {
            EXPECT_TRUE(console.Contains(row.logLine));
        }
    }

    // Without the channel SDK nothing is domestic and nothing is called.
    ZelSdk::ResetForTests();
    ZelSdkScript missing;
    missing.present = false;
    InstallZelSdk(missing);
    EXPECT_EQ(ZelSdk::GetChannelClassName(), "");
    EXPECT_FALSE(ZelSdk::IsDomesticChannel());
    EXPECT_FALSE(ZelSdk::HasChannelExitDialog());
    EXPECT_EQ(ZelSdk::GetCustomParams("k"), std::nullopt);
    // Call returns nothing to check, so the zero count on the fake class is the proof that it
    // stopped before reaching Java.
    ZelSdk::Call(ZelSdk::Action::PayConsume, std::string("{}"));
    EXPECT_EQ(Engine::JavaBridge::Find(ZelSdkClass)->CallCount("PayConsume"), 0u);
}

// The enumerator's spelling, with its upper or lower first letter, is the Java method name, so
// renaming an enumerator changes which method is called. Call puts the activity in front of the
// arguments; CallWithOutActivity sends the arguments alone.
TEST_F(Channel, ActionsCallTheJavaMethodOfTheirNameAndLetFailuresThrough) {
    ZelSdkScript script;
    script.ccn = "huawei";
    script.customParams = {{"k", "v"}};
    script.hasExitDialog = true;
    InstallZelSdk(script);
    auto cls = Engine::JavaBridge::Find(ZelSdkClass);
    EXPECT_EQ(ZelSdk::GetCustomParams("k"), "v");
    EXPECT_EQ(ZelSdk::GetCustomParams(std::nullopt), std::nullopt);  // sent as ""
    EXPECT_TRUE(ZelSdk::HasChannelExitDialog());

    auto listener = std::make_shared<Engine::JavaProxy>("com.kvozel.listener.ILoginListener");
    ZelSdk::Call(ZelSdk::Action::Login, listener);
    ZelSdk::CallWithOutActivity(ZelSdk::Action::setLoginListener, listener);
    ZelSdk::Call(ZelSdk::Action::SetLoginExtraInfo, std::string(R"({"a":1})"));
    // The list class has to be installed before New can create an object of it. The list only
    // fills the order's place: activity, order and listener make the three arguments counted
    // below.
    DemoPhone::JavaFakes::InstallArrayList();
    Engine::JavaObject order = Engine::JavaObject::New("java.util.ArrayList");
    ZelSdk::Call(ZelSdk::Action::PayBuyItem, order, listener);
    EXPECT_EQ(cls->CallCount("Login"), 1u);
    EXPECT_EQ(cls->CallCount("setLoginListener"), 1u);
    // A copy of the calls so far, so the failing Logout further down is not part of it.
    auto calls = cls->Calls();
    // Returns the arguments of the first call to that method, or an empty list if there was none,
    // so a missing call shows up as a wrong size.
    auto find = [&](const std::string& method) {
        for (const auto& c : calls)
            if (c.method == method) return c.args;
        return std::vector<JavaValue>{};
    };
    EXPECT_EQ(find("Login").size(), 2u) << "activity and listener";
    EXPECT_EQ(find("setLoginListener").size(), 1u) << "listener only";
    // Index 1 holds the text because the activity takes index 0.
    EXPECT_EQ(find("SetLoginExtraInfo").at(1), JavaValue(std::string(R"({"a":1})")));
    EXPECT_EQ(find("PayBuyItem").size(), 3u);

    // The failure is scripted for Logout alone. Call does not catch it, so each caller has to
    // decide what a Java exception means for it.
    cls->SetInstanceFailure("Logout", "java.lang.IllegalStateException", "not logged in");
    EXPECT_THROW(ZelSdk::Call(ZelSdk::Action::Logout, listener), Engine::JavaException);
    EXPECT_EQ(ZelSdk::ActionName(ZelSdk::Action::IsChannelHasExitDialog), "IsChannelHasExitDialog");
    EXPECT_EQ(ZelSdk::ActionName(ZelSdk::Action::setPayListener), "setPayListener");
}

// One reply drives both the init and the exit listener in each row. Init shows its result only in
// the log, while ExitGame also answers the host's callback.
TEST_F(Channel, InitAndExitListenersLogAndAnswerOnTheJavaThread) {
    struct Row {
        Reply reply;
        // No value means the callback must not be called at all, which differs from being called
        // with false.
        std::optional<std::tuple<bool, std::string>> answer;
        std::string initLine, exitLine;
        bool answeredOnJava;
    };
    // In the Failure row "channel refused" follows "exit game fail, msg=" in the callback and
    // "fail.msg=" in the log. In the Throw row the same callback prefix carries the Java
    // exception's class and text, and the expected log lines are left empty.
    const Row rows[] = {
        {Reply::Success, std::tuple{true, std::string("exit game success")},
         "Android channel sdk init success.", "Android channel sdk exit success.", true},
        {Reply::Failure, std::tuple{false, std::string("exit game fail, msg=channel refused")},
         "Android channel sdk init fail.msg=channel refused",
         "Android channel sdk exit fail.msg=channel refused", true},
        // A failing call never opens the dialog: the host still hears, once, at once.
        {Reply::Throw,
         std::tuple{false, std::string("exit game fail, msg=java.lang.IllegalStateException: Exit failed")},
         "", "", false},
        {Reply::Never, std::nullopt, "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.reply));
        ZelSdk::ResetForTests();
        console.Clear();
        ZelSdkScript script;
        script.init = row.reply;
        script.exit = row.reply;
        InstallZelSdk(script);
        ZelSdk::Init();
        Heard<std::tuple<bool, std::string, std::optional<std::string>>> heard;
        ZelSdk::ExitGame([&](bool ok, const std::string& msg, const std::optional<std::string>& data) {
            heard.Add({ok, msg, data});
        });
        // The callback writes to heard by reference, so the Java threads have to be idle before
        // heard is read and before this pass of the loop destroys it.
        JavaThreads::WaitIdle();
        // A failing init call is dropped without a line of its own.
        if (row.reply == Reply::Throw) {
            EXPECT_FALSE(console.Contains("ZelSdk Init Exception"));
        }
        if (!row.initLine.empty()) {
            EXPECT_TRUE(console.Contains(row.initLine));
        }
        if (!row.exitLine.empty()) {
            EXPECT_TRUE(console.Contains(row.exitLine));
        }
        if (!row.answer) {
            EXPECT_EQ(heard.Count(), 0u);
            // With no answer expected there is no entry to index, so the row ends here.
            continue;
        }
        ASSERT_EQ(heard.Count(), 1u);
        EXPECT_EQ(std::get<0>(heard.calls[0]), std::get<0>(*row.answer));
        EXPECT_EQ(std::get<1>(heard.calls[0]), std::get<1>(*row.answer));
        // Compared with an empty string on purpose: the data must be present and empty, and an
        // absent optional would fail.
        EXPECT_EQ(std::get<2>(heard.calls[0]), std::string());
        // A scripted success or failure comes through the listener on a Java thread; a throwing
        // call is answered by the bridge on the thread that called ExitGame.
        EXPECT_EQ(heard.onJava[0], row.answeredOnJava);
    }
}

// The test plays the Java side by hand: LastProxy fetches the proxy last given to a setter, and
// CallOnJavaThread invokes one of its methods. The stop listeners share one callback and differ
// only in their code.
TEST_F(Channel, StopListenersAnswerOnJavaThreadsAndTheLogoutRequestOnTheMainThread) {
    InstallZelSdk();
    Heard<std::pair<int, std::string>> exits;
    Zel::V3SDKManager::SetCommonCallback([&](int code, const std::string& msg) { exits.Add({code, msg}); });
    // Atomic because a callback sent to the wrong thread would write these from a Java thread
    // while the test reads them.
    std::atomic<int> logouts{0};
    std::atomic<bool> logoutOnMain{false};
    Zel::V3SDKManager::SetOnLogoutRequestedCallback([&] {
        ++logouts;
        logoutOnMain = Engine::Loop::IsMainThread();
    });
    EXPECT_TRUE(console.Contains("Set common callback.True"));
    EXPECT_TRUE(console.Contains("Set on logout requested callback.True"));

    struct Row {
        const char* setter;
        const char* call;
        int code;
        const char* line;
    };
    // The codes do not rise with the rows: must-update is 5 and reject-privacy is 4. The check
    // after the loop pairs exits.calls[i] with rows[i], so the listeners must be called in table
    // order.
    const Row rows[] = {
        {"setAntiAddictionListener", "onAntiAddiction", 3, "Android channel sdk onAntiAddiction."},
        {"setMustUpdateListener", "onMustUpdate", 5, "Android channel sdk onMustUpdate."},
        {"setRejectPrivacyListener", "onRejectPrivacy", 4, "Android channel sdk onRejectPrivacy."},
    };
    for (const Row& row : rows) {
        auto listener = LastProxy(ZelSdkClass, row.setter);
        ASSERT_TRUE(listener) << row.setter;
        CallOnJavaThread(listener, row.call, {});
        EXPECT_TRUE(console.Contains(row.line));
    }
    ASSERT_EQ(exits.Count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(exits.calls[i], std::pair(rows[i].code, std::string()));
        EXPECT_TRUE(exits.onJava[i]);
    }

    auto logout = LastProxy(ZelSdkClass, "setOnLogoutRequestedListener");
    ASSERT_TRUE(logout);
    CallOnJavaThread(logout, "onLogoutRequested", {});
    EXPECT_TRUE(console.Contains("Android channel sdk notify logout."));
    EXPECT_EQ(logouts.load(), 0) << "queued, not called on the Java thread";
    // The logout request sits in the SDK's queue until this pump runs it on the test's own thread,
    // which the loop counts as the main thread.
    Pump();
    EXPECT_EQ(logouts.load(), 1);
    EXPECT_TRUE(logoutOnMain.load());

    // A listener registered without a callback only logs.
    Zel::V3SDKManager::SetCommonCallback({});
    // The proxy is fetched again so that the latest registered listener gets the call. The count
    // staying at 3 shows that an empty callback is skipped.
    CallOnJavaThread(LastProxy(ZelSdkClass, "setMustUpdateListener"), "onMustUpdate", {});
    EXPECT_EQ(exits.Count(), 3u);
}

TEST_F(Channel, RoleInfoAndUserIdReachTheirJavaBeans) {
    InstallZelSdk();
    ZelSdk::SubmitRoleInfo(2, "r-1", "Hero", 30, 1700000000123, "s-9", "Zone Nine");
    auto role = LastRoleInfo();
    ASSERT_TRUE(role);
    // The comparison covers the type as well as the value. The role type stays an int32, while
    // level 30 and creation time 1700000000123 are passed as numbers and must reach the bean as
    // decimal text.
    EXPECT_EQ(role->type, JavaValue(int32_t{2}));
    const std::map<std::string, JavaValue> expected = {
        {"setRoleId", std::string("r-1")},   {"setRoleName", std::string("Hero")},
        {"setRoleLevel", std::string("30")}, {"setRoleCreateTime", std::string("1700000000123")},
        {"setServerId", std::string("s-9")}, {"setServerName", std::string("Zone Nine")},
    };
    // Comparing the whole map also catches a setter that was called in addition to the six
    // expected ones.
    EXPECT_EQ(role->fields, expected);
    ZelSdk::SetUserInfoUid("u-42");
    EXPECT_EQ(UserInfoUid(), "u-42");
}

// The callback hears only a successful code that comes with the status Certified. Success with
// Certifying, success without a status object, and an error code that still carries Certified all
// keep it silent; the Java dialog then gets the refusal instead.
TEST_F(Channel, CertificationAnswersDecideWhetherTheAuthCallbackHears) {
    InstallInternalSDK();
    struct Row {
        AuthV3CallbackCode code;
        // Without a status the handler answers with a plain string in the std::any, which checks
        // that a payload of another type counts as not certified.
        std::optional<Zel::CertifiedStatus> status;
        bool callbackHears;
    };
    const Row rows[] = {
        {AuthV3CallbackCode::AUTH_SUCCESS, Zel::CertifiedStatus::Certified, true},
        {AuthV3CallbackCode::AUTH_SUCCESS, Zel::CertifiedStatus::Certifying, false},
        {AuthV3CallbackCode::AUTH_SUCCESS, std::nullopt, false},
        {AuthV3CallbackCode::AUTH_UNKNOWN_ERROR, Zel::CertifiedStatus::Certified, false},
    };
    for (const Row& row : rows) {
        // Installed anew for each row, since RealNameResults is compared as a complete list that
        // holds just this row's single result.
        InstallInternalSDK();
        std::vector<std::pair<std::string, std::string>> submitted;
        // Takes the place of the certification request and answers within the same call, so the
        // result is ready as soon as CallOnJavaThread returns.
        Zel::SDKAuth::SetCertificationHandlerForTests(
            [&](const std::string& name, const std::string& idCard, Zel::SDKAuth::AuthCallBack answer) {
                submitted.emplace_back(name, idCard);
                Zel::AntiAddictionInfo info;
                if (row.status) info.Status = *row.status;
                answer(row.code, "certified?", row.status ? std::any(info) : std::any(std::string("x")));
            });
        Heard<AuthV3CallbackCode> heard;
        Zel::InternalSDK::RealName(
            [&](AuthV3CallbackCode code, const std::string&, const std::any&) { heard.Add(code); });
        auto listener = LastProxy(InternalSdkClass, "realName");
        ASSERT_TRUE(listener);
        // Cleared right before the personal data enters, so the checks below judge only what
        // onData itself logs.
        console.Clear();
        CallOnJavaThread(listener, "onData", {std::string("Li Lei"), std::string("110101199003077777")});
        EXPECT_FALSE(console.Contains("110101199003077777")) << "the identity number stays out of the log";
        EXPECT_FALSE(console.Contains("Li Lei"));
        EXPECT_TRUE(console.Contains("AndroidLogin...RealNameListener...onData "));
        ASSERT_EQ(submitted.size(), 1u);
        EXPECT_EQ(submitted[0].second, "110101199003077777");
        if (row.callbackHears) {
            ASSERT_EQ(heard.Count(), 1u);
            EXPECT_EQ(heard.calls[0], AuthV3CallbackCode::AUTH_SUCCESS);
            // On success Java gets true with an empty message; the handler's "certified?" is
            // passed on only with a refusal, as the other branch shows.
            EXPECT_EQ(RealNameResults(), (std::vector<std::pair<bool, std::string>>{{true, ""}}));
        } else {
            EXPECT_EQ(heard.Count(), 0u);
            EXPECT_EQ(RealNameResults(), (std::vector<std::pair<bool, std::string>>{{false, "certified?"}}));
        }
    }

    Heard<AuthV3CallbackCode> heard;
    Zel::InternalSDK::RealName(
        [&](AuthV3CallbackCode code, const std::string&, const std::any&) { heard.Add(code); });
    // Switching the account involves no name or identity number: the callback gets its own code
    // straight from the Java thread, without a certification answer.
    CallOnJavaThread(LastProxy(InternalSdkClass, "realName"), "onSwitchAccount", {});
    ASSERT_EQ(heard.Count(), 1u);
    EXPECT_EQ(heard.calls[0], AuthV3CallbackCode::AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE);
    EXPECT_TRUE(heard.onJava[0]);
}

// Runs four dialogs against three outcomes, twelve cases in all, each of which must answer exactly
// once. The bridge itself answers when the Java object is absent or the call throws; otherwise the
// dialog's listener does.
TEST_F(Channel, AntiAddictionDialogsAnswer2001Or2009OrThePlayersChoice) {
    using Show = std::function<bool(Zel::OnZelFinish<std::any>)>;
    // The wrappers give the dialogs one signature. Only the duration dialog has a result of its
    // own; the constant true of the other three is never checked.
    const std::pair<const char*, Show> dialogs[] = {
        {"NotPlayAllowTime",
         [](auto cb) {
             Zel::InternalSDK::ShowAntiAddictionNotPlayAllowTime(cb);
             return true;
         }},
        {"Duration", [](auto cb) { return Zel::InternalSDK::showAntiAddictionDurationDialog(600, cb); }},
        {"CountDown",
         [](auto cb) {
             Zel::InternalSDK::ShowAntiAddictionCountDown(60, cb);
             return true;
         }},
        {"TimeUp",
         [](auto cb) {
             Zel::InternalSDK::ShowAntiAddictionTimeUp(cb);
             return true;
         }},
    };
    struct Row {
        bool present;
        Reply reply;
        bool ok;
        int code;
        std::string message;
    };
    const Row rows[] = {
        {false, Reply::Success, false, Zel::Codes::CODE_FAIL, "Android java object null."},
        {true, Reply::Throw, false, Zel::Codes::CODE_EXCEPTION,
         "Exception show .exception=java.lang.IllegalStateException"},
        {true, Reply::Success, true, 1, "closed"},
    };
    for (const Row& row : rows) {
        InternalScript script;
        script.present = row.present;
        script.dialogs = row.reply;
        InstallInternalSDK(script);
        for (const auto& [name, show] : dialogs) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(row.code));
            Heard<std::tuple<bool, int, std::string>> heard;
            const bool shown = show([&](bool ok, int code, const std::string& msg, std::any) {
                heard.Add({ok, code, msg});
            });
            // The player's choice arrives on a Java thread, so the count is reliable only after
            // that thread is idle. It also keeps heard alive until the callback is done.
            JavaThreads::WaitIdle();
            ASSERT_EQ(heard.Count(), 1u);
            auto [ok, code, msg] = heard.calls[0];
            EXPECT_EQ(ok, row.ok);
            EXPECT_EQ(code, row.code);
            // A search that may match only at position 0 is a prefix test. It is needed because
            // the exception's own message follows the class name in the scripted failure.
            EXPECT_EQ(msg.rfind(row.message, 0), 0u) << msg;
            // row.ok serves as the expected thread too: both failures are answered on the calling
            // thread, before any listener runs.
            EXPECT_EQ(heard.onJava[0], row.ok) << "the player's choice comes on the Java thread";
            if (std::string(name) == "Duration") {
                EXPECT_EQ(shown, row.ok);
            }
        }
    }
}

TEST_F(Channel, DomesticNoticesAndCachedLoginType) {
    InstallInternalSDK();
    auto cls = Engine::JavaBridge::Find(InternalSdkClass);
    Zel::InternalSDK::NotifyAccountBindRelation({"Phone", "Email"});
    Zel::InternalSDK::NotifyGetPhoneCodeResult(true, "sent");
    Zel::InternalSDK::ShowToast("hello");
    for (const auto& call : cls->Calls()) {
        if (call.method == "notifyAccountBindRelation") {
            ASSERT_EQ(call.args.size(), 1u) << "one String[] argument";
            // Both names must travel as one array value. Spread out as separate arguments they
            // would no longer fit a Java method that takes a single String[].
            EXPECT_EQ(call.args[0], JavaValue(std::vector<std::string>{"Phone", "Email"}));
        }
    }
    EXPECT_EQ(cls->CallCount("showToast"), 1u);
    EXPECT_EQ(Zel::InternalSDK::GetInternalCacheLoginType(), "Phone");

    InternalScript failing;
    failing.spUtilThrows = true;
    InstallInternalSDK(failing);
    // A failing read of the cached type becomes an empty string and a log line, so callers must
    // treat empty as "no cached login" and not wait for an exception.
    EXPECT_EQ(Zel::InternalSDK::GetInternalCacheLoginType(), "");
    EXPECT_TRUE(console.Contains("GetInternalCacheLoginType get error,e is "));
    // A failing notice is dropped.
    cls = Engine::JavaBridge::Find(InternalSdkClass);
    // The failure is set on the class looked up after the second install, so that it applies to
    // the class now in use.
    cls->SetInstanceFailure("showMinorsPayTips", "java.lang.RuntimeException", "ui gone");
    EXPECT_NO_THROW(Zel::InternalSDK::ShowMinorsPayTips());
}

TEST_F(Channel, StartUpInitialisesTheChannelSdk) {
    ZelSdkScript script;
    script.ccn = "huawei";
    InstallZelSdk(script);
    Zel::SDKAppInfo info;
    info.GameId = "g1";
    info.GameVersion = "1.0";
    info.NameAddress = "https://127.0.0.1:1/zel/name";
    Zel::V3SDKManager::Instance().Init(info, nullptr, nullptr);  // no callback: no request
    // The success line is written by the init listener on a Java thread, so the console can be
    // checked only after that thread is idle.
    JavaThreads::WaitIdle();
    EXPECT_EQ(Engine::JavaBridge::Find(ZelSdkClass)->CallCount("Init"), 1u);
    EXPECT_TRUE(console.Contains("Android channel sdk init success."));
    // The script leaves the exit dialog at its default, and the manager passes on the channel's
    // answer that there is none.
    EXPECT_FALSE(Zel::V3SDKManager::HasChannelExitDialog());
}

}  // namespace
