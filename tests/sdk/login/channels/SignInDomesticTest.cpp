// The domestic Android channel adapter through the dispatcher, against the scripted channel
// library: its settings, the library's answers on the SDK's 0.1 s queue, where a reported
// sign-in ends, the internal channel's refresh, and the one-click and nine-game notices.

#include <thread>

#include "SignInChannelsSupport.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/Channels/PhoneLoginProxy.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "support/phone/DomesticLoginFakes.hpp"

namespace {

namespace Fakes = TestPhone::DomesticLoginFakes;
using Fakes::LoginScript;
using Fakes::Reply;
using Zel::AndroidLoginProxy;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;
using ZelTest::FakeAdapter;

std::string Text(const std::any& data) { return Zel::DataText(data); }

// Fixture for the Android channel adapter. The adapter comes from Inst() and so is shared by the
// tests; whatever a test leaves in it would reach the next one unless SetUp clears it.
struct DomesticChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        AndroidLoginProxy::BootstrapInit();
        login.Hold(AndroidLoginProxy::Inst());
        adapter = AndroidLoginProxy::Inst();
        // Blank uid and token at the start, so that a credential found later in a test was put
        // there by that test.
        AndroidLoginProxy::SetCredential(*adapter, "", "");
        record = std::make_shared<Zel::SDKAuthInitparameter>();
        record->Platform = Platform::Android;
        record->Udid = "udid-android";
        // Replaces the whole table, dropping entries other tests added. The table and the fixture
        // hold the same shared_ptr, so a test can see changes made to the entry in place and can
        // compare entries by pointer.
        Zel::SDKAuthImplement::Instance().mInitializeed =
            Zel::SDKAuthImplement::ParameterTable{{Platform::Android, record}};
    }
    // Makes one SDK call and returns the latest answer once one has arrived. A call that stays
    // silent is recorded as a failure here, yet the test goes on, so the checks that follow it may
    // fail as well.
    template <class Call>
    ChannelAnswer Run(Call call) {
        ChannelAnswers got;
        call(got.Callback());
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    ChannelAnswer SignIn(const Fakes::SignIn& signIn, LoginScript script = {}) {
        // The signIn argument replaces any sign-in already in the script; the caller's other
        // settings, such as ccn, are kept.
        script.signIn = signIn;
        Fakes::InstallDomesticLogin(script);
        return Run([](auto cb) { SDKLogin::Login(Platform::Android, cb, false, "pers-1"); });
    }
    // Installs the script before the refresh starts, since the adapter's path depends on what the
    // library reports: its ccn, its cached login type and whether the internal class is there.
    ChannelAnswer Refresh(LoginScript script) {
        Fakes::InstallDomesticLogin(script);
        return Run([](auto cb) { SDKLogin::RefreshAccessToken(Platform::Android, cb, false); });
    }
    // Reduces the recorded notices to their method names in order of arrival, so that a test can
    // compare the whole sequence and catch an extra or misplaced call.
    static std::vector<std::string> Methods() {
        std::vector<std::string> out;
        for (const auto& notice : Fakes::Notices()) out.push_back(notice.method);
        return out;
    }
    // Pumps for about 0.2 s (ten rounds of 20 ms), twice the queue's 0.1 s interval. It serves
    // checks that nothing arrives, where WaitFor has nothing to wait for.
    static void PumpAWhile() {
        for (int i = 0; i < 10; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    AndroidLoginProxy* adapter = nullptr;
    std::shared_ptr<Zel::SDKAuthInitparameter> record;
};

TEST_F(DomesticChannel, InitReadsTheChannelSettingsEachTime) {
    using Zel::AuthParameterKey;
    // The steps build on each other and must stay in this order. Step 2 leaves realName empty and
    // still expects certification, because "TRUE" stands from step 1. Step 3 leaves support and
    // phoneBind empty and inherits "Anonymous,phone" and "1", both of which read as off.
    struct Step {
        const char *support, *realName, *phoneBind;
        bool anonymous, certification, checkPhone;
    };
    // An empty value keeps the earlier setting; "anonymous" is matched case-sensitively and
    // only the word true (any case) turns a check on.
    const Step steps[] = {
        {"google,anonymous,phone", "TRUE", "true", true, true, true},
        {"Anonymous,phone", "", "1", false, true, false},
        {"", "yes", "", false, false, false},
        {"anonymous", "True", "tRuE", true, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.support);
        Zel::SDKAuthParameterTool::SetValue(AuthParameterKey::SupportPlatform, step.support);
        Zel::SDKAuthParameterTool::SetValue(AuthParameterKey::CheckRealName, step.realName);
        Zel::SDKAuthParameterTool::SetValue(AuthParameterKey::CheckPhoneBind, step.phoneBind);
        // The settings are written before Init, because it is Init that reads them into the
        // adapter; the flags checked below would otherwise show the previous step.
        Fakes::InstallDomesticLogin();
        const ChannelAnswer init = Run([](auto cb) { SDKLogin::Init(Platform::Android, cb, "", ""); });
        EXPECT_EQ(init.code, ResultCode::OK);
        EXPECT_EQ(init.msg, "Login init succeed.");
        EXPECT_EQ(adapter->IsShowAnonymous(), step.anonymous);
        EXPECT_EQ(AndroidLoginProxy::IsNeedCertification(), step.certification);
        EXPECT_EQ(AndroidLoginProxy::IsNeedCheckPhone(), step.checkPhone);
        // The login and payment flows read the two checks by name.
        EXPECT_EQ(Zel::LoginSupport::LateBoundFlag(Platform::Android, "Zel.AndroidLoginProxy",
                                                   "IsNeedCertification"),
                  step.certification);
        EXPECT_EQ(
            Zel::LoginSupport::LateBoundFlag(Platform::Android, "Zel.AndroidLoginProxy", "IsNeedCheckPhone"),
            step.checkPhone);
    }
    auto calls = Engine::JavaBridge::Find(DemoPhone::ChannelFakes::ZelSdkClass)->Calls();
    ASSERT_EQ(calls.back().method, "LoginInit");
    // The count check is fatal because the next line indexes the first argument.
    ASSERT_EQ(calls.back().args.size(), 2u) << "activity, listener";
    EXPECT_TRUE(std::holds_alternative<Engine::JavaRef>(calls.back().args[0]));
}

TEST_F(DomesticChannel, LibraryAnswersArriveOnTheSdkQueue) {
    // One scripted outcome with the answer expected for it. The call is a plain function pointer,
    // so the lambdas used for it cannot capture anything.
    struct Case {
        const char* name;
        LoginScript script;
        void (*call)(SDKLogin::LoginCallBack);
        ResultCode code;
        const char* msg;
        const char* data;
    };
    // The unary plus turns each captureless lambda into a function pointer, the type that
    // Case::call holds.
    auto init = +[](SDKLogin::LoginCallBack cb) { SDKLogin::Init(Platform::Android, cb, "", ""); };
    auto signIn = +[](SDKLogin::LoginCallBack cb) { SDKLogin::Login(Platform::Android, cb, false, ""); };
    auto logout = +[](SDKLogin::LoginCallBack cb) { SDKLogin::Logout(Platform::Android, cb); };
    auto refresh =
        +[](SDKLogin::LoginCallBack cb) { SDKLogin::RefreshAccessToken(Platform::Android, cb, true); };
    LoginScript store;  // a store's channel refreshes through the library
    store.ccn = "mi";
    // Takes the script by value and returns the edited copy, so each case starts from an unchanged
    // store script and one case's Failure does not leak into another.
    auto with = [](LoginScript s, auto edit) {
        edit(s);
        return s;
    };
    const Case cases[] = {
        {"init refused", with(store, [](auto& s) { s.loginInit = Reply::Failure; }), init, ResultCode::Error,
         "channel refused", ""},
        {"login refused", with(store, [](auto& s) { s.login = Reply::Failure; }), signIn, ResultCode::Error,
         "login fail message: channel refused", ""},
        {"login cancelled", with(store, [](auto& s) { s.login = Reply::Cancel; }), signIn, ResultCode::Cancel,
         "login cancel", ""},
        {"signed out", store, logout, ResultCode::OK, "LoginOut succeed.", ""},
        {"sign-out refused", with(store, [](auto& s) { s.logout = Reply::Failure; }), logout,
         ResultCode::Error, "channel refused", ""},
        {"refreshed", store, refresh, ResultCode::OK, "Token refreshed.", "refreshed-data"},
        {"refresh refused", with(store, [](auto& s) { s.refresh = Reply::Failure; }), refresh,
         ResultCode::Error, "channel refused", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fakes::InstallDomesticLogin(c.script);
        ChannelAnswers got;
        c.call(got.Callback());
        // The library has answered on its thread; the caller hears it only at the drain.
        ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
        // This check must come before WaitFor, which lets the queue drain. With the library's
        // thread already idle, an empty collector shows that the answer was queued and not
        // delivered on that thread.
        EXPECT_EQ(got.Size(), 0u);
        EXPECT_GE(Zel::Chat::Utils::ZelThreadMgr::QueuedCount(), 1u);
        ASSERT_TRUE(got.WaitFor());
        EXPECT_EQ(got.Last().code, c.code);
        EXPECT_EQ(got.Last().msg, c.msg);
        EXPECT_EQ(Text(got.Last().data), c.data);
    }
    // The sign-ins above pass an empty last argument, so the logged line may end right after
    // "pers: ".
    EXPECT_TRUE(console.Contains("AndroidLoginProxy...Login, pers: "));
}

// When the library call throws, the adapter answers inside the caller's own call and does not use
// the queue. The checks therefore look at the collector without pumping or waiting.
TEST_F(DomesticChannel, FailingLibraryCallsAnswerAtOnce) {
    struct Case {
        const char* name;
        void (*call)(SDKLogin::LoginCallBack);
        const char* prefix;
    };
    const Case cases[] = {
        {"init", [](SDKLogin::LoginCallBack cb) { SDKLogin::Init(Platform::Android, cb, "", ""); },
         "Exception init android login.e="},
        {"login", [](SDKLogin::LoginCallBack cb) { SDKLogin::Login(Platform::Android, cb, false, ""); },
         "Exception login android.e="},
        {"logout", [](SDKLogin::LoginCallBack cb) { SDKLogin::Logout(Platform::Android, cb); },
         "Exception logout android.e="},
        {"refresh",
         [](SDKLogin::LoginCallBack cb) { SDKLogin::RefreshAccessToken(Platform::Android, cb, false); },
         "Exception refresh android login access token.e="},
    };
    LoginScript throwing;
    // A store channel name sends the refresh to the library, where it can throw. The internal
    // channel would take its own path by cached login type instead.
    throwing.ccn = "oppo";
    throwing.loginInit = throwing.login = throwing.logout = throwing.refresh = Reply::Throw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fakes::InstallDomesticLogin(throwing);
        ChannelAnswers got;
        c.call(got.Callback());
        ASSERT_EQ(got.Size(), 1u) << "answered before the call returned";
        EXPECT_EQ(got.Last().code, ResultCode::Error);
        // Checks the fixed prefix and one word of the detail, which leaves the rest of the
        // exception's text free to change.
        EXPECT_TRUE(got.Last().msg.starts_with(c.prefix)) << got.Last().msg;
        EXPECT_NE(got.Last().msg.find("failed"), std::string::npos) << got.Last().msg;
    }
    // Without the library nothing would ever answer; the caller hears why at once.
    LoginScript missing;
    missing.libraryPresent = false;
    Fakes::InstallDomesticLogin(missing);
    // The reset stands between installing the script without a library and the login, so that the
    // login does not work with the ZelSdk state the loop above left behind.
    Zel::ZelSdk::ResetForTests();
    ChannelAnswers got;
    SDKLogin::Login(Platform::Android, got.Callback(), false, "");
    ASSERT_EQ(got.Size(), 1u);
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    EXPECT_EQ(got.Last().msg, "Android channel library unavailable.");
}

// The login type picks the platform; if it is absent, "Default" or unreadable, the channel's ccn
// picks it. If that platform has no adapter, the Android adapter keeps the credential itself: "mi"
// gives XiaoMi, which has none, so token and uid stay on Android.
TEST_F(DomesticChannel, ReportedSignInEndsOnTheAdapterOfItsPlatform) {
    // Line needs an adapter of its own here, or its sign-ins would fall back to the Android
    // adapter like those of the stores.
    FakeAdapter::For(Platform::Line);
    Zel::Login::Proxy* line = Zel::Login::Proxy::P(Platform::Line);
    AndroidLoginProxy::SetCredential(*line, "", "");
    struct Case {
        const char* name;
        std::optional<std::string> loginType;
        std::optional<std::string> ccn;
        Zel::Login::Proxy* holder;  // the adapter that keeps token and uid (none: nobody)
        const char* logged;
    };
    const Case cases[] = {
        {"named platform", "Line", "internal", line, "platform: Line"},
        {"decimal platform", "10", "internal", line, "platform: Line"},
        {"no login type: the channel's name", std::nullopt, "mi", adapter, "Proxies has no XiaoMi"},
        {"Default: the channel's name", "Default", "jiuyou", adapter, "Proxies has no NineGame"},
        {"unreadable type: the channel's name", "Wechat", "oppo", adapter, "Proxies has no Oppo"},
        {"phone: the phone adapter holds it", "Phone", "internal", nullptr, "platform: Phone"},
    };
    // Numbers the cases so that each has its own token and uid, "tok-1" and "uid-1" for the first.
    // A value left over from an earlier case cannot pass for the current one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both adapters are blanked for each case, since the checks below also require that the
        // one not named as holder has stayed empty.
        AndroidLoginProxy::SetCredential(*adapter, "", "");
        AndroidLoginProxy::SetCredential(*line, "", "");
        LoginScript script;
        script.ccn = c.ccn;
        const std::string token = "tok-" + std::to_string(++n), uid = "uid-" + std::to_string(n);
        const ChannelAnswer answer = SignIn({c.loginType, token, uid}, script);
        EXPECT_EQ(answer.code, ResultCode::OK);
        EXPECT_EQ(answer.msg, "login success");
        EXPECT_EQ(Text(answer.data), token);
        EXPECT_TRUE(console.Contains(c.logged)) << c.logged;
        // Looks at both adapters every time: the holder must have the new pair and the other must
        // have nothing. For the phone case the holder is null, so both must be blank. The cast
        // gives the list a single element type.
        for (Zel::Login::Proxy* p : {static_cast<Zel::Login::Proxy*>(adapter), line}) {
            const bool holds = p == c.holder;
            EXPECT_EQ(p->Token(), holds ? token : "") << Zel::Login::PlatformName(p->mode());
            EXPECT_EQ(p->UserId(), holds ? uid : "") << Zel::Login::PlatformName(p->mode());
        }
    }
    EXPECT_TRUE(console.Contains("Fail parse login type to platform: Wechat"));
    // Runs after the last case, so the log of the whole loop is searched for every token issued,
    // from "tok-1" up to "tok-6".
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(LogFree("tok-" + std::to_string(i)));
}

TEST_F(DomesticChannel, GuestSignInRewritesTheStoredRecord) {
    // The record lacks the guest account: the guest adapter refuses, and the answer is its own.
    const ChannelAnswer refused = SignIn({"Anonymous", "", ""});
    EXPECT_EQ(refused.code, ResultCode::Error);
    // The guest adapter words this refusal, so the test asks for some text and does not fix which.
    EXPECT_FALSE(refused.msg.empty());
    // The sign-in changes the platform through the shared pointer instead of copying the record.
    // From then on a lookup under Android returns a record that says Anonymous, and the lookup
    // under Anonymous returns that same object.
    EXPECT_EQ(record->Platform, Platform::Anonymous) << "the Android entry itself now reads Anonymous";
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Android), record);
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Anonymous), record);
}

TEST_F(DomesticChannel, InternalRefreshInstallsTheHooksAndAnswersByCachedType) {
    // The phone adapter has to be registered first, because the cached phone sign-in further down
    // is answered by it.
    Zel::PhoneLoginProxy::BootstrapInit();
    struct Case {
        const char* name;
        std::optional<std::string> cached;
        bool withRecord;
        // What the library is expected to receive as extra login info. Phone sends its login_type
        // even when no record exists, while the refused types send nothing.
        std::vector<std::string> extraInfo;
        const char* msg;
    };
    // A cached type may be a name or a decimal number: "3" is read as GooglePlusV3 and refused
    // just as "Line" is. "Guest" matches no platform, and Phone has no record to work with; both
    // end at the getLastAccountInfo call, whose failure becomes the answer.
    const Case cases[] = {
        {"no cache", std::nullopt, true, {}, "internal has no login cache"},
        {"blank cache", " ", true, {}, "internal has no login cache"},
        {"unsupported type", "Line", true, {}, "RefreshAccessToken don't support Line"},
        {"unsupported number", "3", true, {}, "RefreshAccessToken don't support GooglePlusV3"},
        {"no member name", "Guest", true, {}, "has no getLastAccountInfo"},
        {"phone without a record",
         "Phone",
         false,
         {R"({"login_type":"Phone"})"},
         "has no getLastAccountInfo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference to the live table, so clearing it and adding the record changes what the SDK
        // sees in the following refresh.
        auto& table = *Zel::SDKAuthImplement::Instance().mInitializeed;
        table.clear();
        if (c.withRecord) table[Platform::Android] = record;
        LoginScript script;
        script.cachedLoginType = c.cached;
        const ChannelAnswer answer = Refresh(script);
        EXPECT_EQ(answer.code, ResultCode::Error);
        EXPECT_EQ(answer.msg, c.msg);
        // The data must be absent altogether, not merely an empty string, which Text() could not
        // tell apart.
        EXPECT_FALSE(answer.data.has_value());
        EXPECT_EQ(Fakes::LoginExtraInfos(), c.extraInfo);
        const std::vector<std::string> hooks = {"setShowTouristLogin", "setVerifyCodeListener",
                                                "setSwitchAccountListener", "setAccountBindListener"};
        EXPECT_EQ(Methods(), hooks) << "the hooks are installed in this order, whatever the cache says";
        const bool listens = DemoPhone::ChannelFakes::LastProxy(DemoPhone::ChannelFakes::ZelSdkClass,
                                                                "setLoginListener") != nullptr;
        // The listener is installed as soon as the cached type names a platform, before it is
        // known whether that platform can refresh. "Line", "3" and "Phone" therefore have one
        // although they end in an error; no cache, a blank one and "Guest" do not.
        EXPECT_EQ(listens, c.cached && c.cached != " " && c.cached != "Guest") << "login listener installed";
        if (!c.withRecord) {
            // Without a record the log line ends in two spaces with nothing after them, and the
            // search accepts it anywhere in the console's entries.
            bool bare = false;
            for (const auto& entry : console.Entries())
                bare = bare || entry.message.ends_with("AndroidLogin...RefreshAccessToken  ");
            EXPECT_TRUE(bare) << "the record's line is written without a record too";
        }
    }

    // A cached phone sign-in: the Android record is stored under Phone too, and the phone
    // adapter answers (nothing kept there).
    auto& table = *Zel::SDKAuthImplement::Instance().mInitializeed;
    // Resets the table to the Android entry alone, so the Phone entry found after the refresh must
    // have been added by it.
    table = {{Platform::Android, record}};
    LoginScript phone;
    phone.cachedLoginType = "Phone";
    const ChannelAnswer answer = Refresh(phone);
    EXPECT_EQ(table.at(Platform::Phone), record);
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, "Not Exit Local Phone Login Data");

    // The listener it installed answers the same callback for each later sign-in of the screen.
    ChannelAnswers got;
    // Repeats the refresh with a collector that stays in scope, since Run() returns after the
    // first answer and could not count the later ones.
    Fakes::InstallDomesticLogin(phone);
    SDKLogin::RefreshAccessToken(Platform::Android, got.Callback(), false);
    // The refresh's own error is the first answer and has to be in before the reports start. The
    // two reported sign-ins then bring the count to three, with the second one last.
    ASSERT_TRUE(got.WaitFor(1));
    ASSERT_TRUE(Fakes::ReportSignIn({"Phone", "screen-token-1", "p"}));
    ASSERT_TRUE(Fakes::ReportSignIn({"Phone", "screen-token-2", "p"}));
    ASSERT_TRUE(got.WaitFor(3));
    EXPECT_EQ(got.Last().code, ResultCode::OK);
    EXPECT_EQ(Text(got.Last().data), "screen-token-2");

    // The tourist button follows the support_platform setting.
    Zel::SDKAuthParameterTool::SetValue(Zel::AuthParameterKey::SupportPlatform, "anonymous");
    Fakes::InstallDomesticLogin();
    // The setting takes effect through Init. The refresh that follows installs a new script, so
    // the visibility it sends comes from the adapter and not from the library.
    Run([](auto cb) { SDKLogin::Init(Platform::Android, cb, "", ""); });
    Refresh({});
    const auto notices = Fakes::Notices();
    ASSERT_FALSE(notices.empty());
    // The first notice is setShowTouristLogin, by the hook order checked above; its single value
    // is the visibility.
    EXPECT_EQ(std::get<bool>(notices[0].args.at(0)), true);
    EXPECT_TRUE(console.Contains("SetInternalTouristLoginVisible...visible: True"));

    // Without the internal SDK class no hook is installed, and the refresh still answers.
    LoginScript noScreen;
    noScreen.internalClassPresent = false;
    noScreen.cachedLoginType = "Line";
    const ChannelAnswer bare = Refresh(noScreen);
    EXPECT_EQ(bare.msg, "RefreshAccessToken don't support Line");
}

TEST_F(DomesticChannel, OneClickCredentialIsKeptAndRefreshed) {
    FakeAdapter::For(Platform::OneClickLogin);
    Zel::Login::Proxy* oneClick = Zel::Login::Proxy::P(Platform::OneClickLogin);
    AndroidLoginProxy::SetCredential(*oneClick, "", "");

    // A blank password keeps nothing.
    AndroidLoginProxy::SaveOneClickLoginInfo("13900000001", " ");
    EXPECT_FALSE(Engine::Prefs::HasKey(AndroidLoginProxy::PREFS_LAST_ONE_CLICK_ADDRESS));
    EXPECT_EQ(oneClick->Token(), "");

    // A number alone is not enough for the refresh.
    Engine::Prefs::SetString(AndroidLoginProxy::PREFS_LAST_ONE_CLICK_ADDRESS, "13900000001");
    LoginScript script;
    script.cachedLoginType = "OneClickLogin";
    ChannelAnswer answer = Refresh(script);
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, "Not Exit Local one click login data");
    EXPECT_EQ(Fakes::LoginExtraInfos(), std::vector<std::string>{R"({"login_type":"OneClickLogin"})"});

    // The login implementation's notice after a one-click authorisation keeps the pair.
    auto account = std::make_shared<Zel::AuthAccountInfo>();
    // The "phone:" prefix is cut off before the number is kept as address and as uid.
    account->account_name = "phone:13900000002";
    account->phone_password = "one-click-pw";
    Zel::SDKAuth::SetAuthResultInfo(account);
    Zel::LoginSupport::LateBound(Platform::Android, "Zel.AndroidLoginProxy",
                                 "NotifyOneClickAuthorizeSucceed");
    // The password is wrapped in JSON, and this one string serves both as the protected entry and
    // as the one-click adapter's token.
    const std::string credential = R"({"password":"one-click-pw"})";
    EXPECT_EQ(Engine::Prefs::GetString(AndroidLoginProxy::PREFS_LAST_ONE_CLICK_ADDRESS), "13900000002");
    EXPECT_EQ(Engine::Prefs::GetString(AndroidLoginProxy::PREFS_LAST_ONE_CLICK_PASSWORD), "")
        << "never in clear";
    // The same key is read from both stores: the ordinary preferences give an empty string and the
    // protected storage gives the credential.
    EXPECT_EQ(Engine::ProtectedStorage::Get(AndroidLoginProxy::PREFS_LAST_ONE_CLICK_PASSWORD), credential);
    EXPECT_EQ(oneClick->UserId(), "13900000002");
    EXPECT_EQ(oneClick->Token(), credential);

    // The refresh loads the pair into the one-click adapter and answers with this adapter's token.
    AndroidLoginProxy::SetCredential(*oneClick, "", "");
    AndroidLoginProxy::SetCredential(*adapter, "store-uid", "android-own-token");
    answer = Refresh(script);
    EXPECT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(answer.msg, "Token refreshed.");
    EXPECT_EQ(Text(answer.data), "android-own-token");
    EXPECT_EQ(oneClick->UserId(), "13900000002");
    EXPECT_EQ(oneClick->Token(), credential);
    EXPECT_TRUE(LogFree("one-click-pw"));
}

TEST_F(DomesticChannel, NineGameUidFromTheAccountName) {
    // Installed once for all cases, so the uid carries over between them. The blank expected after
    // "7" shows that a name without the prefix does not leave the previous uid standing.
    Fakes::InstallDomesticLogin();
    struct Case {
        std::optional<std::string> accountName;
        const char* uid;
    };
    // The prefix is matched case-sensitively, so "NineGame:5" gives no uid, and a doubled prefix
    // is removed as a whole: "ninegame:ninegame:7" gives "7".
    const Case cases[] = {{"ninegame:81234", "81234"},
                          {"ninegame:ninegame:7", "7"},
                          {"phone:13900000003", ""},
                          {"NineGame:5", ""},
                          {std::nullopt, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accountName.value_or("(no account)"));
        // Stays null for the case without a name, so the notice is also tried with no signed-in
        // account at all.
        std::shared_ptr<Zel::AuthAccountInfo> account;
        if (c.accountName) {
            account = std::make_shared<Zel::AuthAccountInfo>();
            account->account_name = *c.accountName;
        }
        Zel::SDKAuth::SetAuthResultInfo(account);
        Zel::LoginSupport::LateBound(Platform::Android, "Zel.AndroidLoginProxy",
                                     "NotifyNineGameAuthorizeSucceed");
        EXPECT_EQ(DemoPhone::ChannelFakes::UserInfoUid(), c.uid);
    }
}

// The WeChat OAuth address has no default: the channel's start says so when WeChat is
// configured, and a refresh answers the error without a request. The login configuration
// can carry it.
TEST_F(DomesticChannel, WechatOAuthAddressIsASettingWithoutDefault) {
    using Zel::AuthParameterKey;
    // The setter returns a value when it refuses an address and nothing when it accepts one. The
    // empty string is accepted and clears whatever was set before.
    ASSERT_FALSE(AndroidLoginProxy::SetWechatOAuthAddress(""));
    Zel::SDKAuthParameterTool::SetValue(AuthParameterKey::WechatAppId, "wx-app-1");
    Fakes::InstallDomesticLogin();
    EXPECT_EQ(Run([](auto cb) { SDKLogin::Init(Platform::Android, cb, "", ""); }).code, ResultCode::OK);
    EXPECT_TRUE(console.Contains("WeChat is configured but wechat_oauth_address is not set"));

    // The refresh needs a kept token to get as far as the address check; without one it stops at
    // "refreshToken is empty", as the next test shows.
    Zel::KeptCredential::Write(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN, "wx-rt-9");
    ChannelAnswers got;
    adapter->RefreshWechatAccessToken(got.Callback());
    ASSERT_EQ(got.Size(), 1u) << "answered at once, no request";
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    EXPECT_EQ(got.Last().msg, "wechat_oauth_address is not set");

    Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("wechat_oauth_address", "https://wx.test");
    EXPECT_EQ(AndroidLoginProxy::WechatOAuthAddress(), "https://wx.test");
    // The first Init logged a line containing the setting's name, so the console is emptied before
    // checking that the second one does not.
    console.Clear();
    EXPECT_EQ(Run([](auto cb) { SDKLogin::Init(Platform::Android, cb, "", ""); }).code, ResultCode::OK);
    EXPECT_FALSE(console.Contains("wechat_oauth_address"));
    // The refused http address also displaces the https one set just before, so the adapter ends
    // with no address and does not go on using the old one.
    Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("wechat_oauth_address", "http://wx.test");
    EXPECT_EQ(AndroidLoginProxy::WechatOAuthAddress(), "") << "only https is taken";
    // Kept credentials outlast the test body, and the next test expects to find no refresh token.
    Zel::KeptCredential::Write(AndroidLoginProxy::PREFS_LAST_WECHAT_REFRESH_TOKEN, "");
}

TEST_F(DomesticChannel, WechatRefreshWithoutTokenAndProfileNeverAnswers) {
    ChannelAnswers got;
    adapter->RefreshWechatAccessToken(got.Callback());
    ASSERT_EQ(got.Size(), 1u) << "answered at once, no request";
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    EXPECT_EQ(got.Last().msg, "refreshToken is empty");

    EXPECT_TRUE(AndroidLoginProxy::SetWechatOAuthAddress("http://127.0.0.1:1").has_value());
    EXPECT_TRUE(AndroidLoginProxy::SetWechatOAuthAddress("https://").has_value());
    EXPECT_EQ(AndroidLoginProxy::WechatOAuthAddress(), "") << "no built-in address";

    ChannelAnswers info;
    SDKLogin::GetUserInfoWithThirdChannel(Platform::Android, info.Callback(), std::any());
    PumpAWhile();
    // The silence is the expected result: the caller gets neither data nor an error, so code that
    // waits for this callback would wait without end.
    EXPECT_EQ(info.Size(), 0u) << "the channel keeps no profile";
}

}  // namespace
