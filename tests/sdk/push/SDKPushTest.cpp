// The push facade against the local back end's message service: automatic start per
// platform, token upload with its duration window, the server's refusals, Live Activity
// tokens.

#include <gtest/gtest.h>

#include <ctime>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/PushFakes.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Native/FirebaseAndroidObject.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/push/LiveActivityManager.hpp"
#include "sdk/services/push/PushProxy.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Json = nlohmann::json;
using Zel::SDKPush;
using Zel::V3SDKManager;
using Mode = SDKPush::Mode;
namespace PushFakes = DemoPhone::PushFakes;

// The upload path on the back end. Its request log is what the tests count to see whether a token
// went up.
constexpr const char* kRegister = "/zel/message/device/register/aws";

// Whole minutes of local time since the epoch, the unit in which the upload record keeps its
// times. With an offset of 3600 s, second 120 gives (120 + 3600) / 60 = 62.
int64_t LocalMinutes() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (static_cast<int64_t>(now) + local.tm_gmtoff) / 60;
}

// The upload rules depend on three things that a test sets up: the character signed in here, the
// duration in the gateway's answer, and the record kept in the preferences.
struct Push : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        PushFakes::Reset();
        PushFakes::InstallFirebase();
        // Must follow InstallFirebase, so that the shared Firebase object picks up the class
        // installed for this test.
        Zel::FirebaseAndroidObject::Instance().Reload();
        V3SDKManager::Instance().Logout();
        SDKPush::ResetForTests();
        // A drawn delay of 0 keeps uploads from being put off, which the short waits in these
        // tests rely on.
        SDKPush::SetDelayDrawForTests([] { return 0; });
        Zel::Push::BootstrapInit();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        // Comes last because it needs a running SDK and back end.
        SignInCharacter();
    }
    void TearDown() override {
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
        SDKPush::ResetForTests();
        V3SDKManager::Instance().Logout();
        V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::JavaBridge::Clear();
        PushFakes::Reset();
        // One test switches the platform to the editor. Without this the tests after it would
        // start there too.
        Engine::SystemInfo::Reset();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }

    void SignInCharacter() {
        ZelTest::SignedIn who;
        ASSERT_TRUE(ZelTest::SignInCharacter(loop, backend, "push:1", "auth,message", "device-push", &who));
        characterId = who.characterId;
        // The nickname is set by hand, so that the user name in an upload can be compared with a
        // known value.
        V3SDKManager::Instance().CharacterInfo()->NickName = "Ria";
    }
    // Runs the main-thread queue but doesn't wait for the Java thread, so a test that reports a
    // token has to call WaitIdle itself.
    bool Until(const std::function<bool()>& done, double timeoutSeconds) {
        return loop.RunUntil(
            [&] {
                Zel::ThreadManager::Update();
                return done();
            },
            timeoutSeconds);
    }
    // Starts Firebase through the facade and waits for the channel's answer.
    void StartFirebase(SDKPush::ArgsPtr args = nullptr) {
        std::optional<SDKPush::ResultCode> code;
        SDKPush::Init(
            Mode::FCM, std::move(args),
            [&](SDKPush::ResultCode c, const std::string&, const std::string*) { code = c; }, std::nullopt,
            std::nullopt, false);
        ASSERT_TRUE(Until([&] { return code.has_value(); }, 10));
        ASSERT_EQ(*code, SDKPush::ResultCode::OK);
    }
    // A total for the whole test, so expected counts grow from one report to the next.
    size_t Registrations() const { return backend.RequestLog(kRegister).size(); }
    // Reports a token and runs frames until the upload count settles at `expected`.
    void ReportAndExpect(const std::string& token, size_t expected) {
        ASSERT_TRUE(PushFakes::ReportFirebaseToken(token));
        ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
        // The result is dropped on purpose, as the check below reports a missing upload. When no
        // new upload is expected the count is already reached and this returns at once, so it is
        // the short wait after it that would catch a surplus one.
        Until([&] { return Registrations() >= expected; }, 5);
        // One more short wait: nothing beyond the expected count arrives.
        Until([] { return false; }, 0.3);
        EXPECT_EQ(Registrations(), expected) << "after " << token;
    }
    void SetDuration(int64_t minutes) {
        // Changes the gateway's answer in place, so it works only after the SDK has started and
        // received one.
        V3SDKManager::Instance().GateWayResultInfo()->device_token_duration = minutes;
    }

    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::string characterId;
};

TEST_F(Push, AutoInitStartsFirebaseAndRegistersTheTokenWithTheMessageService) {
    Engine::LogCapture log;
    // With 0 no earlier upload can hold the token back.
    SetDuration(0);
    SDKPush::PushAutoInit();
    // The automatic start takes no callback, so its log line is the sign that it has finished.
    ASSERT_TRUE(Until([&] { return log.Contains("SDKPush FCM Init Success!"); }, 10));
    EXPECT_TRUE(log.Contains("SDKPush FCM auto Init complete, code:OK, msg:, data:"));
    ReportAndExpect("fcm-token-1", 1);

    const Json entry = backend.RequestLog(kRegister).at(0);
    std::vector<std::string> names;
    for (const auto& f : entry["fields"]) names.push_back(f["name"]);
    // Compares the names as a list, so a changed order or an additional field fails as well as a
    // missing one.
    EXPECT_EQ(names, (std::vector<std::string>{"device_type", "device_token", "user_id", "for_user",
                                               "user_name", "language", "appID", "client_id"}))
        << entry.dump();
    const auto field = [&entry](const std::string& name) {
        for (const auto& f : entry["fields"])
            if (f["name"] == name) return f["value"].get<std::string>();
        // An absent field gives a marker text, which sets it apart from a field sent empty.
        return std::string("<missing>");
    };
    EXPECT_EQ(field("device_type"), "fcm");
    EXPECT_EQ(field("user_id"), characterId);
    EXPECT_EQ(field("user_name"), "Ria");
    // The two ids differ in kind: user_id is the character, for_user is the account.
    EXPECT_EQ(field("for_user"), V3SDKManager::Instance().AccountId());
    EXPECT_NE(field("device_token"), "fcm-token-1") << "the back end's log keeps a digest only";

    // The stored record names this token, now, and the character.
    const Json stored = Json::parse(Engine::Prefs::GetString("uploadedPushToken"));
    // The token itself is a key, with the upload minute as a string, next to "roleKey". Exactly
    // two keys means that no older token stays in the record.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["roleKey"], characterId);
    const int64_t at = std::stoll(stored["fcm-token-1"].get<std::string>());
    // One minute of tolerance, as the clock may reach the next minute between the upload and this
    // check.
    EXPECT_LE(std::abs(at - LocalMinutes()), 1);
    // Goes through all captured lines, since the token must not show up in the log even in part of
    // a longer message.
    for (const auto& e : log.Entries())
        EXPECT_EQ(e.message.find("fcm-token-1"), std::string::npos) << e.message;
}

TEST_F(Push, DurationWindowDecidesWhetherTheSameTokenGoesUpAgain) {
    StartFirebase();
    // Duration 0: every report uploads.
    SetDuration(0);
    ReportAndExpect("tok-a", 1);
    // The same token right after its own upload: the record exists now, yet a duration of 0
    // ignores it.
    ReportAndExpect("tok-a", 2);

    // A record written 5 minutes ago for this character and token: within 60 minutes, kept.
    SetDuration(60);
    const auto store = [](const Json& record) {
        Engine::Prefs::SetString("uploadedPushToken", record.dump());
    };
    // The token's minute is stored as a string, as the SDK writes it. All three conditions for a
    // skip hold: same token, same character, and 5 minutes gone out of 60.
    store({{"tok-a", std::to_string(LocalMinutes() - 5)}, {"roleKey", characterId}});
    Engine::LogCapture log;
    // The total stays at 2, and the number at the end of the log line is the minutes that have
    // passed.
    ReportAndExpect("tok-a", 2);
    EXPECT_TRUE(log.Contains("Not need update same token which has been uploaded within duration time.5"));

    struct Case {
        const char* why;
        Json record;
    };
    // Each row breaks one condition of the skip. The elapsed time has to be above 0 and inside the
    // window: 0 and 61 minutes upload, while the 5 minutes above did not.
    const std::vector<Case> cases = {
        {"the same minute (0 elapsed is outside the window)",
         {{"tok-a", std::to_string(LocalMinutes())}, {"roleKey", characterId}}},
        {"another character", {{"tok-a", std::to_string(LocalMinutes() - 5)}, {"roleKey", "someone-else"}}},
        {"no roleKey", {{"tok-a", std::to_string(LocalMinutes() - 5)}}},
        {"past the window", {{"tok-a", std::to_string(LocalMinutes() - 61)}, {"roleKey", characterId}}},
    };
    size_t expected = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Written anew for each case, because the upload of the case before has replaced the
        // record.
        store(c.record);
        // The four cases raise the total from 2 to 6.
        ReportAndExpect("tok-a", ++expected);
        EXPECT_EQ(Json::parse(Engine::Prefs::GetString("uploadedPushToken"))["roleKey"], characterId)
            << "a successful upload writes the full record";
    }
    // A negative duration acts as 1440 minutes.
    SetDuration(-1);
    // 1000 minutes lie within 1440, so nothing goes up and the total stays at 6. A negative value
    // that switched the window off would upload here.
    store({{"tok-a", std::to_string(LocalMinutes() - 1000)}, {"roleKey", characterId}});
    ReportAndExpect("tok-a", expected);
    // An unreadable record uploads.
    Engine::Prefs::SetString("uploadedPushToken", "{not json");
    // A record that can't be parsed counts as no record, so the token goes up as the seventh
    // upload.
    ReportAndExpect("tok-a", ++expected);
}

TEST_F(Push, RefusedRegistrationAnswersTheServersReasonAndKeepsTheRecord) {
    // A record from an earlier upload, put there to show that a refusal leaves it alone.
    Engine::Prefs::SetString("uploadedPushToken", R"({"old":"1","roleKey":"r"})");
    struct Case {
        const char* why;
        std::function<void(Zel::DeviceRegisterSNSArgs&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no token", [](auto& a) { a.DeviceToken = std::nullopt; }, "device_token is missing"},
        {"another character's id", [](auto& a) { a.UserID = "other"; },
         "user_id is not the character of the token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The cases start from the same values and change one field, so the refusal can be put
        // down to that field.
        auto args = std::make_shared<Zel::DeviceRegisterSNSArgs>();
        args->DeviceType = "fcm";
        args->DeviceToken = "t-1";
        args->UserID = characterId;
        args->Language = "en";
        c.change(*args);
        std::optional<std::pair<SDKPush::ResultCode, std::string>> answer;
        SDKPush::RegisterPushTokenToSNS(args, [&](SDKPush::ResultCode code, const std::string& msg,
                                                  const std::string*) { answer.emplace(code, msg); });
        ASSERT_TRUE(Until([&] { return answer.has_value(); }, 10));
        EXPECT_EQ(answer->first, SDKPush::ResultCode::Error);
        // The server's own wording must reach the caller unchanged, not a general error text.
        EXPECT_EQ(answer->second, c.message);
    }
    // Compares the raw text, so even a rewrite with the same content would be noticed.
    EXPECT_EQ(Engine::Prefs::GetString("uploadedPushToken"), R"({"old":"1","roleKey":"r"})");

    std::optional<std::string> nullArgs;
    SDKPush::RegisterPushTokenToSNS(
        nullptr, [&](SDKPush::ResultCode, const std::string& msg, const std::string*) { nullArgs = msg; });
    // Null arguments are answered within the call and without a request, so there is no wait
    // before this check.
    EXPECT_EQ(nullArgs, "DeviceRegisterSNSArgs is null.");
}

TEST_F(Push, InitFillsTheArgumentsAndStopsAtTheFirstBlankOne) {
    // One preset object handed to two modes is shared: the device type the first fills stays.
    auto shared = std::make_shared<Zel::DeviceRegisterSNSArgs>();
    // Init fills the caller's own object in place, which is why the values can be read from
    // `shared` afterwards.
    StartFirebase(shared);
    EXPECT_EQ(shared->DeviceType, "fcm");
    EXPECT_EQ(shared->UserID, characterId);
    EXPECT_EQ(shared->UserName, "Ria");
    EXPECT_FALSE(shared->BundleID.value_or("").empty());
    EXPECT_FALSE(shared->Language.value_or("").empty());

    // A blank character id can't be filled in, so Init answers with the name of that argument, and
    // does so before it returns.
    V3SDKManager::Instance().CharacterInfo()->CharacterId = "";
    std::optional<std::string> msg;
    SDKPush::Init(
        Mode::FCM, nullptr, [&](SDKPush::ResultCode, const std::string& m, const std::string*) { msg = m; },
        std::nullopt, std::nullopt, false);
    EXPECT_EQ(msg, "userID is null or empty error");
}

TEST_F(Push, ModesWithoutAChannelAndTheEditor) {
    Engine::LogCapture log;
    bool called = false;
    SDKPush::Init(
        Mode::BaiduSpp, nullptr,
        [&](SDKPush::ResultCode, const std::string&, const std::string*) { called = true; }, std::nullopt,
        std::nullopt, false);
    // There is no event to wait for when nothing should happen, so the test lets a fixed 0.2 s
    // pass before it looks.
    Until([] { return false; }, 0.2);
    EXPECT_FALSE(called) << "a mode without a channel never answers";
    EXPECT_TRUE(log.Contains("Can't set auto upload token while mode not config.BaiduSpp"));
    // The typed empty optional stands for "no mode given". The call returns false and logs the
    // reason.
    EXPECT_FALSE(SDKPush::AutoUploadToken(std::optional<Mode>(), nullptr));
    EXPECT_TRUE(log.Contains("Can't set auto upload token while mode null."));

    Engine::SystemFacts editor;
    // Platform 0 is reported as OSXEditor, where Init answers at once and starts no channel.
    editor.platform = 0;
    Engine::SystemInfo::Set(editor);
    std::optional<std::string> msg;
    SDKPush::Init(
        Mode::FCM, nullptr, [&](SDKPush::ResultCode, const std::string& m, const std::string*) { msg = m; },
        std::nullopt, std::nullopt, false);
    EXPECT_EQ(msg, "Editor not need init push.OSXEditor");
    // The answer alone would not show that Firebase was left alone, so the calls on its Java class
    // are counted too.
    EXPECT_EQ(
        Engine::JavaBridge::Find("com.kvo.push.firebase.FirebasePush")->CallCount("checkDependencyAvailable"),
        0u);
}

TEST_F(Push, SupportPlatformListChoosesHuawei) {
    struct Case {
        std::string value;
        bool hms;
    };
    // The list is split at commas and whole entries are compared without regard to case. Entries
    // aren't trimmed, so " huaweihms" with its leading space does not match, and neither does the
    // longer "huaweihmsx".
    const std::vector<Case> cases = {{"google,HuaweiHMS", true},
                                     {"huaweihms", true},
                                     {"google, huaweihms", false},
                                     {"huaweihmsx", false},
                                     {"", false}};
    for (const auto& c : cases) {
        DemoPhone::ChannelFakes::GlobalScript script;
        script.customParams["support_platform"] = c.value;
        DemoPhone::ChannelFakes::InstallGlobalSDK(script);
        // The reset makes the SDK object read the newly installed script instead of the values of
        // the case before.
        Zel::GlobalSDK::Instance().ResetForTests();
        EXPECT_EQ(SDKPush::IsContainHmsLogin(), c.hms) << c.value;
    }
}

TEST_F(Push, LiveActivityTokenRegistersUnderItsName) {
    Engine::LogCapture log;
    Zel::LiveActivityManager::Instance().UploadPushToken("la-token", "match");
    // The upload is started without a callback, so the test waits for its log line. The next check
    // then tells whether that line reports success.
    ASSERT_TRUE(Until([&] { return log.Contains("LiveActivityManager UploadPushToken"); }, 10));
    EXPECT_TRUE(log.Contains("LiveActivityManager UploadPushToken Success. liveActivityName match"));
    // The token is a secret here too, so the log may name the activity but not the token.
    for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("la-token"), std::string::npos);
    const Json entry = backend.RequestLog("/zel/message/liveactivity/register").at(0);
    std::vector<std::string> names;
    for (const auto& f : entry["fields"]) names.push_back(f["name"]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"push_token", "name", "bundle_id", "endpoint_type", "client_id"}));

    Zel::LiveActivityTemplateParam param;
    const Zel::ObjectMap fresh = param.ToDictionary();
    // Both keys are present even when nothing was set, with a null for the name.
    ASSERT_EQ(fresh.size(), 2u);
    // Sorted keys would begin with "liveActivityName", so this also fixes the order in which the
    // keys are written.
    EXPECT_EQ(fresh.begin()->first, "templateId");
    EXPECT_TRUE(fresh.find("liveActivityName")->second.IsNull());
}

}  // namespace
