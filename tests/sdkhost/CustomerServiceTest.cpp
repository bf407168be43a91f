// Customer service over the native library's bridge: what the library is configured with,
// unread-reply reports reaching the count and the event, and the pages it opens.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "core/Runtime/Debug/LogDispatcher.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Aics/AicsParamConfig.hpp"
#include "sdk/core/Aics/SDKAicsManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdkhost/CustomerService/CustomerServices.hpp"
#include "sdkhost/TestProvider.hpp"

namespace {

using Engine::JavaBridge;
using Engine::JavaJournalEntry;
using namespace DemoPhone::ChannelFakes;
using Qvn::CustomerServices;
using Zel::SDK::AICS::AicsParamConfig;
using Zel::SDK::AICS::SDKAicsManager;

// Drives CustomerServices against a scripted Java library and checks both directions of the
// bridge. Facts go from the provider through the service into the held AicsParamConfig and out as
// library calls, which the tests read back from the bridge's journal. Reports come in through the
// listener proxy on a Java thread and take effect once Pump has run the queued work. The service,
// the SDK manager and the config are process-wide, so they are reset around each test, and each
// test installs the library script it needs before it uses the service.
struct CustomerServiceTest : ::testing::Test {
    QvnStatsTest::TestProvider provider;

    void SetUp() override {
        JavaBridge::Clear();
        Reset();
        DemoPhone::JavaFakes::InstallPlayer();
    }
    // Pending Java work is finished and delivered before the reset, so a late callback still meets
    // the objects it was meant for and does not spill into the next test.
    void TearDown() override {
        Engine::JavaThreads::WaitIdle();
        Pump();
        Reset();
        JavaBridge::Clear();
    }
    // State lives in three places: the service, the SDK manager and the config record. Leaving one
    // out would let a test see the facts of the one before it.
    static void Reset() {
        CustomerServices::ResetForTests();
        SDKAicsManager::Instance().ResetForTests();
        Zel::SDK::AICS::AicsConstant::AicsParamConfig.reset();
    }
    // The Java threads must go idle first, so that all they have posted is in the queue when
    // FixedUpdate runs it. In the other order a report could stay queued past the checks.
    static void Pump() {
        Engine::JavaThreads::WaitIdle();
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    }
    // The library calls of one method, as the journal wrote them.
    static std::vector<std::vector<std::string>> CallsOf(const std::string& method) {
        std::vector<std::vector<std::string>> out;
        for (const auto& entry : JavaBridge::Journal())
            if (entry.className == AicsClass && entry.method == method) out.push_back(entry.args);
        return out;
    }
    // The library's unread-reply listener reports a count from its own thread.
    static void ReportUnread(int32_t count) {
        auto listener = LastProxy(AicsClass, "setUnreadMessageListener");
        ASSERT_NE(listener, nullptr);
        CallOnJavaThread(listener, "onResult", {count});
        Pump();
    }
};

TEST_F(CustomerServiceTest, InitConfiguresTheLibraryWithTheDeviceAndGameFacts) {
    InstallAics();
    provider.udid = "udid-42";
    auto& service = CustomerServices::Instance();
    EXPECT_EQ(&service, &CustomerServices::Instance()) << "one instance";
    service.Init(provider);

    // Held across the update below, where comparing it with Current() shows that the record is
    // refilled in place and not replaced.
    const auto config = AicsParamConfig::Current();
    EXPECT_EQ(config->Udid, "udid-42");
    EXPECT_EQ(config->GameVersion, "1.2.3");
    EXPECT_EQ(config->GameLanguage, Qvn::Localization::LocalizationMgr::CurrentLanguage());
    EXPECT_EQ(config->LogFilePath, Qvn::LogDispatcher::LogFilePath());
    auto inits = CallsOf("initWithGameId");
    ASSERT_EQ(inits.size(), 1u);
    // Guards the indexing below: the udid is argument 2 and the version argument 6.
    ASSERT_EQ(inits[0].size(), 10u);
    EXPECT_EQ(inits[0][2], "\"udid-42\"");
    EXPECT_EQ(inits[0][6], "\"1.2.3\"");
    EXPECT_EQ(CallsOf("setUnreadMessageListener").size(), 1u);

    // Later in the boot the facts are handed over again, into the same held record.
    provider.udid = "udid-43";
    service.UpdateConfig(provider);
    EXPECT_EQ(AicsParamConfig::Current(), config);
    inits = CallsOf("initWithGameId");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[1][2], "\"udid-43\"");
    EXPECT_EQ(CallsOf("setUnreadMessageListener").size(), 1u) << "UpdateConfig adds no listener";
}

TEST_F(CustomerServiceTest, UnreadReportsSetTheCountAndRaiseTheEvent) {
    InstallAics();
    auto& service = CustomerServices::Instance();
    std::vector<std::pair<int32_t, int32_t>> seen;  // (argument, count read in the handler)
    // The handler reads the count as well as its argument, so the pair {4, 4} proves that the
    // count is set before the event is raised. It is added before Init so that no report can come
    // ahead of it.
    service.MessageReceived().Add([&](int32_t count) { seen.emplace_back(count, service.UnreadMsgCount()); });
    // Handlers come and go from other threads while reports arrive.
    std::thread churn([&] {
        for (int i = 0; i < 200; ++i)
            service.MessageReceived().Remove(service.MessageReceived().Add([](int32_t) {}));
    });
    service.Init(provider);
    ReportUnread(4);
    ReportUnread(0);
    // The thread uses the service by reference, so it must end before the service is reset below.
    churn.join();
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{4, 4}, {0, 0}}));
    EXPECT_EQ(service.UnreadMsgCount(), 0);

    // A report after the service is gone reaches nothing.
    auto listener = LastProxy(AicsClass, "setUnreadMessageListener");
    CustomerServices::ResetForTests();
    CallOnJavaThread(listener, "onResult", {int32_t{9}});
    Pump();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(CustomerServices::Instance().UnreadMsgCount(), 0);
}

TEST_F(CustomerServiceTest, PagesAndTheShownFlag) {
    for (bool showing : {false, true}) {
        AicsScript script;
        script.showing = showing;
        InstallAics(script);
        // The manager is reset after each install, so the second round starts with one that has
        // met only the new script.
        SDKAicsManager::Instance().ResetForTests();
        EXPECT_EQ(CustomerServices::Instance().Shown(), showing);
    }
    // From here the journal holds this part's calls alone, which lets the checks below count them
    // exactly.
    JavaBridge::ClearJournal();
    auto& service = CustomerServices::Instance();
    service.ShowFaqs(99.0f);
    service.ShowFaqs(0);
    const auto faqs = CallsOf("openAiCustomService");
    ASSERT_EQ(faqs.size(), 2u);
    EXPECT_EQ(faqs[0], faqs[1]) << "the payment total does not change the page";
    // The last argument is an empty string, which the journal writes as two quotes.
    EXPECT_EQ(faqs[0].back(), "\"\"");

    service.OpenQuestionnaire("q-7", "send-9");
    const auto questionnaires = CallsOf("openQuestionnaire");
    ASSERT_EQ(questionnaires.size(), 1u);
    ASSERT_GE(questionnaires[0].size(), 3u);
    EXPECT_EQ(questionnaires[0][1], "\"q-7\"");
    EXPECT_EQ(questionnaires[0][2], "\"send-9\"");

    service.SetUserInfo(provider);
    EXPECT_TRUE(CallsOf("initWithGameId").empty()) << "SetUserInfo does nothing";
}

TEST_F(CustomerServiceTest, WithoutTheLibraryEveryCallIsQuiet) {
    AicsScript absent;
    absent.present = false;
    InstallAics(absent);
    auto& service = CustomerServices::Instance();
    service.Init(provider);
    service.ShowFaqs(1.0f);
    service.OpenQuestionnaire("q", "s");
    EXPECT_FALSE(service.Shown());
    EXPECT_EQ(service.UnreadMsgCount(), 0);
    // The provider's own udid arrives because the test sets none. Filling the record therefore
    // does not depend on the library being there.
    EXPECT_EQ(AicsParamConfig::Current()->Udid, "udid-0001") << "the record is still filled";
    EXPECT_TRUE(CallsOf("openAiCustomService").empty());
}

}  // namespace
