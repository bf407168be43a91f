// The customer-service, diagnosis, ad-consent and voice-recorder bridges.

#include <nlohmann/json.hpp>

#include "BridgeFixture.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Aics/SDKAicsManager.hpp"
#include "sdk/core/Audio/AudioRecordManager.hpp"
#include "sdk/core/Consent/ADPermissionsUtil.hpp"
#include "sdk/core/Diagnose/SDKDiagnose.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Engine::JavaThreads;
using Engine::JavaValue;
using namespace DemoPhone::ChannelFakes;
using Zel::Object;
using Zel::ObjectList;
using Zel::ObjectMap;
using Zel::SDK::AICS::AicsParamConfig;
using Zel::SDK::AICS::SDKAicsManager;
using namespace sdkzel::Runtime::Diagnose;
using Zel::Utils::ADPermissionsUtil;
using Zel::Utils::ADPermissionType;
using Zel::Utils::AudioRecordManager;
using Zel::Utils::ZelAudioRecordResultCode;

// Drives the SDK's bridge singletons against scripted Java classes and checks both directions of
// traffic. A test installs a script, calls the bridge, then looks up the fake class to read the
// calls it recorded. For the way back it takes a captured proxy and fires its callback on a Java
// thread. The singletons live longer than one script, so the tests call ResetForTests when they
// swap in a script with the library missing or start a new consent row. Order matters: a proxy
// exists only after the call that registers it, and the main-thread listeners answer only after
// Pump.
struct Services : ZelTest::BridgeTest {};

TEST_F(Services, CustomParametersBecomeAJavaHashMap) {
    InstallAics();
    auto config = std::make_shared<AicsParamConfig>();
    config->GameId = "g1";
    config->AccountToken = "character-token-secret";
    config->PlayerId = "p7";
    // Each kind of value has its own Java form: lists and maps travel as JSON text, while
    // integers, doubles and strings keep their own type. The keys are inserted in the order the
    // expected pairs list them, and the comparison is order-sensitive.
    config->CustomParams.InsertOrAssign("list", Object(ObjectList{Object("a"), Object("b")}));
    ObjectMap table;
    table.InsertOrAssign("k", Object("v"));
    config->CustomParams.InsertOrAssign("table", Object(table));
    config->CustomParams.InsertOrAssign("number", Object(7));
    config->CustomParams.InsertOrAssign("ratio", Object(0.5));
    config->CustomParams.InsertOrAssign("text", Object("t"));
    EXPECT_TRUE(SDKAicsManager::Instance().UpdateConfig(config));
    // Both sides are shared pointers, so this compares identity: Current must hand back this very
    // record, not an equal copy.
    EXPECT_EQ(AicsParamConfig::Current(), config) << "the pushed record is current";

    const std::vector<std::pair<std::string, JavaValue>> expected = {{"list", std::string(R"(["a","b"])")},
                                                                     {"table", std::string(R"({"k":"v"})")},
                                                                     {"number", int32_t{7}},
                                                                     {"ratio", 0.5},
                                                                     {"text", std::string("t")}};
    EXPECT_EQ(LastHashMap(), expected);

    auto cls = Engine::JavaBridge::Find(AicsClass);
    EXPECT_EQ(cls->CallCount("isUseIjkPlayer"), 1u);
    EXPECT_EQ(cls->CallCount("setDeviceId"), 1u);
    bool sawInit = false;
    // The journal is the printable trace of the Java calls, in which strings appear in quotes. The
    // token must not appear in any argument of any entry, so the whole journal is scanned rather
    // than the init call alone.
    for (const auto& entry : Engine::JavaBridge::Journal()) {
        for (const auto& arg : entry.args) EXPECT_EQ(arg.find("character-token-secret"), std::string::npos);
        if (entry.method == "initWithGameId") {
            sawInit = true;
            // Stops the test before the fixed positions below are read, which would be out of
            // range with a shorter argument list. The token keeps its slot, index 4, but is
            // printed as a mask.
            ASSERT_EQ(entry.args.size(), 10u);
            EXPECT_EQ(entry.args[1], "\"g1\"");
            EXPECT_EQ(entry.args[4], "***");
            EXPECT_EQ(entry.args[7], "\"p7\"");
        }
    }
    EXPECT_TRUE(sawInit);
    // The record's own text form must hide the token too, since it can be printed without going
    // through the Java journal. The fragment checked next also pins that an unset log path prints
    // as nothing between its commas.
    EXPECT_EQ(config->ToString().find("character-token-secret"), std::string::npos);
    EXPECT_NE(config->ToString().find(",PlayerId: p7, LogFilePath: , CustomParams: {\"list\""),
              std::string::npos);
}

TEST_F(Services, PagesAreGuardedAndListenersAnswerTheLastCallbackOnTheMainThread) {
    AicsScript showing;
    showing.showing = true;
    InstallAics(showing);
    auto& aics = SDKAicsManager::Instance();
    auto cls = Engine::JavaBridge::Find(AicsClass);
    // With the script reporting a page as showing, the form call stops in the bridge with a log
    // line and never reaches Java.
    aics.ShowFormPage("f1", std::nullopt);
    EXPECT_EQ(cls->CallCount("openForm"), 0u);
    EXPECT_TRUE(console.Contains("SDKAicsManager ShowFormPage failed, AICS is showing"));
    // An empty argument and one of only blanks are both refused. The third call, with all three
    // filled in, goes through although a page is still showing, so the showing guard does not
    // cover redemption codes.
    aics.OpenRedemptionCode("s1", "p1", "");
    aics.OpenRedemptionCode(" ", "p1", "c1");
    EXPECT_EQ(cls->CallCount("openRedemptionCode"), 0u);
    aics.OpenRedemptionCode("s1", "p1", "c1");
    EXPECT_EQ(cls->CallCount("openRedemptionCode"), 1u);
    // Java receives an empty string for a missing optional, at index 2 of the call. The recorded
    // calls mix several methods, so the loop picks them out by name.
    aics.ShowFaqDetail("d1", std::nullopt);
    aics.OpenQuestionnairePage("q1", "d1");
    for (const auto& call : cls->Calls()) {
        if (call.method == "openFAQDetail") {
            EXPECT_EQ(call.args.at(2), JavaValue(std::string())) << "none is sent empty";
        }
        if (call.method == "openQuestionnaire") {
            EXPECT_EQ(call.args.size(), 6u);
        }
    }

    InstallAics();
    std::vector<std::pair<int, bool>> first, second;
    aics.SetUnreadMessageListener([&](int32_t n) { first.emplace_back(n, Engine::Loop::IsMainThread()); });
    // Taken before the second registration, because LastProxy gives the most recent one. Firing
    // this older proxy shows which callback it ends up serving.
    auto earlier = LastProxy(AicsClass, "setUnreadMessageListener");
    aics.SetUnreadMessageListener([&](int32_t n) { second.emplace_back(n, Engine::Loop::IsMainThread()); });
    ASSERT_TRUE(earlier);
    // The proxy runs on a Java thread, and the count waits in the main loop until Pump. The pair
    // {3, true} then records the count and that the callback ran on the main thread.
    CallOnJavaThread(earlier, "onResult", {int32_t{3}});
    EXPECT_TRUE(second.empty()) << "handed to the main thread first";
    Pump();
    EXPECT_TRUE(first.empty()) << "the last callback wins for every listener";
    EXPECT_EQ(second, (std::vector<std::pair<int, bool>>{{3, true}}));
    EXPECT_TRUE(console.Contains("Android UnreadMessageListener onResult unreadMessageCount: 3"));

    std::vector<std::pair<bool, std::string>> diagnosed;
    aics.SilentNetDiagnose([&](bool ok, const std::string& msg) { diagnosed.emplace_back(ok, msg); });
    CallOnJavaThread(LastProxy(AicsClass, "silentNetDiagnose"), "onResult", {true, std::string("fine")});
    Pump();
    EXPECT_EQ(diagnosed, (std::vector<std::pair<bool, std::string>>{{true, "fine"}}));

    // Without the library everything is silent.
    AicsScript missing;
    missing.present = false;
    InstallAics(missing);
    aics.ResetForTests();
    EXPECT_FALSE(aics.IsAicsShowing());
    // A missing library makes the update answer false rather than throw, even for a record that
    // was accepted earlier.
    EXPECT_FALSE(aics.UpdateConfig(AicsParamConfig::Current()));
    aics.ShowAllFaqSections("yes");
    EXPECT_EQ(Engine::JavaBridge::Find(AicsClass)->CallCount("openAiCustomService"), 0u);
}

TEST_F(Services, FixedResultDiagnoseIsAddedAndReportsInOrder) {
    InstallDiagnose();
    // One diagnose carries several results. Its announcement to the tool gives their number as
    // size (3 here), Name as title and ExecuteOrder as sort.
    std::vector<DiagnoseResult> results(3);
    results[0].SetType("ping").SetSucceed(true).SetMessage("ok");
    results[1].SetType("dns").SetSucceed(false);
    results[2].SetType("speed").SetDuration(40);
    auto diagnose = std::make_shared<FixedResultDiagnose>(&results);
    diagnose->Name = "Backend";
    diagnose->ExecuteOrder = 2;
    EXPECT_TRUE(SDKDiagnose::Instance().AddDiagnose(diagnose));
    // The first recorded call of the class is the add itself, so nothing else may reach this class
    // before it.
    auto add = Engine::JavaBridge::Find(DiagnoseManagerClass)->Calls().at(0);
    auto json = nlohmann::ordered_json::parse(std::get<std::string>(add.args.at(0)));
    // Comparing the dumps of ordered JSON makes the key order part of the expectation; plain
    // nlohmann::json would sort the keys and hide a change.
    EXPECT_EQ(json.dump(), nlohmann::ordered_json({{"size", 3},
                                                   {"sort", 2},
                                                   {"title", "Backend"},
                                                   {"duration", 0},
                                                   {"id", diagnose->NativeIdentifyId()}})
                               .dump());
    auto reported = RunDiagnose(0);
    ASSERT_TRUE(reported);
    ASSERT_EQ(reported->size(), 3u);
    // Only fields that were set are written, in the order of the setters: the second result has no
    // message key and the third has no succeed key.
    EXPECT_EQ((*reported)[0], R"({"type":"ping","succeed":true,"message":"ok"})");
    EXPECT_EQ((*reported)[1], R"({"type":"dns","succeed":false})");
    EXPECT_EQ((*reported)[2], R"({"type":"speed","duration":40})");

    // An empty list, a null list and a null diagnose are all refused on the native side. The call
    // count below is therefore still 1, from the one valid add.
    std::vector<DiagnoseResult> none;
    EXPECT_FALSE(SDKDiagnose::Instance().AddDiagnose(std::make_shared<FixedResultDiagnose>(&none)));
    EXPECT_FALSE(SDKDiagnose::Instance().AddDiagnose(std::make_shared<FixedResultDiagnose>(nullptr)));
    EXPECT_TRUE(console.Contains("Fail add diagnose while total of diagnose is less than 0.0"));
    EXPECT_FALSE(SDKDiagnose::Instance().AddDiagnose(nullptr));
    EXPECT_EQ(Engine::JavaBridge::Find(DiagnoseManagerClass)->CallCount("addDiagnose"), 1u);

    // The identifier: stable per diagnose, different between diagnoses.
    const std::string id = diagnose->NativeIdentifyId();
    EXPECT_EQ(diagnose->NativeIdentifyId(), id);
    EXPECT_EQ(id.rfind("Diagnose_", 0), 0u);
    // A GUID is grouped 8-4-4-4-12, so its first hyphen is at index 8. Counted from the end of a
    // 36-character GUID that is 36 - 8 = 28.
    EXPECT_EQ(id[id.size() - 28], '-') << "a 36-character GUID ends the identifier";
    EXPECT_NE(FixedResultDiagnose(&results).NativeIdentifyId(), id);
    // Removal sends only the identifier, which is why it has to stay the same between the add and
    // the remove.
    EXPECT_TRUE(SDKDiagnose::Instance().RemoveDiagnose(diagnose));
    EXPECT_EQ(Engine::JavaBridge::Find(DiagnoseManagerClass)->Calls().back().args.at(0), JavaValue(id));

    // Without the tool every operation answers false or none.
    DiagnoseScript missing;
    missing.present = false;
    InstallDiagnose(missing);
    SDKDiagnose::Instance().ResetForTests();
    EXPECT_FALSE(SDKDiagnose::Instance().AddDiagnose(diagnose));
    EXPECT_FALSE(SDKDiagnose::Instance().StartDiagnose(true));
    EXPECT_FALSE(SDKDiagnose::Instance().GetConfig());
    EXPECT_TRUE(console.Contains("Exception get android diagnose sdk instance."));

    // A failing call of the tool reaches the caller as it is (the engine's loop logs what
    // its callbacks let through); no answer is made up for it.
    InstallDiagnose();
    SDKDiagnose::Instance().ResetForTests();
    auto tool = Engine::JavaBridge::Find(DiagnoseManagerClass);
    for (const char* method : {"addDiagnose", "removeDiagnose", "setConfig", "getConfig", "startDiagnose"})
        tool->SetFailure(method, "java.lang.IllegalStateException", "tool busy");
    DiagnoseConfig config;
    EXPECT_THROW(SDKDiagnose::Instance().AddDiagnose(diagnose), std::exception);
    EXPECT_THROW(SDKDiagnose::Instance().RemoveDiagnose(diagnose), std::exception);
    EXPECT_THROW(SDKDiagnose::Instance().SetConfig(&config), std::exception);
    EXPECT_THROW(SDKDiagnose::Instance().GetConfig(), std::exception);
    EXPECT_THROW(SDKDiagnose::Instance().StartDiagnose(false), std::exception);
}

TEST_F(Services, ServerUrlsComeFromTheNameServiceWithoutCollectorAndChat) {
    InstallDiagnose();
    Zel::SDKAppInfo info;
    info.GameId = "g1";
    info.GameVersion = "1.2";
    info.NameAddress = "https://127.0.0.1:1/zel/name";
    // Only the app info matters here: the start-up stops without a callback.
    Zel::V3SDKManager::Instance().Init(info, nullptr, nullptr);
    // Builds one server entry with its primary address and the variants suffixed 2 and 3, all
    // pointing to the same host, so the expected url does not depend on which variant is picked.
    auto endpoint = [](const std::string& host, const std::string& path,
                       const std::string& schema = "https") {
        nlohmann::json e = nlohmann::json::object();
        for (const char* suffix : {"", "2", "3"}) {
            e[std::string("host") + suffix] = host;
            e[std::string("https_port") + suffix] = "443";
            e[std::string("port") + suffix] = "80";
            e[std::string("path") + suffix] = path;
            e[std::string("schema") + suffix] = schema;
        }
        return e;
    };
    // Five services go in and two come out. The collector and chat entries are dropped, and so is
    // mailserver, the one entry with a tcp schema.
    nlohmann::json answer = {{"servers",
                              {{"auth2", endpoint("auth.example", "/zel/auth")},
                               {"collector", endpoint("logs.example", "/zel/collector")},
                               {"chat2server_zelchat", endpoint("chat2server.example", "/c")},
                               {"mailserver", endpoint("mail.example", "/zel/mail", "tcp")},
                               {"pay2", endpoint("pay.example", "/zel/pay")}}}};
    ASSERT_TRUE(Zel::Names::SharedInstance().ParseServers(answer.dump()));

    DiagnoseConfig config;
    config.RefreshZelServerUrls();
    auto urls = config.GetZelServerUrls();
    ASSERT_TRUE(urls);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& entry : *urls)
        got.emplace_back(*entry.GetTitle(), Zel::TextForm(entry.GetValue()).value());
    // The url is schema, host and path, then /ping with the game id and version joined by a colon:
    // g1 and 1.2 give client_id=g1:1.2. Port 443 is left out for https.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"auth2", "https://auth.example/zel/auth/ping?client_id=g1:1.2"},
                       {"pay2", "https://pay.example/zel/pay/ping?client_id=g1:1.2"}}));

    EXPECT_TRUE(SDKDiagnose::Instance().SetConfig(&config));
    const auto sent =
        std::get<std::string>(Engine::JavaBridge::Find(DiagnoseManagerClass)->Calls().back().args.at(0));
    EXPECT_NE(sent.find("ping?client_id=g1:1.2"), std::string::npos);
    // A null config is a valid request: it succeeds and sends an empty string to the tool.
    EXPECT_TRUE(SDKDiagnose::Instance().SetConfig(nullptr));
    EXPECT_EQ(Engine::JavaBridge::Find(DiagnoseManagerClass)->Calls().back().args.at(0),
              JavaValue(std::string()));

    // The config still holds two urls from the refresh above. With the switch off, refreshing must
    // leave none instead of the old list.
    config.SetZelServerUrls(false).RefreshZelServerUrls();
    EXPECT_FALSE(config.GetZelServerUrls());
    Zel::Names::SharedInstance().ResetForTests();
    config.SetZelServerUrls(true).RefreshZelServerUrls();
    EXPECT_FALSE(config.GetZelServerUrls()) << "no services: no urls";

    DiagnoseKeyValue address;
    address.SetValue(Object("1.1.1.1"));
    // An empty type is logged with its title and skipped, yet the call still returns the config,
    // so the chain goes on. Entries without a key or title are written with their data alone.
    config.AddInnerUrlDiagnose("UrlsPing", "Ping", {address}).AddInnerUrlDiagnose("", "Nothing", {});
    config.AddInnerUrlDiagnose(DiagnoseConfig::InnerDiagnoseTypeNetSpeed, "Speed", {});
    EXPECT_TRUE(console.Contains("Fail add inner url diagnose while type invalid. Nothing"));
    // The predicate sees the entry's type as its key. It matches the speed entry added through the
    // constant, leaving only the ping entry in the serialized list.
    config.RemoveInnerUrlDiagnose([](const DiagnoseKeyValue& e) { return e.GetKey() == "NetSpeed"; });
    EXPECT_EQ(Qvn::TMiniJSON::Serialize(config.Get("diagnose")),
              R"([{"title":"Ping","key":"UrlsPing","data":[{"data":"1.1.1.1"}]}])");
}

TEST_F(Services, ResultTimingAndUiRules) {
    DiagnoseResult result;
    result.SetEndTime(500);
    EXPECT_EQ(result.GetDuration(-7), -7) << "no start: duration stays unset";
    // A zero end counts as no end, so the fallback is returned although a start is now set. With
    // start 100 and end 450 the duration becomes 350.
    result.SetStartTime(100).SetEndTime(0);
    EXPECT_EQ(result.GetDuration(-7), -7);
    result.SetEndTime(450);
    EXPECT_EQ(result.GetDuration(-7), 350);
    // An empty key is ignored, and putting nothing under an existing key removes it, so "lost"
    // disappears. SetMessage below treats nothing the opposite way and keeps the old text.
    result.PutUiData("", "x")
        .PutUiData("speed", "5 MB/s")
        .PutUiData("lost", "1")
        .PutUiData("lost", std::nullopt);
    auto ui = result.GetUiData();
    ASSERT_TRUE(ui);
    EXPECT_EQ(Qvn::TMiniJSON::Serialize(Object(*ui)), R"({"speed":"5 MB/s"})");
    result.SetMessage(std::nullopt).SetMessage("m").SetMessage(std::nullopt);
    EXPECT_EQ(result.GetMessage("def"), "m") << "null keeps the old entry";
    EXPECT_EQ(result.GetSource("src"), "src");
    // Success was never set on this result, so the argument comes back as the default.
    EXPECT_TRUE(result.IsSucceed(true));
}

TEST_F(Services, ConsentTable) {
    // One consent case: what is stored beforehand, how the dialog replies, and what must be
    // answered and stored afterwards. The dialog and granted columns have no effect in rows where
    // dialogShown is false.
    struct Row {
        std::string country, stored;
        Reply dialog;
        std::string granted;
        std::optional<int> answer;  // nothing: the dialog is still open
        bool dialogShown;
        std::string storedAfter;
    };
    // Outside the EU with nothing stored, everything is granted and saved without a dialog. In the
    // EU the dialog opens only when nothing is stored, and a stored choice is decoded again. An
    // empty country answers 0 and leaves the stored text alone. The marker counts as a stored
    // choice, so a refusal is not asked about again.
    const Row rows[] = {
        {"de", "", Reply::Success, "ad_storage,analytics_storage", 3, true, "ad_storage,analytics_storage"},
        {"de", "", Reply::Never, "", std::nullopt, true, ""},
        {"US", "", Reply::Success, "", 15, false,
         "ad_storage,analytics_storage,ad_user_data,ad_personalization_signals"},
        {"US", "ad_storage,ad_user_data", Reply::Success, "", 5, false, "ad_storage,ad_user_data"},
        {"FR", "ad_storage,ad_user_data", Reply::Success, "", 5, false, "ad_storage,ad_user_data"},
        {"", "ad_storage", Reply::Success, "", 0, false, "ad_storage"},
        // Nothing granted: a marker that is no consent name, so nothing reads as given.
        {"SE", "", Reply::Failure, "", 0, true, ADPermissionsUtil::NothingGrantedMarker},
        {"SE", ADPermissionsUtil::NothingGrantedMarker, Reply::Success, "", 0, false,
         ADPermissionsUtil::NothingGrantedMarker},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.country + "/" + row.stored);
        ADPermissionsUtil::Instance().ResetForTests();
        Engine::Prefs::DeleteAll();
        // An empty column means the key is absent, not stored as empty text. Reading an absent key
        // gives an empty string, which is what the row with the unanswered dialog expects at the
        // end.
        if (!row.stored.empty()) Engine::Prefs::SetString(ADPermissionsUtil::_adPermissionKey, row.stored);
        Engine::Prefs::Save();
        ConsentScript script;
        script.dialog = row.dialog;
        script.granted = row.granted;
        InstallAdPermissions(script);
        std::vector<int> answers;
        std::mutex mutex;
        ADPermissionsUtil::RequestPermission(row.country, [&](ADPermissionType type) {
            std::lock_guard lock(mutex);
            answers.push_back(static_cast<int>(type));
        });
        // The dialog's reply may arrive on a Java thread, so the checks wait for those threads
        // first. The mutex is locked only afterwards, because the callback needs it to deliver its
        // answer.
        JavaThreads::WaitIdle();
        EXPECT_EQ(Engine::JavaBridge::Find(AdPermissionsClass)->CallCount("show"), row.dialogShown ? 1u : 0u);
        std::lock_guard lock(mutex);
        if (row.answer) {
            // Comparing with a one-element vector also proves that the callback ran exactly once.
            EXPECT_EQ(answers, std::vector<int>{*row.answer});
        } else {
            EXPECT_TRUE(answers.empty());
        }
        // Reloading first makes the check read what was saved rather than a value changed only in
        // memory.
        Engine::Prefs::Reload();
        EXPECT_EQ(Engine::Prefs::GetString(ADPermissionsUtil::_adPermissionKey), row.storedAfter);
    }
    EXPECT_TRUE(ADPermissionsUtil::IsEU("de"));
    EXPECT_FALSE(ADPermissionsUtil::IsEU("GB"));
    // Each consent name adds its own bit: ad_storage 1, analytics_storage 2, ad_user_data 4,
    // ad_personalization_signals 8. The unknown "x" and the empty piece add nothing, so the sum is
    // 8 + 1 = 9, whatever the order of the names.
    EXPECT_EQ(
        static_cast<int>(ADPermissionsUtil::GetPermissionTypes("x,ad_personalization_signals,,ad_storage")),
        9);
}

TEST_F(Services, RecorderCallbacks) {
    InstallAudioRecord(true);
    auto& recorder = AudioRecordManager::Instance();
    std::mutex mutex;
    std::vector<float> volumes;
    std::vector<std::tuple<ZelAudioRecordResultCode, std::string, float>> finished;
    int played = 0;
    recorder.StartRecording(
        "/tmp/v.aac", Zel::Utils::AudioFormat::AAC,
        [&](float v) {
            std::lock_guard lock(mutex);
            volumes.push_back(v);
        },
        [&](ZelAudioRecordResultCode code, const std::string& msg, float duration) {
            std::lock_guard lock(mutex);
            finished.emplace_back(code, msg, duration);
        });
    EXPECT_TRUE(console.Contains("AudioRecordManager.StartRecording: path = /tmp/v.aac, format = AAC"));
    auto record = LastProxy(AudioRecordClass, "startRecording");
    ASSERT_TRUE(record);
    // Five texts yield three volumes: "abc" and the empty text are dropped without a callback, and
    // "1e1" is read as an exponent, giving 10.
    for (const char* text : {"0.25", "abc", "1,5", "", "1e1"})
        CallOnJavaThread(record, "onVolumeChanged", {std::string(text)});
    // The arguments are success, code, message and duration; code 2 must arrive as
    // PermissionDenied.
    CallOnJavaThread(record, "onRecordingFinished", {false, int32_t{2}, std::string("denied"), 0.0f});
    EXPECT_TRUE(recorder.IsRecording());
    recorder.PlayRecording("/tmp/v.aac", [&] { ++played; });
    CallOnJavaThread(LastProxy(AudioRecordClass, "playRecording"), "onPlayFinish", {});
    recorder.StopRecording();
    recorder.StopPlaying();
    // Locked only after the last recorder call. The callbacks take this same non-recursive mutex,
    // so holding it while one is delivered would block.
    std::lock_guard lock(mutex);
    // "1,5" reads as 15 under the invariant rules (a group separator), never as 1.5.
    EXPECT_EQ(volumes, (std::vector<float>{0.25f, 15.0f, 10.0f}));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(std::get<0>(finished[0]), ZelAudioRecordResultCode::PermissionDenied);
    EXPECT_EQ(played, 1);
    auto cls = Engine::JavaBridge::Find(AudioRecordClass);
    EXPECT_EQ(cls->CallCount("stopRecording"), 1u);
    // The five are start, the IsRecording query, play, stop recording and stop playing.
    // IsRecording therefore asks the Java class too, instead of answering from native state.
    EXPECT_EQ(cls->CallCount("<init>"), 5u) << "an object of the class before each static call";
}

}  // namespace
