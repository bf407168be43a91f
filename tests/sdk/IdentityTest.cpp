// The device identifier, the advertising and Firebase ids, and the badge call.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "SdkTestSupport.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/NetworkInterfaces.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/GameFileUtilAndroid.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Native/FirebaseAndroidObject.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/push/SDKPush.hpp"
#include "support/PlatformScope.hpp"

namespace {

using DemoPhone::DeviceFakes::Answer;
using Engine::JavaBridge;
using Engine::JavaThreads;
using Engine::Prefs;
using Zel::Foundation;
using Zel::ZqOpenUDID;
using Zel::Chat::Utils::ZelThreadMgr;

struct Identity : testing::Test {
    void SetUp() override {
        JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Foundation::ResetIdsForTests();
        ZqOpenUDID::ResetForTests();
        Zel::GameFileUtilAndroid::SetCanWriteStorageForTests(false);
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::JavaFakes::InstallGoogleApiAvailability();
        device.androidId = "a1";
        device.externalStorage = (scope.Root() / "sdcard").string();
        std::filesystem::create_directories(device.externalStorage);
        DemoPhone::DeviceFakes::Install(device);
    }
    void TearDown() override {
        JavaThreads::WaitIdle();
        Pump();
        ZqOpenUDID::ResetForTests();
        Zel::GameFileUtilAndroid::SetCanWriteStorageForTests(false);
        JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Foundation::ResetIdsForTests();
    }
    // Java answers, then the SDK's main-thread queue.
    void Pump() {
        JavaThreads::WaitIdle();
        ZelThreadMgr::FixedUpdate();
    }
    std::function<void(bool)> Record() {
        return [this](bool known) { answers.push_back(known); };
    }
    ZelTest::SdkScope scope;
    DemoPhone::DeviceFakes::Device device;
    std::vector<bool> answers;
};

TEST_F(Identity, FreshInstallWithAnAdvertisingId) {
    DemoPhone::DeviceFakes::InstallAdvertisingId(Answer::Value, "x-1");
    ZqOpenUDID::Init(false, true, Record());
    Pump();
    EXPECT_EQ(answers, (std::vector<bool>{true}));
    EXPECT_EQ(ZqOpenUDID::Status(), Zel::UdidStatus::Finish);
    EXPECT_EQ(ZqOpenUDID::GetUDID(), "a1@x-1");
    EXPECT_EQ(Prefs::GetString("kvo_udid_new"), "a1@x-1");
    EXPECT_EQ(Prefs::GetString("player_android_id"), "a1");
    // A restart with another advertising id keeps the UDID.
    Prefs::Reload();
    Prefs::SetString("player_adid", "x-2");
    EXPECT_EQ(ZqOpenUDID::GetUDID(), "a1@x-1");
}

TEST_F(Identity, WithoutAnAdvertisingIdTheGuidForm) {
    DemoPhone::DeviceFakes::InstallAdvertisingId(Answer::Empty);
    ZqOpenUDID::Init(false, true, Record());
    Pump();
    EXPECT_EQ(answers, (std::vector<bool>{false}));
    const std::string udid = ZqOpenUDID::GetUDID();
    EXPECT_TRUE(std::regex_match(udid, std::regex("a1\\$[0-9a-f]{32}"))) << udid;
    EXPECT_EQ(udid.substr(3), Prefs::GetString("player_guid"));
    Prefs::Reload();
    DemoPhone::DeviceFakes::InstallAdvertisingId(Answer::Value, "late");
    Prefs::SetString("player_adid", "late");
    EXPECT_EQ(ZqOpenUDID::GetUDID(), udid) << "a stored UDID is never rebuilt";
    EXPECT_NE(ZqOpenUDID::NewGuid(), ZqOpenUDID::NewGuid());
}

// Without the bridge, or without the advertising-id class, the identity still answers at
// once, with the same failure lines.
TEST_F(Identity, MissingBridgeOrClassAnswersWithTheirFailureLines) {
    const std::string noBridge = "Java bridge is not available on platform \"ios\"";
    const std::string noClass = "java.lang.ClassNotFoundException: com.kvo.google.ads.AdvertisingId";
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    for (const bool bridge : {false, true}) {
        SCOPED_TRACE(bridge ? "no advertising-id class" : "no bridge");
        ZqOpenUDID::ResetForTests();
        Prefs::DeleteAll();
        answers.clear();
        std::optional<QvnTest::PlatformScope> ios;
        if (!bridge) ios.emplace("ios");
        Engine::LogCapture console;
        ZqOpenUDID::Init(false, true, Record());
        EXPECT_EQ(answers, (std::vector<bool>{false})) << "answered before any Java thread ran";
        std::vector<std::string> lines;
        for (const auto& entry : console.Entries())
            if (entry.message.find("xception") != std::string::npos) lines.push_back(entry.message);
        const std::vector<std::string> expected =
            bridge ? std::vector<std::string>{"Exception load advertising id.e=" + noClass}
                   : std::vector<std::string>{"Exception get android current activity." + noBridge,
                                              "Exception get android current activity." + noBridge,
                                              "Exception load advertising id.e=" + noBridge};
        ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

TEST_F(Identity, StoredAdvertisingIdAnswersAtOnce) {
    Prefs::SetString("player_adid", "x-9");
    ZqOpenUDID::Init(false, true, Record());
    EXPECT_EQ(answers, (std::vector<bool>{true})) << "before any pump";
    EXPECT_EQ(ZqOpenUDID::Status(), Zel::UdidStatus::Doing);
    EXPECT_EQ(JavaBridge::Journal().size() > 0, true);
    for (const auto& call : JavaBridge::Journal()) EXPECT_NE(call.method, "loadAdvertisingId");
}

TEST_F(Identity, StoredValuesAndRefusals) {
    Prefs::SetString("kvo_udid_new", "a1@x-3\r\n");
    EXPECT_EQ(ZqOpenUDID::GetUDID(), "a1@x-3");
    EXPECT_EQ(Prefs::GetString("kvo_udid_new"), "a1@x-3") << "saved without the line break";
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetString("kvo_udid_new"), "a1@x-3") << "and on disk";

    Prefs::DeleteKey("kvo_udid_new");
    ZqOpenUDID::SetUdidExceptionEnable(true);
    try {
        ZqOpenUDID::GetUDID();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "getUdid Exception: udid init not finish, please try again later");
    }
    ZqOpenUDID::SetUdidExceptionEnable(false);

    auto facts = Engine::SystemInfo::Get();
    facts.deviceUniqueIdentifier = "00000000-0000-0000-0000-000000000000";
    Engine::SystemInfo::Set(facts);
    EXPECT_EQ(ZqOpenUDID::GetDeviceUniqueIdentifier(), "");
    EXPECT_TRUE(Prefs::HasKey("device_id"));
    EXPECT_EQ(Prefs::GetString("device_id"), "");
}

TEST_F(Identity, MirrorFileWhenStorageMayBeWritten) {
    Zel::GameFileUtilAndroid::SetCanWriteStorageForTests(true);
    const std::string mirror = device.externalStorage + "/VORLUND-ZQ-STORAGE/" +
                               Engine::Application::Identifier() + "/VORLUND-ZQ-NEWUDIDs";
    EXPECT_EQ(ZqOpenUDID::GetUDidPath(), mirror);
    ZqOpenUDID::SaveUDID("a1@m");
    EXPECT_EQ(QvnTest::ReadFile(mirror), "a1@m\n");
    Prefs::DeleteKey("kvo_udid_new");
    EXPECT_EQ(ZqOpenUDID::ReadUDID(), "a1@m") << "read back from the mirror";
    EXPECT_EQ(Prefs::GetString("kvo_udid_new"), "a1@m");
}

TEST_F(Identity, TheTimeOutAnswersOnceAndALateAnswerIsKept) {
    ZelTest::ManualClock clock(Engine::DateTime(2024, 3, 1, 12, 0, 0, Engine::DateTimeKind::Utc));
    Engine::Loop loop;  // the time-out runs on the engine clock
    for (const bool engineAnswers : {false, true}) {
        SCOPED_TRACE(engineAnswers ? "the engine answers late" : "the Java library answers late");
        answers.clear();
        Prefs::DeleteKey("player_adid");
        DemoPhone::DeviceFakes::InstallAdvertisingId(Answer::Never);
        Engine::SystemInfo::AdvertisingCallback engineCallback;
        if (engineAnswers) {
            Engine::SystemInfo::SetAdvertisingHandler([&](Engine::SystemInfo::AdvertisingCallback cb) {
                engineCallback = std::move(cb);
                return true;
            });
        }
        ZqOpenUDID::Init(false, true, Record());
        clock.AdvanceMs(2999);
        loop.Step(2.999);
        Pump();
        EXPECT_TRUE(answers.empty()) << "not before 3000 ms";
        clock.AdvanceMs(2);
        loop.Step(0.002);
        for (int i = 0; i < 200 && ZelThreadMgr::QueuedCount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        EXPECT_EQ(answers, (std::vector<bool>{false}));

        if (engineAnswers) {
            ASSERT_TRUE(engineCallback);
            engineCallback("engine-id", true, "");
        } else {
            const auto calls = JavaBridge::Find("com.kvo.google.ads.AdvertisingId")->Calls();
            ASSERT_EQ(calls.size(), 1u);
            auto listener = std::get<std::shared_ptr<Engine::JavaProxy>>(calls[0].args.at(1));
            listener->Invoke("onAdvertisingIdLoad", {std::string("java-id")});
        }
        Pump();
        EXPECT_EQ(answers, (std::vector<bool>{false})) << "no second answer";
        EXPECT_EQ(Prefs::GetString("player_adid"), engineAnswers ? "engine-id" : "java-id");
        Engine::SystemInfo::SetAdvertisingHandler(nullptr);
    }
}

TEST_F(Identity, FirebaseRequests) {
    DemoPhone::DeviceFakes::InstallFirebasePush(Answer::Never);
    Zel::FirebaseAndroidObject::Instance().Reload();
    int first = 0, second = 0;
    EXPECT_TRUE(Foundation::RequestFireBaseInstanceIDAsync([&](std::string) { ++first; }));
    EXPECT_FALSE(Foundation::RequestFireBaseInstanceIDAsync([&](std::string) { ++second; }));
    JavaThreads::WaitIdle();
    EXPECT_EQ(first + second, 0);

    Foundation::ResetIdsForTests();
    DemoPhone::DeviceFakes::InstallFirebasePush(Answer::Value, "fid-1");
    Zel::FirebaseAndroidObject::Instance().Reload();
    std::string got;
    bool onJava = false;
    ASSERT_TRUE(Foundation::RequestFireBaseInstanceIDAsync([&](std::string id) {
        got = id;
        onJava = JavaThreads::IsJavaThread();
    }));
    JavaThreads::WaitIdle();
    EXPECT_EQ(got, "fid-1");
    EXPECT_TRUE(onJava);
    EXPECT_EQ(Foundation::FireBaseInstanceID(), "fid-1");

    // Without the Java object: answered at once with 2007.
    JavaBridge::Unregister("com.kvo.push.firebase.FirebasePush");
    Zel::FirebaseAndroidObject::Instance().Reload();
    std::tuple<bool, int, std::string> answer;
    EXPECT_FALSE(Zel::FirebaseAndroidObject::Instance().RequestInstanceId(
        [&](bool ok, int code, const std::string& msg, std::string) {
            answer = {ok, code, msg};
        }));
    EXPECT_EQ(answer, (std::tuple<bool, int, std::string>{false, 2007, "Android instance null."}));
    Foundation::ResetIdsForTests();
    got = "unset";
    EXPECT_TRUE(Foundation::RequestFireBaseInstanceIDAsync([&](std::string id) { got = id; }));
    EXPECT_EQ(got, "");
    EXPECT_EQ(Foundation::FireBaseInstanceID(), "");
}

TEST_F(Identity, BadgeClearing) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    DemoPhone::DeviceFakes::InstallBadgeUtil();
    Engine::LogCapture console;
    Zel::SDKPush::ClearBadgeNumber();
    EXPECT_EQ(JavaBridge::Find("com.kvo.utils.BadgeUtil")->CallCount("resetBadgeCount"), 1u);
    EXPECT_TRUE(console.Contains("SDKPush ClearBadgeNumber"));
    JavaBridge::Unregister("com.kvo.utils.BadgeUtil");
    Zel::SDKPush::ClearBadgeNumber();
    EXPECT_TRUE(console.Contains("SDKPush ClearBadgeNumber Exception:java.lang.ClassNotFoundException"));
}

// The desktop hardware address: the machine's own interfaces, read as the system lists them.
TEST_F(Identity, WindowsMacAddressIsTheFirstPhysicalAddressInHexAndSaysSo) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    const std::string address = ZqOpenUDID::GetWindowsMacAddress();
    std::string first;
    for (const auto& entry : Engine::ListNetworkInterfaces()) {
        if (entry.physicalAddress.empty()) continue;
        first =
            Engine::Hex::Encode(std::span<const uint8_t>(entry.physicalAddress), Engine::Hex::Case::Upper);
        break;
    }
    EXPECT_EQ(address, first) << "no en0 here: the first non-empty address";
    EXPECT_TRUE(std::regex_match(address, std::regex("([0-9A-F]{2})*"))) << address;
    EXPECT_TRUE(console.Contains("ZqOpenUDID GetWindowsMacAddress physicalAddress=" + address));
}

}  // namespace
