// The log-service uploader against a loopback web-tracking peer (tests/peers/sls_peer.py):
// settings that leave it idle, three requests in flight with the rest queued, the query items
// the service receives, the retry tiers and the next start, names that would leave the cache
// folder; and the query-text helper the record kinds are written with.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "sdkhost/Analytics/SLSAnalytics.hpp"
#include "sdkhost/Analytics/SLSConfig.hpp"
#include "sdkhost/Analytics/SLSMessageHelper.hpp"
#include "sdkhost/LoopPump.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using Qvn::SLSAnalytics;

// Runs the peer as a child process and questions it over HTTP. Start() must have returned true
// before Control(), State() or Records() is used: until then the port is 0 and the URL they build
// is of no use.
class SLSPeer {
public:
    bool Start(const fs::path& dir, std::string* why) {
        // The comma expression stores the reason and then yields false. SetUp() turns that false
        // into a skip, so a machine without Python skips these tests instead of failing them.
        if (QvnTest::PythonPath().empty()) return *why = "python3 with the Debian packages is missing", false;
        // Port 0 asks the system for a free port, which keeps parallel runs from colliding; the
        // number really bound is read back from peer.out below.
        if (!m_proc.Start({QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/peers/sls_peer.py").string(),
                           "--port", "0"},
                          dir / "peer.out", dir / "peer.err"))
            return *why = "cannot start the log-service peer", false;
        m_port = QvnTest::WaitForReadyPort(dir / "peer.out", std::chrono::seconds(10));
        if (m_port == 0)
            return *why = "log-service peer did not listen: " + QvnTest::ReadFile(dir / "peer.err"), false;
        return true;
    }
    int Port() const { return m_port; }
    // A blocking control call from the test's own thread.
    nlohmann::json Control(const std::string& method, const std::string& path,
                           const nlohmann::json& body = {}) {
        auto request =
            Engine::Http::Request::Create(method, "http://127.0.0.1:" + std::to_string(m_port) + path);
        // The default body {} is a JSON null and sends no payload, while {{"hold", true}} becomes
        // the object {"hold":true} and travels as its dumped text.
        if (!body.is_null()) {
            const std::string text = body.dump();
            request->SetRawBody(std::vector<uint8_t>(text.begin(), text.end()));
        }
        request->Send();
        request->WaitForCompletion(10000);
        // With exceptions turned off, an answer that is not JSON comes back as a discarded value.
        // Nothing throws here, but looking up a key in that value throws in the calling test.
        return nlohmann::json::parse(request->Text(), nullptr, false);
    }
    nlohmann::json State() { return Control("GET", "/_records"); }
    // State() returns a temporary, so the list is returned by value and stays valid after it.
    nlohmann::json Records() { return State()["records"]; }

private:
    QvnTest::ChildProcess m_proc;
    int m_port = 0;
};

// Gives each test its own data folder, loop and peer. The uploader, its configuration, the prefs
// and the application settings are process-wide, so whatever SetUp() changes there TearDown() has
// to put back. Members are destroyed in reverse order: the peer goes before the folder that holds
// its output files.
struct SLSAnalyticsTest : ::testing::Test {
    QvnTest::TempDir dir{"sls"};
    Engine::ApplicationSettings savedApp = Engine::Application::Current();
    std::unique_ptr<Engine::Loop> loop;
    SLSPeer peer;

    void SetUp() override {
        fs::create_directories(dir / "data");
        auto settings = savedApp;
        settings.persistentDataPath = (dir / "data").string();
        ASSERT_FALSE(Engine::Application::Apply(settings));
        // Prefs are read again only after the data path has moved, so a test starts without a
        // stored SLSRecordId. The tests depend on this: they expect the first record to get id 1.
        Engine::Prefs::Reload();
        loop = std::make_unique<Engine::Loop>();
        Qvn::Msg_Framework_bi_kinesis_pb_client::Initlize();
        SLSAnalytics::ResetForTests();
        std::string why;
        // GoogleTest still calls TearDown() after a skip in SetUp(), so the global changes made
        // above are undone in that case too.
        if (!peer.Start(dir.Path(), &why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        // The uploader is reset first, while the loop and the data path it worked with still
        // exist. The prefs come last because they must be read from the restored path.
        SLSAnalytics::ResetForTests();
        Qvn::Settings::SerializedUtils::SetSerializedLoader(nullptr);
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::SLSConfig::Reload();
        loop.reset();
        Engine::Application::Apply(savedApp);
        Engine::Prefs::Reload();
    }
    // The settings as a project asset; nothing installs no asset at all.
    static void InstallConfig(const std::optional<nlohmann::json>& fields) {
        Qvn::SLSConfig::RegisterAssetType();
        std::shared_ptr<Qvn::Settings::ScriptableObject> decoded;
        if (fields)
            decoded = Qvn::Settings::SettingsAssetTypes::Decode(
                std::make_shared<Engine::DataAsset>("SLSConfig", "SLSConfig", fields->dump()));
        // The lambda holds its own reference to the decoded asset, which therefore outlives this
        // function. Without fields, decoded stays null and the loader returns null for every path.
        Qvn::Settings::SerializedUtils::SetSerializedLoader(
            [decoded](const std::string& path) -> std::shared_ptr<Qvn::Settings::ScriptableObject> {
                return path.find("SLSConfig") == std::string::npos ? nullptr : decoded;
            });
        // Cached lookups are dropped before the reload; otherwise the reload could still be served
        // with the asset of an earlier case.
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::SLSConfig::Reload();
    }
    void Start(bool debug = false) {
        // The service sees project and address joined as one host name: with port 5000 the peer
        // reads qvn-test.localhost:5000. The asset must be installed before Init().
        InstallConfig(nlohmann::json{{"enabled", true},
                                     {"projectName", "qvn-test"},
                                     {"serviceAddr", "localhost:" + std::to_string(peer.Port())}});
        SLSAnalytics::Init(debug);
    }
    static fs::path CacheDir() { return Qvn::SLSConfig::CachedDataDir(); }
    // Frames until `done` holds or ten seconds pass.
    bool PumpUntil(const std::function<bool()>& done) { return QvnStatsTest::PumpUntil(*loop, done); }
    // Waits for running requests only. A record still queued in memory does not count, so tests
    // with a queue need Idle(), Tick() and Idle() again.
    bool Idle() {
        return PumpUntil([] { return SLSAnalytics::Cache().CurRunningRequestNum() == 0; });
    }
    // One second of the registry's once-a-second updates.
    static void Tick() { Qvn::FrameUpdateRegistry::Update(1.0f); }

    static std::shared_ptr<Qvn::ClientApplicationLog> LogRecord(const std::string& eventName) {
        auto record = std::make_shared<Qvn::ClientApplicationLog>();
        record->UserId = "9001";
        record->EventName = eventName;
        record->AppVersion = "1.2.3";
        // Blank, #, + and % have a meaning of their own in a URL, and the name is not ASCII. A
        // missing or doubled escape therefore shows up when the received items are compared.
        record->JsonAttrs.InsertOrAssign("城市", "新 #1+50%");
        record->JsonAttrs.InsertOrAssign("quote", "say \"hi\"");
        return record;
    }
    // The items of a query text as the service should read them: "&name=value" each.
    static nlohmann::json Items(const std::string& text) {
        // For "&Sid=7&Name=a" the result is [["Sid","7"],["Name","a"]]. An item needs its '=', and
        // a value must not contain '&', since the text form is unescaped and the value would be
        // cut there.
        nlohmann::json items = nlohmann::json::array();
        size_t at = 0;
        while ((at = text.find('&', at)) != std::string::npos) {
            const size_t next = text.find('&', at + 1);
            const std::string item =
                text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            // The split is at the first '=', so a value may contain further ones.
            const size_t eq = item.find('=');
            // Because items is an array, the braced pair is appended as a two-element array, the
            // same shape as the peer's fields.
            items.push_back({item.substr(0, eq), item.substr(eq + 1)});
            // After the last item the position moves to the end of the text, where the next search
            // finds nothing and the loop stops.
            at = next == std::string::npos ? text.size() : next;
        }
        return items;
    }
};

TEST_F(SLSAnalyticsTest, MissingOrDisabledSettingsLeaveItIdleWithoutUsingARecordId) {
    const struct {
        const char* name;
        std::optional<nlohmann::json> fields;
        bool notFound;
    } cases[] = {
        {"no asset", std::nullopt, true},
        {"disabled", nlohmann::json{{"enabled", false}, {"projectName", "p"}, {"serviceAddr", "localhost:1"}},
         false},
        // A host that would send the records elsewhere is refused with the asset.
        {"bad host", nlohmann::json{{"enabled", true}, {"projectName", "p"}, {"serviceAddr", "evil.test/x?"}},
         true},
        {"bad project",
         nlohmann::json{{"enabled", true}, {"projectName", "a@b"}, {"serviceAddr", "localhost"}}, true},
    };
    for (const auto& c : cases) {
        // The uploader's state is static, so each case has to drop what the previous Init() left
        // behind.
        SLSAnalytics::ResetForTests();
        InstallConfig(c.fields);
        Engine::LogCapture log;
        SLSAnalytics::Init(false);
        EXPECT_EQ(log.Contains("SLSConfig not found!"), c.notFound) << c.name;
        // Store, source and record are all well-formed here, so only the idle state can be the
        // reason that no id is used, no request starts and no folder appears.
        SLSAnalytics::TraceEvent("client_application_log", "bi", LogRecord("x"));
        EXPECT_FALSE(Engine::Prefs::HasKey("SLSRecordId")) << c.name;
        EXPECT_EQ(SLSAnalytics::Cache().CurRunningRequestNum(), 0) << c.name;
        EXPECT_FALSE(fs::exists(CacheDir())) << c.name;
    }
    EXPECT_TRUE(peer.Records().empty());
}

TEST_F(SLSAnalyticsTest, ThreeRequestsGoAtOnceAndTheFourthWaitsInMemory) {
    Start();
    // The hold must be on before the first record; otherwise early requests could finish and free
    // a slot for the fourth.
    peer.Control("POST", "/_knob", {{"hold", true}});
    std::vector<std::shared_ptr<Qvn::ClientApplicationLog>> sent;
    for (int i = 1; i <= 4; ++i) {
        sent.push_back(LogRecord("boot step " + std::to_string(i)));
        SLSAnalytics::TraceEvent("client_application_log", "bi_client", sent.back());
    }
    // No frame has run since the calls, so the three requests were started inside TraceEvent()
    // itself.
    EXPECT_EQ(SLSAnalytics::Cache().CurRunningRequestNum(), 3);
    // The key is store, source and record id. Ids 1 to 3 took the slots, so number 4 is the one
    // left waiting.
    EXPECT_EQ(SLSAnalytics::Cache().MemoryQueueKeys(),
              std::vector<std::string>{"client_application_log;bi_client;4"});
    EXPECT_EQ(SLSAnalytics::Cache().CurCachedDataNum(), 1);
    ASSERT_TRUE(PumpUntil([&] { return peer.State()["held"] == 3; }))
        << "three requests reach the service together";
    Tick();
    EXPECT_EQ(SLSAnalytics::Cache().MemoryQueueKeys().size(), 1u) << "no free slot yet";

    peer.Control("POST", "/_release");
    // The first wait frees the slots, the tick sends the queued record, and the second wait lets
    // that request finish before the peer is asked.
    ASSERT_TRUE(Idle());
    Tick();
    EXPECT_TRUE(SLSAnalytics::Cache().MemoryQueueKeys().empty());
    ASSERT_TRUE(Idle());
    const auto records = peer.Records();
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::string> names;
    for (const auto& record : records) {
        EXPECT_EQ(record["host"], "qvn-test.localhost:" + std::to_string(peer.Port()));
        EXPECT_EQ(record["store"], "client_application_log");
        EXPECT_EQ(record["query"].get<std::string>().find(' '), std::string::npos) << "blanks are escaped";
        for (const auto& item : record["fields"])
            if (item[0] == "EventName") names.push_back(item[1]);
    }
    // The requests run side by side, so their order of arrival is not fixed and the names are
    // compared sorted.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"boot step 1", "boot step 2", "boot step 3", "boot step 4"}));
    // The service reads back exactly the record's plain query text, item by item.
    for (const auto& record : records) {
        // The record is found by its event name, not by position; the loop above counts from 1, so
        // step 2 is sent[1]. Both sides are arrays, which makes the order of the items part of the
        // check.
        if (record["fields"].dump().find("boot step 2") != std::string::npos) {
            EXPECT_EQ(record["fields"], Items(sent[1]->ToString()));
        }
    }
    // The pref holds the last id used, stored as text.
    EXPECT_EQ(Engine::Prefs::GetString("SLSRecordId"), "4");
    // This form of is_empty throws for a missing path, so the folder must exist by now and hold no
    // file of a delivered record.
    EXPECT_TRUE(fs::is_empty(CacheDir()));
}

TEST_F(SLSAnalyticsTest, ARefusedRecordWalksTheTiersThenWaitsForTheNextStart) {
    Start(true);
    // One hundred refusals are far more than the four attempts made below, so no attempt succeeds
    // until the knob is set back.
    peer.Control("POST", "/_knob", {{"refuse", 100}, {"status", 503}});
    auto record = std::make_shared<Qvn::UserClick>();
    record->UserId = "77";
    record->JsonAttrs.InsertOrAssign("button", "buy");
    Engine::LogCapture log;
    SLSAnalytics::TraceEvent("user_click", "bi_client", record);
    ASSERT_TRUE(Idle());
    // The file name carries the id, store, source and record kind. That matters after the reset
    // further down, when the folder is what is left of the record.
    const std::string name = "SLSRecord_1;user_click;bi_client;UserClick.bin";
    EXPECT_EQ(SLSAnalytics::Cache().CachedTier(0), std::vector<std::string>{name});
    EXPECT_TRUE(log.Contains("Faild put record with Exception: "));
    std::string bytes;
    record->Encode(bytes);
    EXPECT_EQ(QvnTest::ReadFile(CacheDir() / name), bytes) << "the file holds exactly the encoding";

    // Each tick retries the record and each failure moves it one tier on: the sizes of tiers 0 to
    // 2 read 0,1,0, then 0,0,1, then 0,0,0, because after the third retry it is in no tier.
    for (int tier = 1; tier <= 3; ++tier) {
        Tick();
        ASSERT_TRUE(Idle());
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(SLSAnalytics::Cache().CachedTier(t).size(), t == tier ? 1u : 0u) << tier << " " << t;
    }
    EXPECT_EQ(SLSAnalytics::Cache().CurCachedDataNum(), 0);
    EXPECT_TRUE(fs::exists(CacheDir() / name)) << "given up for this process, kept for the next";
    // One first attempt and three retries make four refusals.
    EXPECT_EQ(peer.State()["refused"], 4);

    // The next start lists it in tier 0 again (a stranger in the folder is deleted), and a
    // success deletes the file.
    std::ofstream(CacheDir() / "KinesisRecord_1;a;b;UserClick.bin") << "x";
    // The reset plays the part of a process restart: the tiers in memory are gone, while the files
    // and the stored id remain.
    SLSAnalytics::ResetForTests();
    Start();
    EXPECT_EQ(SLSAnalytics::Cache().CachedTier(0), std::vector<std::string>{name});
    EXPECT_FALSE(fs::exists(CacheDir() / "KinesisRecord_1;a;b;UserClick.bin"));
    // The peer is still refusing up to this point, so this has to come before the tick that
    // resends the file.
    peer.Control("POST", "/_knob", {{"refuse", 0}});
    Tick();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(fs::exists(CacheDir() / name));
    const auto records = peer.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["store"], "user_click");
    // The resent record went through the file, so equal items show that encoding and decoding lost
    // nothing.
    EXPECT_EQ(records[0]["fields"], Items(record->ToString()));

    // A new record goes on from the stored id, also after the restart.
    SLSAnalytics::TraceEvent("user_click", "bi_client", record);
    // It is the same record object as before, but tracing it again draws a new id: 1 was stored
    // before the reset, so this one is 2.
    EXPECT_EQ(SLSAnalytics::Cache().RecordId(), 2);
    ASSERT_TRUE(Idle());
}

TEST_F(SLSAnalyticsTest, NamesThatWouldLeaveTheCacheFolderAreRefused) {
    Start();
    Engine::LogCapture log;
    // Each text is tried once as the store and once as the source, with the other argument valid.
    // Besides path separators the list has ';', which separates the parts of a cache file name.
    for (const char* bad : {"", "..", "a/b", "../../up", "x;y", "c:\\d"}) {
        SLSAnalytics::TraceEvent(bad, "bi", LogRecord("x"));
        SLSAnalytics::TraceEvent("user_click", bad, LogRecord("x"));
    }
    EXPECT_TRUE(log.Contains("must be one file-name part"));
    // The refusal comes before an id is drawn, so bad names leave no gap in the numbering.
    EXPECT_FALSE(Engine::Prefs::HasKey("SLSRecordId"));
    EXPECT_EQ(SLSAnalytics::Cache().CurRunningRequestNum(), 0);
    EXPECT_TRUE(peer.Records().empty());

    // A caller that goes around the check and fails: the retry file is not written at all.
    peer.Control("POST", "/_knob", {{"refuse", 1}});
    SLSAnalytics::PutRecord("../../x", "bi", LogRecord("x"), 0, 99);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(log.Contains("save cached data failed"));
    // The slashes in the store would split the file name, and the last path part would then begin
    // with "x;bi;". Searching the whole data folder finds it wherever the path ended up.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
        EXPECT_EQ(entry.path().filename().string().find("x;bi;"), std::string::npos) << entry.path();
    EXPECT_EQ(peer.State()["refused"], 1) << "the log store travels as one path segment";
}

TEST(SLSMessageHelperTest, ItemsOfTheQueryText) {
    using Qvn::SLSMessageHelper;
    // Every call gets a fresh builder, so each expectation sees one item only.
    auto text = [](const std::function<void(Qvn::StringBuilder&)>& append) {
        Qvn::StringBuilder builder;
        append(builder);
        return builder.ToString();
    };
    EXPECT_EQ(text([](auto& b) { SLSMessageHelper::AppendParameter(b, "Sid", int64_t{7}); }), "&Sid=7");
    EXPECT_EQ(text([](auto& b) { SLSMessageHelper::AppendParameter(b, "Since", 1.5f); }), "&Since=1.5");
    EXPECT_EQ(text([](auto& b) { SLSMessageHelper::AppendParameter(b, "Name", std::string("a b&c")); }),
              "&Name=a b&c")
        << "no escaping in the text form";
    EXPECT_EQ(text([](auto& b) { SLSMessageHelper::AppendParameter(b, "Flag", true); }), "&Flag=True");
    EXPECT_EQ(text([](auto& b) {
                  SLSMessageHelper::AppendListParameter(b, "FPS", std::vector<int32_t>{30, 29, 31});
              }),
              "&FPS=30,29,31");
    // An empty list still writes its name, unlike a null or empty dictionary below, which writes
    // nothing.
    EXPECT_EQ(text([](auto& b) { SLSMessageHelper::AppendListParameter(b, "FPS", std::vector<int32_t>{}); }),
              "&FPS=");

    SLSMessageHelper::Dictionary attrs;
    EXPECT_EQ(text([&](auto& b) { SLSMessageHelper::AppendDictionaryParameter(b, "JsonAttrs", nullptr); }),
              "");
    EXPECT_EQ(text([&](auto& b) { SLSMessageHelper::AppendDictionaryParameter(b, "JsonAttrs", &attrs); }),
              "");
    // "b" goes in before "a" and also comes out first: the JSON keeps insertion order and is not
    // sorted.
    attrs.InsertOrAssign("b", "2");
    attrs.InsertOrAssign("a", "x y");
    EXPECT_EQ(text([&](auto& b) { SLSMessageHelper::AppendDictionaryParameter(b, "JsonAttrs", &attrs); }),
              R"(&JsonAttrs={"b":"2","a":"x y"})");
    // These bytes are not valid UTF-8, so the dictionary cannot be written as JSON. The whole item
    // is dropped, including the good entries "b" and "a", and one error is logged.
    attrs.InsertOrAssign("bad", "\xff\xfe");
    Engine::LogCapture log;
    EXPECT_EQ(text([&](auto& b) { SLSMessageHelper::AppendDictionaryParameter(b, "JsonAttrs", &attrs); }),
              "");
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
}

}  // namespace
