// The global Android channel adapter through the dispatcher: the channel library's picker
// is the scripted fake, the providers are recording adapters.

#include "DelegatingChannelSupport.hpp"
#include "SignInChannelsSupport.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/login/Channels/AndroidGlobalLogin.hpp"
#include "sdk/login/Channels/ChannelSignInCache.hpp"
#include "support/phone/GlobalChannelFakes.hpp"

namespace {

namespace Picker = TestPhone::GlobalChannelFakes;
using Zel::AndroidGlobalLogin;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswers;
using ZelTest::Fails;
using ZelTest::FakeAdapter;
using ZelTest::Ok;

// Filled by position in the order platform, user, token. Cases hand it to ChannelSignInCache to
// look at the same entries as the adapter; swapping two names would still compile and make Read
// return the wrong field.
const Zel::ChannelSignInCache::Keys kKeys{AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM,
                                          AndroidGlobalLogin::PREFS_LAST_KEY_USER,
                                          AndroidGlobalLogin::PREFS_LAST_KEY_TOKEN};

// Drives the adapter through the SDKLogin dispatcher or directly through the adapter pointer. The
// adapter instance is shared between cases, so SetUp clears the preferences and TearDown logs out
// to keep one case's sign-in from steering the next.
struct GlobalChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        AndroidGlobalLogin::BootstrapInit();
        login.Hold(AndroidGlobalLogin::Inst());
        adapter = AndroidGlobalLogin::Inst();
        // With no last platform and no IS_NOT_FIRST_LOGIN entry, each case begins like a first
        // sign-in on the device. A case that needs an earlier sign-in plants the preferences
        // itself.
        Engine::Prefs::DeleteAll();
    }
    void TearDown() override {
        // The log-out empties the kept token and the last platform while the base fixture is still
        // up, hence the order. The null check covers a SetUp that stopped before the adapter was
        // taken.
        if (adapter) adapter->Logout({});
        SignInTest::TearDown();
    }
    // The recording adapter of a provider; the case skips when a real one holds the platform.
    static FakeAdapter& Provider(Platform platform) { return FakeAdapter::For(platform); }
    // Starts from a fresh script, so the given parameters replace those of an earlier call. The
    // recorded showings start over too: the Play Games case installs once per row and expects none
    // in the row that follows a shown picker.
    void Install(std::map<std::string, std::string> params = {}) {
        Picker::Script script;
        script.customParams = std::move(params);
        Picker::Install(script);
    }
    // The count is the running total since Install, not the number of new showings, so a case
    // passes 1, then 2, then 3 as the picker returns.
    static bool WaitShowings(size_t count) {
        return PumpUntil([count] { return Picker::Showings().size() >= count; });
    }
    // Passing "isBind" as pers turns the call into a bind, which looks up the bound providers
    // before any picker is shown.
    static void Login(ChannelAnswers& got, const std::string& pers = {}) {
        SDKLogin::Login(Platform::AndroidGlobal, got.Callback(), false, pers);
    }
    // Reads the stored preference directly, past ChannelSignInCache. Comparing the two shows
    // whether a token lies in the clear or only behind the cache.
    static std::string Pref(const char* key) { return Engine::Prefs::GetString(key); }

    AndroidGlobalLogin* adapter = nullptr;
};

// One continuous story: first sign-in, log-out, second sign-in through the picker, refresh. Each
// step relies on what the previous one stored, so the steps cannot be reordered.
TEST_F(GlobalChannel, PreferredPlatformFirstThenThePickerAndTheKeptSignIn) {
    FakeAdapter& facebook = Provider(Platform::Facebook);
    FakeAdapter& line = Provider(Platform::Line);
    Install({{"prefer_platform", "Facebook"}, {"line_channel_id", "line-77"}});
    // Scripts hold the answers per method name. A method left without a script does not answer,
    // which the case with an attempt stuck in Init uses on purpose.
    facebook.scripts["Init"] = {Ok()};
    facebook.scripts["Login"] = {Ok("fb-user-1", "fb-secret-token")};

    // First sign-in on the device: the preferred provider, no picker.
    ChannelAnswers first;
    Login(first);
    ASSERT_TRUE(first.WaitFor());
    EXPECT_EQ(first.Last().code, ResultCode::OK);
    EXPECT_TRUE(Picker::Showings().empty());
    EXPECT_EQ(facebook.lastPers, "");
    // The adapter builds a separate init parameter for the provider it is about to use and files
    // it under that provider's platform, which is where the case can inspect it.
    auto fbParam = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Facebook);
    ASSERT_TRUE(fbParam);
    EXPECT_EQ(fbParam->Permissions, "public_profile;email") << "no login_permissions key: the default";
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM), "Facebook");
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_USER), "fb-user-1");
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_TOKEN), "")
        << "the credential is not kept in the clear";
    // The same key that reads empty as a preference yields the token through the cache, so the
    // credential was kept, just not in the preference file.
    EXPECT_EQ(Zel::ChannelSignInCache::Read(kKeys).token, "fb-secret-token");
    EXPECT_EQ(Pref(AndroidGlobalLogin::IS_NOT_FIRST_LOGIN), "true");
    EXPECT_EQ(adapter->GetLastLoginPlatform(), Platform::Facebook);
    // The picker was never shown, yet one dismissal is counted: a successful sign-in closes the
    // picker without checking whether it was open.
    EXPECT_EQ(Picker::Dismissals(), 1);

    // After a log-out the preferred provider is no longer used: the picker decides.
    ChannelAnswers out;
    SDKLogin::Logout(Platform::AndroidGlobal, out.Callback());
    ASSERT_TRUE(out.WaitFor());
    EXPECT_EQ(out.Last().msg, "success");
    EXPECT_EQ(adapter->GetLastLoginPlatform(), Platform::Unknown);
    EXPECT_EQ(Zel::ChannelSignInCache::Read(kKeys).token, "");

    // Changes one parameter without reinstalling the script. Line then gets "email;user_friends"
    // where Facebook got the default, which shows that the parameters are read for each attempt
    // and not remembered from the first.
    TestPhone::GlobalChannelFakes::SetCustomParam("login_permissions", "email;user_friends");
    line.scripts["Init"] = {Ok()};
    line.scripts["Login"] = {Ok("U-line", "line-secret")};
    ChannelAnswers second;
    Login(second);
    ASSERT_TRUE(WaitShowings(1));
    // Outside a bind and with no language stored, the picker's arguments hold the game id alone;
    // the bind case shows the longer form.
    EXPECT_EQ(Picker::Showings()[0],
              R"({"gameId":")" + Zel::V3SDKManager::Instance().appInfo().GameId + R"("})");
    EXPECT_EQ(second.Size(), 0u);
    // The picker's text is matched without regard to case: "line" selects Platform::Line, and the
    // stored name is the canonical "Line".
    ASSERT_TRUE(Picker::Choose("line"));
    ASSERT_TRUE(second.WaitFor());
    EXPECT_EQ(second.Last().code, ResultCode::OK);
    auto lineParam = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Line);
    ASSERT_TRUE(lineParam);
    EXPECT_EQ(lineParam->AppKey, "line-77");
    EXPECT_EQ(lineParam->Permissions, "email;user_friends");
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM), "Line");
    EXPECT_FALSE(Picker::PickerOpen()) << "closed after the sign-in";

    // A refresh puts the kept credential back on the provider's adapter.
    line.SetCredential("", "");
    ChannelAnswers refreshed;
    // Line has no scripted RefreshAccessToken, so the answer comes from the channel adapter
    // itself. It reads the cache and sets token and user on Line's adapter; because both were
    // blanked just before, finding them again proves the restore.
    SDKLogin::RefreshAccessToken(Platform::AndroidGlobal, refreshed.Callback(), false);
    ASSERT_TRUE(refreshed.WaitFor());
    EXPECT_EQ(refreshed.Last().code, ResultCode::OK);
    EXPECT_EQ(refreshed.Last().msg, "Succeed refresh android channel access token.platform is Line");
    EXPECT_EQ(line.Token(), "line-secret");
    EXPECT_EQ(line.UserId(), "U-line");
    EXPECT_TRUE(LogFree("fb-secret-token"));
    EXPECT_TRUE(LogFree("line-secret"));
}

// Follows the showings: 1 after Facebook's failure, 2 after Google's, 3 after the refused "apple".
// The caller's answer count must stay at zero until the picker is cancelled.
TEST_F(GlobalChannel, FailedProviderSignInsKeepThePickerOpenUntilAnAnswer) {
    FakeAdapter& facebook = Provider(Platform::Facebook);
    FakeAdapter& google = Provider(Platform::GooglePlusV3);
    Install(
        {{"prefer_platform", "Facebook"}, {"support_platform", "GooglePlusV3"}, {"google_client_id", "g-1"}});
    facebook.scripts["Init"] = {Ok()};
    facebook.scripts["Login"] = {Fails("facebook refused")};
    google.scripts["Init"] = {Ok()};
    google.scripts["Login"] = {Fails("google refused")};

    ChannelAnswers got;
    Login(got);
    // The preferred provider failed: a notice, then the picker; the caller waits.
    ASSERT_TRUE(WaitShowings(1));
    ASSERT_EQ(Picker::Toasts().size(), 1u);
    // The notice carries a fixed key plus the provider's own message, so the failure text reaches
    // the player although the caller has heard nothing yet.
    EXPECT_EQ(Picker::Toasts()[0].key, "LoginFailed");
    EXPECT_EQ(Picker::Toasts()[0].message, "facebook refused");
    EXPECT_EQ(got.Size(), 0u);

    // The only supported provider fails too: the picker is shown again.
    ASSERT_TRUE(Picker::Choose("GooglePlusV3"));
    ASSERT_TRUE(WaitShowings(2));
    EXPECT_EQ(google.Count("Login"), 1);
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::GooglePlusV3)->AppKey,
              "g-1");
    EXPECT_EQ(got.Size(), 0u);
    EXPECT_EQ(adapter->GetLastLoginPlatform(), Platform::Unknown) << "nothing kept after failures";

    // After a preferred attempt every refusal goes back to the picker, whose own handler
    // then answers the caller.
    ASSERT_TRUE(Picker::Choose("apple"));
    ASSERT_TRUE(WaitShowings(3));
    EXPECT_EQ(got.Size(), 0u);
    ASSERT_TRUE(Picker::Cancel());
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    EXPECT_EQ(got.Last().msg, "user canceled");
    EXPECT_EQ(Zel::DataText(got.Last().data), "{}");
}

// No preferred platform is set, so every outcome in the table is answered straight to the caller
// as an error instead of reopening the picker.
TEST_F(GlobalChannel, PickerAnswersThatEndTheSignIn) {
    Install();
    {
        // Without a preferred platform its text traces as nothing.
        ChannelAnswers got;
        Login(got);
        ASSERT_TRUE(WaitShowings(1));
        EXPECT_TRUE(
            console.Contains("Show select android channel auth platform.isBind=False preferPlatform= "
                             "isNotFirstLogin= preferPlatform=Unknown"));
        ASSERT_TRUE(Picker::Act(2003, "", "{}"));
        ASSERT_TRUE(got.WaitFor());
    }
    // The code is judged along with the data: 2001 carrying a valid "Facebook" is still an invalid
    // type, while 2000 gets as far as the name and fails on a missing key, unreadable JSON or an
    // unsupported platform.
    struct Case {
        int32_t code;
        std::string data;
        std::string message;
    } cases[] = {
        {2003, "{}", "user canceled"},
        {2001, R"({"platform":"Facebook"})", "Platform type invalid."},
        {2000, R"({"other":1})", "Platform type invalid."},
        {2000, "not json", "Platform type invalid."},
        {2000, R"({"platform":"XiaoMi"})", "Not support platform.XiaoMi"},
    };
    // Starts at 1 because the block above already opened the picker once. The increment comes
    // before the wait, so the first row waits for showing 2 and the fifth for showing 6.
    size_t showings = 1;
    for (const Case& c : cases) {
        ChannelAnswers got;
        Login(got);
        ASSERT_TRUE(WaitShowings(++showings)) << c.data;
        ASSERT_TRUE(Picker::Act(c.code, "", c.data));
        ASSERT_TRUE(got.WaitFor()) << c.data;
        EXPECT_EQ(got.Last().code, ResultCode::Error) << c.data;
        EXPECT_EQ(got.Last().msg, c.message) << c.data;
    }
}

TEST_F(GlobalChannel, InitHandsTheArgumentsToTheLibraryAndAnswersOnTheMainThread) {
    struct Case {
        bool present;
        DemoPhone::ChannelFakes::Reply init;
        ResultCode code;
        std::string message;
    } cases[] = {
        {true, DemoPhone::ChannelFakes::Reply::Success, ResultCode::OK, "init ok"},
        {true, DemoPhone::ChannelFakes::Reply::Failure, ResultCode::Error, "init failed"},
        {false, DemoPhone::ChannelFakes::Reply::Success, ResultCode::Error, "AndroidJavaObject null."},
    };
    for (const Case& c : cases) {
        // GlobalSDK is a singleton, so it is reset before each script is installed. Otherwise the
        // row where the library is absent could meet the state left by a row where it was present.
        Zel::GlobalSDK::Instance().ResetForTests();
        Picker::Script script;
        script.present = c.present;
        script.init = c.init;
        Picker::Install(script);
        ChannelAnswers got;
        SDKLogin::Init(Platform::AndroidGlobal, got.Callback(), "channel-args", "unused");
        // Checked before any pumping: the answer may not arrive inside the Init call itself, even
        // when the library is missing and the result is known at once.
        EXPECT_EQ(got.Size(), 0u) << "queued to the main thread";
        ASSERT_TRUE(got.WaitFor()) << c.message;
        EXPECT_EQ(got.Last().code, c.code) << c.message;
        EXPECT_EQ(got.Last().msg, c.message);
        // With the library absent there is no Java class whose calls could be examined, so only
        // the answer is checked in that row.
        if (!c.present) continue;
        auto calls = Engine::JavaBridge::Find(DemoPhone::ChannelFakes::GlobalSdkClass)->Calls();
        auto init =
            std::find_if(calls.begin(), calls.end(), [](const auto& call) { return call.method == "init"; });
        // Has to be an ASSERT: the next lines dereference the iterator, which must not happen when
        // no "init" call was recorded.
        ASSERT_NE(init, calls.end());
        EXPECT_EQ(std::get<std::string>(init->args.at(1)), "channel-args");
        EXPECT_EQ(std::get<bool>(init->args.at(2)), true) << "always forced";
    }
}

TEST_F(GlobalChannel, AChoiceWhileAnAttemptRunsIsDropped) {
    FakeAdapter& facebook = Provider(Platform::Facebook);
    FakeAdapter& line = Provider(Platform::Line);
    Install();
    // Facebook's initialisation never answers: the attempt stays in progress.
    ChannelAnswers got;
    Login(got);
    ASSERT_TRUE(WaitShowings(1));
    ASSERT_TRUE(Picker::Choose("Facebook"));
    // Waits until Facebook's Init has really been entered. Choosing Line earlier would not prove
    // anything, since no attempt would be in progress yet.
    ASSERT_TRUE(PumpUntil([&] { return facebook.Count("Init") == 1; }));
    ASSERT_TRUE(Picker::Choose("Line"));
    ASSERT_TRUE(PumpUntil([this] {
        return console.Contains("Fail init and login selected platform while last login not finish.");
    }));
    EXPECT_EQ(line.Count("Init"), 0);
    EXPECT_EQ(got.Size(), 0u) << "dropped without an answer";
    // A new Login starts afresh.
    line.scripts["Init"] = {Ok()};
    line.scripts["Login"] = {Ok("U2", "line-token-2")};
    ChannelAnswers again;
    Login(again);
    // The total goes from 1 to 2 through the new Login alone, so the dropped choice did not reopen
    // the picker.
    ASSERT_TRUE(WaitShowings(2));
    ASSERT_TRUE(Picker::Choose("Line"));
    ASSERT_TRUE(again.WaitFor());
    EXPECT_EQ(again.Last().code, ResultCode::OK);
}

// A kept platform of GooglePlayGames signs in again without the picker. The rows separate the two
// failures: a failed Login falls back to the picker, whereas a failed Init goes to the caller as
// an error.
TEST_F(GlobalChannel, DirectReSignInOfPlayGames) {
    FakeAdapter& games = Provider(Platform::GooglePlayGames);
    // The answer field of the middle row is never compared, because the loop continues as soon as
    // the picker has been checked.
    struct Case {
        FakeAdapter::Answer init, login;
        bool picker;
        ResultCode answer;
    } cases[] = {
        {Ok(), Ok("p-1", "pg-token"), false, ResultCode::OK},
        {Ok(), Fails("pg login broke"), true, ResultCode::OK},
        {Fails("pg init broke"), Ok(), false, ResultCode::Error},
    };
    for (const Case& c : cases) {
        Install({{"google_play_games_client_id", "pg-client"}});
        // Only the platform name is planted, with no user or token, so the name by itself is
        // enough to start the direct sign-in.
        Engine::Prefs::SetString(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM, "GooglePlayGames");
        // The recording adapter is shared by the rows; without the reset the Init count would grow
        // to 2 and 3 instead of staying at 1.
        games.Reset();
        games.scripts["Init"] = {c.init};
        games.scripts["Login"] = {c.login};
        ChannelAnswers got;
        // Nothing waits or pumps after this call, so the checks below also require the whole
        // direct path to finish within Login.
        Login(got);
        auto param = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::GooglePlayGames);
        ASSERT_TRUE(param && param->Args);
        EXPECT_EQ(Qvn::TMiniJSON::Serialize(Zel::Object(*param->Args)), R"({"id":"pg-client"})");
        EXPECT_EQ(games.Count("Init"), 1);
        if (c.picker) {
            EXPECT_EQ(Picker::Showings().size(), 1u) << "a failed sign-in falls back to the picker";
            EXPECT_EQ(got.Size(), 0u);
            continue;
        }
        EXPECT_TRUE(Picker::Showings().empty());
        ASSERT_EQ(got.Size(), 1u) << "the provider's own answer, unchanged";
        EXPECT_EQ(got.Last().code, c.answer);
        EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM), "GooglePlayGames") << "left as it was";
    }
}

// Every choice starts from the game's record: a key one provider was given does not reach
// the next one. A failed bind answers once and closes the picker.
TEST_F(GlobalChannel, ChoicesStartFromTheGamesRecordAndAFailedBindAnswersOnce) {
    FakeAdapter& vk = Provider(Platform::VK);
    FakeAdapter& line = Provider(Platform::Line);
    Install({{"vk_app_id", "vk-app-1"}, {"support_platform", "VK,Line"}});
    auto record = std::make_shared<Zel::SDKAuthInitparameter>();
    record->Platform = Platform::AndroidGlobal;
    record->AppId = "game-app-id";
    // Replaces the whole table, leaving the game's own record as the only entry. Parameters filed
    // by earlier cases cannot then be mistaken for ones made here.
    Zel::SDKAuthImplement::Instance().mInitializeed =
        Zel::SDKAuthImplement::ParameterTable{{Platform::AndroidGlobal, record}};
    vk.scripts["Init"] = {Ok()};
    vk.scripts["Login"] = {Fails("vk refused")};
    line.scripts["Init"] = {Ok()};
    line.scripts["Login"] = {Fails("line refused")};

    ChannelAnswers got;
    Login(got);
    ASSERT_TRUE(WaitShowings(1));
    ASSERT_TRUE(Picker::Choose("VK"));
    ASSERT_TRUE(PumpUntil([&] { return vk.Count("Login") == 1; }));
    // VK has its own vk_app_id, which overrides the copied "game-app-id". Line has no such key and
    // keeps the copied value, so a shared object instead of a copy would show up below as
    // "vk-app-1".
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::VK)->AppId, "vk-app-1");
    ASSERT_TRUE(Picker::Choose("Line"));
    ASSERT_TRUE(PumpUntil([&] { return line.Count("Login") == 1; }));
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Line)->AppId,
              "game-app-id")
        << "LINE is set up from the game's record, not with VK's AppId";
    EXPECT_EQ(record->AppId, "game-app-id") << "the game's record itself is unchanged";
    EXPECT_EQ(record->Platform, Platform::AndroidGlobal);

    // A bind whose provider refuses: one answer, the picker closed, a later choice answers nothing.
    auto option = std::make_shared<AndroidGlobalLogin::SelectOption>();
    option->SetBind(true).SetGameId("g1");
    ChannelAnswers bound;
    // Dismissals is a running total that earlier steps may have raised, so the check is made
    // against this baseline plus one.
    const int dismissed = Picker::Dismissals();
    ASSERT_TRUE(adapter->SelectPlatformAndLogin(option, bound.Callback()));
    ASSERT_TRUE(Picker::Choose("VK"));
    ASSERT_TRUE(bound.WaitFor());
    EXPECT_EQ(bound.Last().code, ResultCode::Error);
    EXPECT_EQ(Picker::Dismissals(), dismissed + 1) << "the picker closes with the answer";
    // The result is deliberately not asserted, as the picker should already be closed. The Pump
    // that follows gives a stray second answer the chance to arrive before the count is checked.
    Picker::Choose("Line");
    Pump();
    EXPECT_EQ(bound.Size(), 1u) << "one call, one answer";
}

TEST_F(GlobalChannel, BindKeepsItsResultInMemoryUntilSwitched) {
    FakeAdapter& facebook = Provider(Platform::Facebook);
    Install();
    // No account signed in: the lookup of the bound providers fails.
    ChannelAnswers refused;
    // The bind is refused before any picker opens: the only showing counted later in this case is
    // the one made by SelectPlatformAndLogin.
    Login(refused, "isBind");
    ASSERT_TRUE(refused.WaitFor());
    EXPECT_EQ(refused.Last().code, ResultCode::Error);
    EXPECT_EQ(refused.Last().msg, "Missing account id!");
    EXPECT_EQ(Zel::DataText(refused.Last().data), "");

    // The empty state of the bind memory is Default, unlike GetLastLoginPlatform, which reports
    // Unknown. Switching in that state must not write an empty sign-in into the preferences.
    EXPECT_EQ(adapter->GetLastBindPlatform(), Platform::Default);
    adapter->SwitchBindCacheToLogin();
    EXPECT_FALSE(Engine::Prefs::HasKey(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM));

    // The picker of a bind, as the lookup's answer makes it.
    Engine::Prefs::SetString(AndroidGlobalLogin::LABEL_ANDROID_GLOBAL_LANGUAGE, "de");
    facebook.scripts["Init"] = {Ok()};
    facebook.scripts["Login"] = {Ok("fb-bound", "fb-bound-token")};
    auto option = std::make_shared<AndroidGlobalLogin::SelectOption>();
    // The option is built by hand because the lookup needs a signed-in account. This enters the
    // flow at the point after the lookup, with two providers already bound.
    option->SetBind(true)
        .SetBindPlatforms(std::vector<std::string>{"Facebook", "GooglePlusV3"})
        .SetGameId("g1");
    ChannelAnswers bound;
    ASSERT_TRUE(adapter->SelectPlatformAndLogin(option, bound.Callback()));
    ASSERT_EQ(Picker::Showings().size(), 1u);
    // The text is compared as a whole, so key order matters as well as content. The language comes
    // from the preference set above, not from the option.
    EXPECT_EQ(Picker::Showings()[0],
              R"({"bind":true,"bindPlatform":["Facebook","GooglePlusV3"],"gameId":"g1","language":"de"})");
    ASSERT_TRUE(Picker::Choose("facebook"));
    ASSERT_TRUE(bound.WaitFor());
    EXPECT_EQ(bound.Last().code, ResultCode::OK);
    EXPECT_EQ(facebook.lastPers, "isBind");
    EXPECT_EQ(adapter->GetLastBindPlatform(), Platform::Facebook);
    EXPECT_FALSE(Engine::Prefs::HasKey(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM))
        << "a bind keeps nothing";
    EXPECT_FALSE(Engine::Prefs::HasKey(AndroidGlobalLogin::IS_NOT_FIRST_LOGIN));

    // The late-bound switch the login implementation calls.
    Zel::SDKAuth::SwitchBindCacheToLogin();
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM), "Facebook");
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_USER), "fb-bound");
    EXPECT_EQ(Zel::ChannelSignInCache::Read(kKeys).token, "fb-bound-token");

    // The Back key closes the picker of a bind, once the adapter is initialised.
    Login(refused, "isBind");
    // The same collector already holds the first refusal, so the wait is for a total of two.
    ASSERT_TRUE(refused.WaitFor(2));
    const int dismissed = Picker::Dismissals();
    // Removing the handler first makes the check below meaningful: the event does nothing while
    // unregistered, and the single extra dismissal afterwards can only come from the handler that
    // Init adds.
    Zel::V3SDKManager::Instance().UnregisterEvent(adapter);  // an earlier case may have initialised it
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnAndroidBackPress);
    EXPECT_EQ(Picker::Dismissals(), dismissed);
    adapter->Init({}, "", "", false);
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnAndroidBackPress);
    EXPECT_EQ(Picker::Dismissals(), dismissed + 1);
}

TEST_F(GlobalChannel, EmailCodeRequestsAnswerThePickerNotTheCaller) {
    FakeAdapter& mail = Provider(Platform::Email);
    Install();
    // A fragment of JSON members without braces, added to the platform in the picker's data. The
    // action member is what sets a code request apart from an ordinary choice.
    const std::string getCode = R"("action":"GetEmailCode","emailAddress":"ann@example.test")";

    // Outside a bind without an account token: the guest sign-in comes first; it fails
    // here (no back end), and the picker hears why.
    ChannelAnswers got;
    Login(got);
    ASSERT_TRUE(WaitShowings(1));
    ASSERT_TRUE(Picker::Choose("email", getCode));
    ASSERT_TRUE(PumpUntil([] { return !Picker::CodeResults().empty(); }));
    auto result = Picker::CodeResults().back();
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorCode, 10003);
    // Only the beginning is compared, since the rest of the message depends on how the guest
    // sign-in failed.
    EXPECT_EQ(result.message.rfind("GetMailboxCode fail error: InitAndLoginV3 fail: ", 0), 0u)
        << result.message;

    // In a bind the request is refused at once.
    auto option = std::make_shared<AndroidGlobalLogin::SelectOption>();
    option->SetBind(true).SetGameId("g1");
    // Reuses the collector of the plain Login, so the later check for zero answers covers both
    // calls at once.
    ASSERT_TRUE(adapter->SelectPlatformAndLogin(option, got.Callback()));
    ASSERT_TRUE(Picker::Choose("Email", getCode));
    ASSERT_TRUE(PumpUntil([] { return Picker::CodeResults().size() >= 2; }));
    result = Picker::CodeResults().back();
    EXPECT_FALSE(result.isSuccess);
    // The two refusals have different codes: 10003 when the guest sign-in was tried and failed,
    // 10001 when a bind has no account token and nothing is tried.
    EXPECT_EQ(result.errorCode, 10001);
    EXPECT_EQ(result.message, "GetMailboxCode fail error: JWT Empty");
    Pump();
    EXPECT_EQ(got.Size(), 0u) << "code requests never answer the caller";

    // The code the player typed signs in with the mailbox provider; it never reaches the log.
    mail.scripts["Init"] = {Ok()};
    mail.scripts["Login"] = {Ok("ann@example.test", R"({"password":"mail-pass"})")};
    // Still within the bind opened above. This action does run the mailbox provider, with address
    // and code passed in its init parameter, and so it is the first one to answer the caller.
    ASSERT_TRUE(Picker::Choose(
        "email", R"("action":"VerifyEmailCode","emailAddress":"ann@example.test","emailCode":"778899")"));
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::OK);
    auto param = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Email);
    ASSERT_TRUE(param);
    EXPECT_EQ(param->MailAddress, "ann@example.test");
    EXPECT_EQ(param->Code, "778899");
    EXPECT_TRUE(LogFree("778899"));
    EXPECT_TRUE(LogFree("mail-pass"));
}

TEST_F(GlobalChannel, CachedLoginTypesOfTheGameClient) {
    // Unlike the picker's choices, these names are case-sensitive: "facebook" matches but
    // "Facebook" does not, and "HuaweiHms" matches only in mixed case. Two spellings lead to
    // GooglePlusV3, and an absent value gives Unknown.
    const std::pair<std::optional<std::string>, Platform> types[] = {
        {"facebook", Platform::Facebook},       {"Facebook", Platform::Unknown},
        {"googleplay", Platform::GooglePlusV3}, {"googleplusv3", Platform::GooglePlusV3},
        {"HuaweiHms", Platform::HuaweiHms},     {"huaweihms", Platform::Unknown},
        {"funtap", Platform::FunTap},           {std::nullopt, Platform::Unknown},
    };
    for (const auto& [text, platform] : types)
        EXPECT_EQ(AndroidGlobalLogin::ParseK5Platform(text), platform) << text.value_or("(absent)");

    FakeAdapter& google = Provider(Platform::GooglePlusV3);
    Install({{"google_client_id", "g-client"}});
    Zel::SDKAppInfo info;
    info.GameId = "R8V5";
    info.GameVersion = "1.0";
    info.NameAddress = "https://127.0.0.1:1/zel/name";
    Zel::V3SDKManager::Instance().Init(info, nullptr, nullptr);
    // Lets the threads started by Init come to rest, so they do not run alongside the sign-in
    // under test.
    Engine::JavaThreads::WaitIdle();
    // The first account decides: its "googleplay" becomes GooglePlusV3, and the second entry's
    // "facebook" is ignored. The password is there to prove that the cached text is not logged.
    Engine::Prefs::SetString(AndroidGlobalLogin::R8V5_CACHE_LAST_CHARACTER,
                             R"({"Account_List":[{"username":"ann","level":7,"logintype":"googleplay",)"
                             R"("password":"cached-pass"},{"logintype":"facebook"}]})");
    google.scripts["Init"] = {Ok()};
    google.scripts["Login"] = {Ok("g-user", "g-token")};
    ChannelAnswers got;
    Login(got);
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::OK);
    EXPECT_TRUE(Picker::Showings().empty());
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM), "GooglePlusV3");
    EXPECT_TRUE(LogFree("cached-pass"));

    adapter->Logout({});
    EXPECT_FALSE(Engine::Prefs::HasKey(AndroidGlobalLogin::R8V5_CACHE_LAST_CHARACTER));
    // An unreadable cache is no cached type: the picker decides.
    Engine::Prefs::SetString(AndroidGlobalLogin::R8V5_CACHE_LAST_CHARACTER, R"({"Account_List":[1]})");
    // The stored text is valid JSON, but its entry is a number where an object is expected. The
    // parser has to return an empty type instead of failing.
    EXPECT_EQ(adapter->ParseR8V5CacheLoginType(), "");
}

TEST_F(GlobalChannel, RefreshWithoutAUsableKeptSignIn) {
    FakeAdapter& funtap = Provider(Platform::FunTap);
    Install();
    ChannelAnswers empty;
    // Nothing was ever kept, so the refresh fails without contacting a provider, and the message
    // names the platform as Unknown.
    SDKLogin::RefreshAccessToken(Platform::AndroidGlobal, empty.Callback(), false);
    ASSERT_TRUE(empty.WaitFor());
    EXPECT_EQ(empty.Last().code, ResultCode::Error);
    EXPECT_EQ(empty.Last().msg,
              "Fail refresh android channel access token,last login auth is empty.Unknown True True True");

    // The providers that refresh themselves are asked to.
    Zel::ChannelSignInCache::Write(kKeys, {"FunTap", "f-user", "f-token"});
    funtap.scripts["RefreshAccessToken"] = {Ok()};
    ChannelAnswers refreshed;
    SDKLogin::RefreshAccessToken(Platform::AndroidGlobal, refreshed.Callback(), true);
    ASSERT_TRUE(refreshed.WaitFor());
    EXPECT_EQ(funtap.Count("RefreshAccessToken"), 1);

    // A credential an older build kept in the clear still reads, and leaves the clear file.
    FakeAdapter& line = Provider(Platform::Line);
    // The protected copy still holds "f-token" from the step above. It has to go first so that the
    // clear preference is the only source of a token.
    Engine::ProtectedStorage::Delete(AndroidGlobalLogin::PREFS_LAST_KEY_TOKEN);
    Engine::Prefs::SetString(AndroidGlobalLogin::PREFS_LAST_KEY_PLATFORM, "Line");
    Engine::Prefs::SetString(AndroidGlobalLogin::PREFS_LAST_KEY_TOKEN, "old-plain-token");
    ChannelAnswers legacy;
    SDKLogin::RefreshAccessToken(Platform::AndroidGlobal, legacy.Callback(), false);
    ASSERT_TRUE(legacy.WaitFor());
    EXPECT_EQ(legacy.Last().code, ResultCode::OK);
    EXPECT_EQ(line.Token(), "old-plain-token");
    // The user entry was not rewritten for Line, so "f-user" from the FunTap step is still there;
    // platform, user and token are read as separate entries.
    EXPECT_EQ(line.UserId(), "f-user");
    EXPECT_EQ(Pref(AndroidGlobalLogin::PREFS_LAST_KEY_TOKEN), "");
}

}  // namespace
