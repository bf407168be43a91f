// The entrance answer: the local override file, the attempts and their timing in frame time,
// failed answers, the SDK config switches and their defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/Runtime/Net/NetUtils.hpp"
#include "engine/Application.hpp"
#include "engine/Loop.hpp"
#include "engine/Time.hpp"
#include "infrastructure/boot/RecordingTrace.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "support/TestSupport.hpp"

namespace {

using Qvn::Entrance;
using Result = Entrance::Result;

struct EntranceTest : ::testing::Test {
    QvnTest::TempDir dir{"entrance"};
    Engine::ApplicationSettings saved = Engine::Application::Current();
    std::unique_ptr<Engine::Loop> loop;
    QvnBootTest::TraceScope trace;
    std::vector<std::string> events;
    std::vector<Engine::EventHandle> handles;
    int asked = 0;

    // The data path is moved to the temporary folder before Entrance is reset and used. The loop
    // is made new for each test, as the expected times count from 0.
    void SetUp() override {
        auto settings = saved;
        settings.persistentDataPath = dir.Path().string();
        ASSERT_FALSE(Engine::Application::Apply(settings));
        Entrance::ResetForTests();
        loop = std::make_unique<Engine::Loop>();
        // The position in handles matters: TearDown removes 0, 1 and 2 from the events in this
        // same order.
        handles.push_back(
            Entrance::OnEntrance().Add([this](const Result&) { events.push_back("entrance"); }));
        handles.push_back(Entrance::RequestEntranceFailedAfterRetries().Add(
            [this] { events.push_back(At("retries failed")); }));
        handles.push_back(Entrance::RequestEntranceFinished().Add(
            [this](bool ok) { events.push_back(At(ok ? "finished true" : "finished false")); }));
    }
    void TearDown() override {
        Entrance::OnEntrance().Remove(handles[0]);
        Entrance::RequestEntranceFailedAfterRetries().Remove(handles[1]);
        Entrance::RequestEntranceFinished().Remove(handles[2]);
        Entrance::ResetForTests();
        loop.reset();
        Engine::Application::Apply(saved);
    }
    // Frame times are sums of 0.1 and can fall just short of a whole second. Half a frame is added
    // before the cut to an integer, so 5.9999 reads as 6 while 6.4 still reads as 6.
    std::string At(const std::string& what) const {
        return what + " @" + std::to_string(static_cast<int>(Engine::Time::ScaledTime() + 0.05));
    }
    // Answers every attempt at once with the given answer.
    void AnswerWith(bool status, std::string message, std::optional<Result> data) {
        // Delivered as the SDK delivers: an exception of the callback is answered as a failure.
        Entrance::SetSourceForTests([=, this](Entrance::AnswerCallback callback) {
            ++asked;
            try {
                // If this call throws, the same callback is called a second time with the
                // exception's text. That is how an unreadable config turns into an error message.
                callback(status, message, data);
            } catch (const std::exception& e) {
                callback(false, std::string("get entrance cause exception, e=") + e.what(), std::nullopt);
            }
        });
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next read. Opening it also empties the file, so a shorter text leaves nothing of a
    // longer one behind.
    void WriteLocal(const std::string& text) { std::ofstream(Entrance::LocalEntranceFile()) << text; }
    // Runs the request to its end in 0.1-second frames.
    Engine::Task<void> Run() {
        auto task = Entrance::EntranceReq();
        for (int i = 0; i < 400 && !task.IsCompleted(); ++i) loop->Step(0.1);
        return task;
    }
};

// The config travels as a string that holds JSON of its own, so an answer can be well formed while
// its config is not.
Result Answer(std::optional<std::string> sdkConfig) {
    Result r;
    r.GateAddr = "10.0.0.7:9000";
    r.ClientIp = "203.0.113.9";
    r.IsoCode = "DE";
    r.SdkConfig = std::move(sdkConfig);
    return r;
}

TEST_F(EntranceTest, LocalFileIsUsedWithoutARequest) {
    EXPECT_FALSE(Entrance::GetLocalEntranceInfo()) << "no file";
    WriteLocal(
        R"({"gate_addr":"127.0.0.1:7001","client_ip":"127.0.0.2","sdk_config":"{\"early_patch\":true}"})");
    // A source that would succeed is set on purpose: asked staying at 0 then shows that the file
    // alone supplied the answer.
    AnswerWith(true, "", Answer(""));
    EXPECT_TRUE(Entrance::GetLocalEntranceInfo());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Entrance::IsLocal());
    EXPECT_TRUE(Entrance::EntranceFetched());
    EXPECT_EQ(Entrance::GatewayAddress(), "127.0.0.1:7001");
    EXPECT_TRUE(Entrance::EarlyPatch());
    EXPECT_EQ(events, (std::vector<std::string>{"entrance", "finished true @0"}));

    struct Case {
        const char* text;
        const char* error;
    };
    // An empty file has its own message, while an array, an empty object and broken syntax share
    // the parse error. An error code without a text leaves the message ending after "error: ".
    const Case bad[] = {
        {"", "Get local entrance info failed, the file is empty."},
        {"[1,2]", "Get local entrance info failed, parse json error."},
        {"{}", "Get local entrance info failed, parse json error."},
        {"{not json", "Get local entrance info failed, parse json error."},
        {R"({"error_code":5})", "Get local entrance info failed, error: "},
        {R"({"error_code":5,"error_msg":"closed"})", "Get local entrance info failed, error: closed"},
    };
    for (const auto& c : bad) {
        WriteLocal(c.text);
        try {
            Entrance::GetLocalEntranceInfo();
            // Reached only if the call returns, since each of these files must make it throw.
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
}

TEST_F(EntranceTest, AnSdkThatNeverAnswersIsTriedFourTimesThenGivesUp) {
    std::vector<int> attempts;
    // The callback is dropped, so every attempt has to run into its time limit.
    Entrance::SetSourceForTests([&](Entrance::AnswerCallback) {
        attempts.push_back(static_cast<int>(Engine::Time::ScaledTime() + 0.05));
    });
    auto task = Run();
    // Checked before Result(), which rethrows the stored exception. An exception of another type
    // would escape the catch and fail the test.
    ASSERT_TRUE(task.IsFaulted());
    try {
        task.Result();
    } catch (const Qvn::EntranceTimeOutException& e) {
        EXPECT_STREQ(e.what(), "Network Timeout");
    }
    // Three attempts start six seconds apart and the third is given up at 18, which raises the
    // first event. A fourth follows two seconds later, at 20, and is given up at 26, and the
    // request ends at 28.
    EXPECT_EQ(attempts, (std::vector<int>{0, 6, 12, 20}));
    EXPECT_EQ(events,
              (std::vector<std::string>{"retries failed @18", "retries failed @26", "finished false @28"}));
    // One record for each attempt.
    ASSERT_EQ(trace->records.size(), 4u);
    EXPECT_EQ(trace->records[0].eventName, "EntranceReq");
    // rfind with position 0 asks whether the text starts with the phrase, so what follows it may
    // vary.
    EXPECT_EQ(trace->records[0].parameter.rfind("SDKEntranceReq failed.The operation was canceled.", 0), 0u)
        << trace->records[0].parameter;
}

TEST_F(EntranceTest, AnswersEndTheRequestWhetherTheySucceedOrFail) {
    // An error answer without a message.
    AnswerWith(false, "", std::nullopt);
    ASSERT_TRUE(Run().IsCompletedSuccessfully());
    // A failed answer is still an answer: it is not tried again, and the finished event carries
    // true. Only silence leads to further attempts.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Entrance::ErrorMsg(), "Get PackagedEntrance failed.");
    EXPECT_EQ(events, (std::vector<std::string>{"finished true @0"}));
    EXPECT_EQ(trace->Names(), (std::vector<std::string>{"SDKEntranceReq"}));
    EXPECT_EQ(trace->records[0].parameter, "ErrorMsg is null");

    // A success without data, with a message.
    trace->records.clear();
    AnswerWith(true, "odd", std::nullopt);
    ASSERT_TRUE(Run().IsCompletedSuccessfully());
    EXPECT_EQ(Entrance::ErrorMsg(), "odd");
    EXPECT_EQ(trace->records.at(0).parameter, "status && data == null");
    EXPECT_EQ(Entrance::EntranceResult(), nullptr);

    // A good answer clears the error.
    events.clear();
    AnswerWith(true, "ok", Answer(R"({"cdn_delay_threshold":500})"));
    ASSERT_TRUE(Run().IsCompletedSuccessfully());
    EXPECT_FALSE(Entrance::ErrorMsg());
    EXPECT_FLOAT_EQ(Entrance::CDNDelayThreshold(), 500.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"entrance", "finished true @0"}));
    EXPECT_FALSE(Entrance::IsLocal());

    // A config the reader refuses: the answer is kept, the attempt fails with the reason.
    AnswerWith(true, "ok", Answer("{broken"));
    ASSERT_TRUE(Run().IsCompletedSuccessfully());
    ASSERT_NE(Entrance::EntranceResult(), nullptr);
    EXPECT_EQ(Entrance::EntranceResult()->SdkConfig, "{broken");
    ASSERT_TRUE(Entrance::ErrorMsg());
    EXPECT_EQ(Entrance::ErrorMsg()->rfind("get entrance cause exception, e=", 0), 0u)
        << *Entrance::ErrorMsg();
    // After such an answer the result and the config come from different answers: the result is
    // the newest one, the config the last that could be read.
    EXPECT_FLOAT_EQ(Entrance::CDNDelayThreshold(), 500.0f) << "the earlier config stays";
    EXPECT_EQ(trace->records.back().eventName, "OnEntranceAck");
}

TEST_F(EntranceTest, ConfigSwitchesAndTheirDefaults) {
    // Before any answer: the device's values and every default.
    EXPECT_EQ(Entrance::ClientIP(), Qvn::NetUtils::GetIPAddress());
    EXPECT_FALSE(Entrance::GatewayAddress());
    EXPECT_EQ(Entrance::BackupGatewayAddress(), "");
    EXPECT_TRUE(Entrance::EnableAccountSwitch());
    EXPECT_TRUE(Entrance::EnableDomesticCertification());
    EXPECT_FALSE(Entrance::EnableDomesticAnonymousLogin());
    EXPECT_FALSE(Entrance::PreDownloadingConfig());
    EXPECT_FALSE(Entrance::GPMEnabledServers());

    // The answer is handed in directly, without a request, so no source or frames are needed.
    Entrance::OnEntranceAck(Answer(R"({"back_up_gate_addr":"b:1","enable_account_switch":false,
        "enable_download_statistics":true,"cache_watcher_collect_sync":true,
        "bundle_source":{"ondemand":"3"},"gpm_enabled_servers":[1,7]})"));
    EXPECT_EQ(Entrance::ClientIP(), "203.0.113.9");
    EXPECT_EQ(Entrance::LocaleCountryCode(), "DE");
    EXPECT_EQ(Entrance::BackupGatewayAddress(), "b:1");
    EXPECT_FALSE(Entrance::EnableAccountSwitch());
    EXPECT_TRUE(Entrance::EnableDownloadStatistics());
    EXPECT_TRUE(Entrance::InitCacheDataSync());
    EXPECT_EQ(Entrance::PreDownloadingConfig(), (std::map<std::string, std::string>{{"ondemand", "3"}}));
    EXPECT_EQ(Entrance::GPMEnabledServers(), (std::vector<int32_t>{1, 7}));
    EXPECT_FLOAT_EQ(Entrance::CDNDelayThreshold(), 0.0f) << "missing key";

    // An empty config keeps the earlier one; a non-object is ignored the same way.
    Entrance::OnEntranceAck(Answer(""));
    Entrance::OnEntranceAck(Answer("[1]"));
    EXPECT_EQ(Entrance::BackupGatewayAddress(), "b:1");

    // A value of the wrong shape for its getter throws the reader's error.
    Entrance::OnEntranceAck(Answer(R"({"enable_account_switch":"yes"})"));
    EXPECT_ANY_THROW(Entrance::EnableAccountSwitch());
}

}  // namespace
