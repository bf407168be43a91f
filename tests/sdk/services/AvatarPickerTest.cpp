// The profile picture picked on the phone: the picker started through the scripted Android
// profile library, its outcomes as status reports, the picked picture uploaded as the avatar
// (to the local back end, or to a python gateway that answers as each case tells it), the
// picture-file upload, the other platform's entry and the album calls.

#include <gtest/gtest.h>

#include <mutex>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/file/SDKFileServer.hpp"
#include "support/phone/ProfilePictureFakes.hpp"
#include "tests/sdk/services/ServiceCase.hpp"

namespace {

namespace Fakes = TestPhone::ProfilePictureFakes;
using Zel::SDKFileServer;
using Status = SDKFileServer::SDKFileProfileStatus;
using Json = nlohmann::json;
using Config = SDKFileServer::UserProfileConfig;

// One callback call held as a value, so a test can compare a whole list of calls at once. The
// defaulted equality tells a missing string from an empty one: data expected as "" does not match
// std::nullopt.
struct Report {
    Status status;
    std::optional<std::string> message, data;
    bool operator==(const Report&) const = default;
};

// The test library uses this to print a failed comparison. A missing string is shown as null, so a
// failure message can tell it from an empty one.
std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "(" << static_cast<int>(r.status) << ", " << r.message.value_or("null") << ", "
               << r.data.value_or("null") << ")";
}

// Every report and progress call of one request, from whatever thread they come.
class Reports {
public:
    // The returned function captures this, so the object must stay alive until the last report of
    // the requests it was given to. The mutex is needed because a report may come on another
    // thread while a test is reading.
    SDKFileServer::GetProfileUploadCallBack CallBack() {
        return [this](Status status, const std::optional<std::string>& message,
                      const std::optional<std::string>& data) {
            std::lock_guard lock(m_mutex);
            m_reports.push_back({status, message, data});
        };
    }
    SDKFileServer::ProfileUploadProgress Progress() {
        return [this](int64_t uploaded, int64_t length) {
            std::lock_guard lock(m_mutex);
            m_progress.emplace_back(uploaded, length);
        };
    }
    // Hands out a copy made under the lock. The caller can index it freely while new reports
    // arrive, but they appear only in a later call.
    std::vector<Report> All() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Takes the lock through All(), so it must not be called by code that already holds m_mutex: a
    // std::mutex cannot be locked twice by one thread.
    size_t Size() const { return All().size(); }
    std::vector<std::pair<int64_t, int64_t>> ProgressCalls() const {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }

private:
    // Guards both vectors; it is mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<Report> m_reports;
    std::vector<std::pair<int64_t, int64_t>> m_progress;
};

// Builds a complete configuration that passes the checks, from which the refusal cases each take
// one part away. The tailor stays as constructed, so its defaults (circle, width 128, quality 80,
// size 51200) are what the library is expected to receive.
std::shared_ptr<Config> MakeConfig(
    Zel::ProfileUpload::FileUploadType upload = Zel::ProfileUpload::FileUploadType::Upload) {
    auto config = std::make_shared<Config>();
    config->SetAndroidMainActivityFullName(std::string(Engine::JavaBridge::PlayerClassName));
    auto file = std::make_shared<Zel::ProfileUpload::ProfileFileConfig>();
    file->uploadType = upload;
    file->tailor = std::make_shared<Zel::ProfileUpload::ProfileFileTailor>();
    config->SetFileConfig(file);
    return config;
}

// Puts the text in as a JSON string, never as a nested object: Local("picked") gives
// {"success":"picked"}, while a text that is itself JSON comes out with its quotes escaped.
std::string Local(const std::string& info) { return Json{{"success", info}}.dump(); }
const std::string kNoLocalUri = R"({"local_uri":""})";

// Fresh picker state, the scripted libraries and the player's activity; SDK log lines on.
struct PickerScope {
    // The picker keeps its activity, callback and settings in static state that outlives a test.
    // Resetting it here and again in the destructor keeps a request from picking up what an
    // earlier test left.
    PickerScope() {
        DemoPhone::JavaFakes::InstallPlayer();
        Fakes::Install();
        SDKFileServer::ResetProfileForTests();
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
    }
    ~PickerScope() {
        // The wait has to come before the reset: an answer still running on a Java thread could
        // otherwise put state back, or report to an object of a test that is over.
        Engine::JavaThreads::WaitIdle();
        Zel::Utils::LogUtil::SetInternalLogEnable(false);
        SDKFileServer::ResetProfileForTests();
    }
};

// Joins the picker's fakes to the common service set-up. The picker is optional because its
// lifetime is set by hand: created once the base set-up has succeeded, destroyed before the base
// tear-down starts.
class AvatarPicker : public ZelTest::ServiceCase {
protected:
    void SetUp() override {
        ServiceCase::SetUp();
        // A fatal failure or a skip in the base SetUp leaves only that function, so without this
        // check the picker would be built on a service that never started.
        if (HasFatalFailure() || IsSkipped()) return;
        picker.emplace();
    }
    void TearDown() override {
        picker.reset();
        ServiceCase::TearDown();
    }
    // Counts what the back end has stored. Tests compare the number before and after an action to
    // show whether an upload took place.
    size_t StoredFiles() { return backend.Admin("GET", "/admin/files").Json()["files"].size(); }
    // Takes the last element without testing for an empty list, so call it only once an upload is
    // known to have been stored.
    Json LastFile() { return backend.Admin("GET", "/admin/files").Json()["files"].back(); }
    // Waits for at least this many reports, so a surplus one does not make it time out. Tests that
    // need an exact number compare the list or its size afterwards.
    bool WaitReports(const Reports& reports, size_t count) {
        return Until([&] { return reports.Size() >= count; });
    }

    std::optional<PickerScope> picker;
    Engine::LogCapture log;
};

// Follows one picture from the request through the library call, the local report and the upload
// to the refreshed cache, then asks a second time to show that the activity is kept.
TEST_F(AvatarPicker, PickedPictureIsUploadedAsTheAvatar) {
    // The seeded entry has code 404, no picture and an expiry in 2100. Picture bytes found under
    // this character at the end can therefore only come from the upload.
    auto cached = std::make_shared<Zel::Avatar>();
    cached->code = 404;
    cached->CacheExpiryTimeSec = 4102444800;
    ASSERT_TRUE(SDKFileServer::CacheAvatar(characterId, cached));
    auto config = MakeConfig();
    config->SetCheckType(Zel::ProfileUpload::FileCheckType::WeakCheck);
    Reports reports;
    SDKFileServer::Instance().GetUserProfile(config, reports.CallBack(), reports.Progress());
    // An uploaded pick reports twice, first the local result and then the upload's. Waiting for
    // one report would read the list before the upload has finished.
    ASSERT_TRUE(WaitReports(reports, 2));

    // The library got the listener, then the activity and the settings with their defaults.
    const auto calls = Engine::JavaBridge::Find(Fakes::ProfileActivityClass)->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "setProfileInterface");
    EXPECT_EQ(calls[1].method, "FetchProfile");
    EXPECT_TRUE(std::holds_alternative<Engine::JavaRef>(calls[1].args.at(0)));
    // The settings are compared as text, so key order and the explicit null for authorities count
    // too. The WeakCheck chosen above is not among them; it shows up later in the upload's form
    // fields.
    EXPECT_EQ(
        Fakes::FetchedSettings(),
        std::vector<std::string>{R"({"compressType":1,"uploadType":1,"authorities":null,"mime":"image/jpeg",)"
                                 R"("tailor":{"type":"circle","width":128,"quality":80,"size":51200}})"});

    const auto all = reports.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (Report{Status::LOCAL_SUCCESS, Local("picked"), kNoLocalUri}));
    EXPECT_EQ(all[1].status, Status::UPLOAD_SUCCESS) << all[1];
    EXPECT_TRUE(all[1].message.value_or("").starts_with(R"({"success":)")) << all[1];
    // With exceptions turned off, unreadable text gives a discarded value instead of throwing. The
    // is_object check then fails with the whole report printed.
    const Json result = Json::parse(all[1].data.value_or(""), nullptr, false);
    ASSERT_TRUE(result.is_object()) << all[1];
    EXPECT_EQ(result["en"]["code"], 200);

    // The picture as picked (bytes above 127 included) went to the avatar route.
    const SDKFileServer::Bytes picture = {0xff, 0xd8, 0xff, 0x00, 0x7f, 0x80};
    const Json file = LastFile();
    EXPECT_EQ(file["route"], "/gateway2/character/avatar");
    EXPECT_EQ(file["file_name"], "image.jpeg");
    EXPECT_EQ(file["content_type"], "image/jpeg");
    // The picture is six bytes long with a zero byte in fourth place, so a size of 6 also shows
    // that it was not cut there like a C string.
    EXPECT_EQ(file["size"], picture.size());
    // The configuration names no checker, yet a weak check sends "google". The upload with NoCheck
    // in PictureFileIsUploadedWithTheStoredSettings sends an empty checker.
    EXPECT_EQ(file["fields"], (Json{{"checker", "google"}, {"check_type", "WeakCheck"}}));
    EXPECT_EQ(file["character_id"], characterId);
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar(characterId)->data, picture);
    // Only the presence of progress calls is checked, since their number depends on how the
    // transfer is cut into pieces.
    EXPECT_FALSE(reports.ProgressCalls().empty());
    // The picker scope has switched the SDK's internal log lines on, so the search for the
    // character's token covers those too.
    EXPECT_FALSE(log.Contains(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get()));

    // The activity is looked up once and reused, also when its class has gone since.
    Engine::JavaBridge::Unregister(Engine::JavaBridge::PlayerClassName);
    // A fresh collector keeps the count of this request apart from the first one's. NoUpload means
    // that a single local report is enough to end the wait.
    Reports again;
    SDKFileServer::SelectUserAvatar(MakeConfig(Zel::ProfileUpload::FileUploadType::NoUpload),
                                    again.CallBack(), {});
    ASSERT_TRUE(WaitReports(again, 1));
    EXPECT_EQ(again.All()[0].status, Status::LOCAL_SUCCESS);
    // Two recorded settings show that the second request really reached the library, although the
    // activity's class could no longer be found by name.
    EXPECT_EQ(Fakes::FetchedSettings().size(), 2u);
}

// Runs picker answers that must end in exactly one report and no upload: cancelling, failures, a
// pick with NoUpload, and picks that bring no bytes even though an upload was asked for.
TEST_F(AvatarPicker, PickerOutcomesAreReportedAndOnlyAPictureToUploadIsSent) {
    using Upload = Zel::ProfileUpload::FileUploadType;
    struct Case {
        std::string what;
        Fakes::PickAnswer answer;
        Upload upload;
        Report report;
    };
    // An answer holds a code, a text and the bytes. Plain text is wrapped under a key that fits
    // the outcome, so "abc" becomes {"cancel":"abc"}, while text that is already a JSON object
    // passes unchanged. A missing bytes object and an empty one are separate cases, and both stop
    // after the local report.
    const std::vector<Case> cases = {
        {"cancel", {2, "abc", std::nullopt}, Upload::Upload, {Status::CANCEL, R"({"cancel":"abc"})", ""}},
        {"cancel as JSON",
         {2, R"({"why":"back"})", std::nullopt},
         Upload::Upload,
         {Status::CANCEL, R"({"why":"back"})", ""}},
        {"failure",
         {3, "no camera", std::nullopt},
         Upload::Upload,
         {Status::ERROR, R"({"err":"no camera"})", ""}},
        // The too-large code is a plain failure on this platform.
        {"too large",
         {7, "too big", std::nullopt},
         Upload::Upload,
         {Status::ERROR, R"({"err":"too big"})", ""}},
        {"picked, not to upload",
         {},
         Upload::NoUpload,
         {Status::LOCAL_SUCCESS, Local("picked"), kNoLocalUri}},
        {"picked, no bytes object",
         {1, "picked", std::nullopt},
         Upload::Upload,
         {Status::LOCAL_SUCCESS, Local("picked"), kNoLocalUri}},
        {"picked, null buffer",
         {1, "picked", SDKFileServer::Bytes{}},
         Upload::Upload,
         {Status::LOCAL_SUCCESS, Local("picked"), kNoLocalUri}},
    };
    const size_t files = StoredFiles();
    for (const auto& c : cases) {
        Fakes::Install({c.answer});
        Reports reports;
        SDKFileServer::SelectUserProfile(MakeConfig(c.upload), reports.CallBack(), {});
        ASSERT_TRUE(WaitReports(reports, 1)) << c.what;
        // Waiting on after the first report gives an unwanted second one, such as an upload
        // result, time to arrive. Without the pause the whole-list comparison could pass too
        // early.
        Settle(0.3);
        EXPECT_EQ(reports.All(), std::vector<Report>{c.report}) << c.what;
    }
    EXPECT_EQ(StoredFiles(), files);
}

// Covers the checks made before the library is asked, plus a library call that throws. These
// errors are delivered inside SelectUserProfile itself.
TEST_F(AvatarPicker, RefusalsAreReportedAtOnceOnTheCallingThread) {
    // The configuration is a function so that each case builds its own object just before use; the
    // script sets how the library behaves for that case.
    struct Case {
        std::string what;
        std::function<std::shared_ptr<Config>()> config;
        Fakes::Script script;
        std::string message;
    };
    // Each case breaks one thing in an otherwise good request. In the last one the second script
    // member makes the library throw, and the exception's class and text end up in the message.
    const std::vector<Case> cases = {
        {"no settings", [] { return nullptr; }, {}, R"({"err":"userProfileConfig is null"})"},
        {"no file settings",
         [] {
             auto c = MakeConfig();
             c->SetFileConfig(nullptr);
             return c;
         },
         {},
         R"({"err":"userProfileConfig.FileConfig is null"})"},
        {"no activity class",
         [] {
             auto c = MakeConfig();
             c->SetAndroidMainActivityFullName(std::string());
             return c;
         },
         {},
         R"({"err":"android must has MainActivityFullName"})"},
        {"activity class missing",
         [] {
             auto c = MakeConfig();
             c->SetAndroidMainActivityFullName(std::string("com.example.Missing"));
             return c;
         },
         {},
         R"({"err":"Main Activity not found at com.example.Missing"})"},
        {"library fails",
         [] { return MakeConfig(); },
         {{}, std::string("camera busy")},
         R"({"err":"call exception as:java.lang.RuntimeException: camera busy"})"},
    };
    for (const auto& c : cases) {
        // A found activity is kept for later requests. Clearing it makes each case do its own
        // lookup, so the missing class cannot be hidden by an activity from before.
        SDKFileServer::ResetProfileForTests();
        Fakes::Install(c.script);
        Reports reports;
        SDKFileServer::SelectUserProfile(c.config(), reports.CallBack(), {});
        // Read without waiting: the list can be complete here only if the callback ran before
        // SelectUserProfile returned.
        EXPECT_EQ(reports.All(), (std::vector<Report>{{Status::ERROR, c.message, ""}})) << c.what;
        Settle(0.2);
        EXPECT_EQ(reports.Size(), 1u) << c.what;
        // Holds for the throwing library as well, since the failed call leaves no settings
        // recorded.
        EXPECT_TRUE(Fakes::FetchedSettings().empty()) << c.what;
    }
}

// Three requests are made while the library stays silent, then the first one's listener answers.
// The report goes to the second request's callback, because the callback is shared state in which
// the latest one given wins.
TEST_F(AvatarPicker, ALateAnswerReachesTheNewestRequest) {
    Fakes::Install({Fakes::PickAnswer{.never = true}});
    Reports first, second;
    SDKFileServer::SelectUserProfile(MakeConfig(), first.CallBack(), {});
    SDKFileServer::SelectUserProfile(MakeConfig(), second.CallBack(), {});
    // A request without a callback stores nothing: the second one's callback stays.
    SDKFileServer::SelectUserProfile(MakeConfig(), nullptr, {});
    // Three requests but two listeners: the one without a callback adds none.
    ASSERT_EQ(Fakes::Listeners(), 2u);
    // Index 0 is the listener of the first request, so this answer is late from the second
    // request's point of view.
    ASSERT_TRUE(Fakes::Answer(0, {2, "late", std::nullopt}));
    ASSERT_TRUE(WaitReports(second, 1));
    Settle(0.2);
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(second.All(), (std::vector<Report>{{Status::CANCEL, R"({"cancel":"late"})", ""}}));
}

// SendImage2Server gets only a path. The callback and the image type come from what the last
// picker request stored, so such a request has to come first.
TEST_F(AvatarPicker, PictureFileIsUploadedWithTheStoredSettings) {
    const auto path = scope.Root() / "picked.png";
    QvnTest::WriteFile(path, "png bytes");
    // Settings come from the last picker request.
    auto config = MakeConfig(Zel::ProfileUpload::FileUploadType::NoUpload);
    // The type decides both the content type and the uploaded name: image/png gives image.png,
    // although the file on disk is called picked.png.
    config->FileConfig()->mime = "image/png";
    Reports reports;
    SDKFileServer::SelectUserProfile(config, reports.CallBack(), reports.Progress());
    ASSERT_TRUE(WaitReports(reports, 1));

    const size_t files = StoredFiles();
    struct Refused {
        std::string uri, reason;
    };
    // Four paths that are turned down: a relative one, one with a ".." step, a missing file and a
    // directory. Joining paths does not resolve "..", so the step is still in the string and the
    // path is refused although it begins at the root.
    const std::vector<Refused> refused = {
        {"picked.png", "not an absolute file path: picked.png"},
        {(scope.Root() / ".." / "picked.png").string(), "not an absolute file path: "},
        {(scope.Root() / "missing.png").string(), "not a file: "},
        {scope.Root().string(), "not a file: "},
    };
    for (const auto& r : refused) {
        SDKFileServer::SendImage2Server(r.uri);
        // No wait is needed, as a refused path is reported before SendImage2Server returns.
        const auto last = reports.All().back();
        EXPECT_EQ(last.status, Status::UPLOAD_ERROR) << r.uri;
        // Only the start is compared for most of these, because the rest of the message holds a
        // path that differs from run to run.
        EXPECT_TRUE(last.message.value_or("").starts_with(R"({"err":")" + r.reason)) << last;
    }
    const size_t before = reports.Size();
    SDKFileServer::SendImage2Server("");  // logged only
    EXPECT_EQ(reports.Size(), before);

    SDKFileServer::SendImage2Server(path.string());
    ASSERT_TRUE(WaitReports(reports, before + 1));
    EXPECT_EQ(reports.All().back().status, Status::UPLOAD_SUCCESS) << reports.All().back();
    EXPECT_EQ(StoredFiles(), files + 1);
    const Json file = LastFile();
    EXPECT_EQ(file["file_name"], "image.png");
    EXPECT_EQ(file["content_type"], "image/png");
    // The text "png bytes" is nine characters long.
    EXPECT_EQ(file["size"], 9);
    EXPECT_EQ(file["fields"], (Json{{"checker", ""}, {"check_type", "NoCheck"}}));
}

// IOS_Native_Callback has no callback argument and reports to the one stored by the last request,
// hence the picker request made first. A picked file is uploaded here even though that request
// said NoUpload.
TEST_F(AvatarPicker, OtherPlatformEntryReportsAndUploadsThePickedFile) {
    const auto path = (scope.Root() / "shot.jpeg").string();
    QvnTest::WriteFile(path, "jpeg bytes");
    Reports reports;
    SDKFileServer::SelectUserProfile(MakeConfig(Zel::ProfileUpload::FileUploadType::NoUpload),
                                     reports.CallBack(), {});
    ASSERT_TRUE(WaitReports(reports, 1));
    struct Case {
        int code;
        std::string message;
        Report report;
    };
    // Code 7 has a status of its own here and its text is wrapped under "error", whereas the
    // Android path reports it as ERROR under "err". Code 4 falls through to the general error.
    const std::vector<Case> cases = {
        {7, "too big", {Status::IMAGE_TOO_LARGE, R"({"error":"too big"})", ""}},
        {7, R"({"limit":1})", {Status::IMAGE_TOO_LARGE, R"({"limit":1})", ""}},
        {2, "back", {Status::CANCEL, R"({"cancel":"back"})", ""}},
        {4, "odd", {Status::ERROR, R"({"err":"odd"})", ""}},
    };
    for (const auto& c : cases) {
        // One collector gathers the reports of all these calls, so each step waits for a count
        // relative to the one before it.
        const size_t before = reports.Size();
        SDKFileServer::IOS_Native_Callback(c.code, c.message, std::nullopt);
        ASSERT_TRUE(WaitReports(reports, before + 1)) << c.message;
        EXPECT_EQ(reports.All().back(), c.report);
    }
    const size_t before = reports.Size();
    const std::string picked = Json{{"image_uri", path}}.dump();
    SDKFileServer::IOS_Native_Callback(1, picked, std::nullopt);
    ASSERT_TRUE(WaitReports(reports, before + 2));
    const auto all = reports.All();
    // The message holds the whole answer as an escaped string, while the data holds the path taken
    // out of image_uri.
    EXPECT_EQ(all[before], (Report{Status::LOCAL_SUCCESS, Local(picked), Json{{"local_uri", path}}.dump()}));
    EXPECT_EQ(all[before + 1].status, Status::UPLOAD_SUCCESS) << all[before + 1];
    EXPECT_EQ(LastFile()["size"], 10);
    // A picked answer without a picture path is only logged.
    SDKFileServer::IOS_Native_Callback(1, "{}", std::nullopt);
    Settle(0.2);
    EXPECT_EQ(reports.Size(), before + 2);
}

// The album calls only need the Java bridge, so no back end is started. The two rounds together go
// through all four entries: each of the two album methods once by its static form and once through
// the instance.
TEST(AvatarAlbum, AlbumCallsNameTheReceiverAndFailuresAreOnlyLogged) {
    ZelTest::SdkScope scope;
    Engine::JavaBridge::Clear();
    PickerScope picker;
    Engine::LogCapture log;
    SDKFileServer::InvokeAndroidAlbum("AvatarPanel", "OnPicked");
    SDKFileServer::Instance().OriginAndroidAlbumWithoutCompress("AvatarPanel", "OnRaw");
    const auto calls = Engine::JavaBridge::Find(Fakes::AlbumClass)->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "OpenAlbum");
    // Comparing the full argument list fixes both the number and the order: receiver first, then
    // the method to call on it.
    EXPECT_EQ(calls[0].args,
              (std::vector<Engine::JavaValue>{std::string("AvatarPanel"), std::string("OnPicked")}));
    EXPECT_EQ(calls[1].method, "OpenAlbumWithoutCompress");
    EXPECT_EQ(calls[1].args,
              (std::vector<Engine::JavaValue>{std::string("AvatarPanel"), std::string("OnRaw")}));

    // The third script member makes the album throw. These entries take no callback, so the log is
    // the one place where the failure can be seen.
    Fakes::Install({{}, std::nullopt, std::string("no album")});
    SDKFileServer::Instance().OriginAndroidAlbum("AvatarPanel", "OnPicked");
    SDKFileServer::InvokeAndroidAlbumWithoutCompress("AvatarPanel", "OnRaw");
    EXPECT_TRUE(log.Contains("Exception invoke android album.e=java.lang.RuntimeException: no album"));
    EXPECT_TRUE(log.Contains(
        "Exception invoke android album without compress.e=java.lang.RuntimeException: no album"));
    Engine::JavaBridge::Clear();
}

// The gateway as a python peer that answers the avatar upload as the case tells it; the
// back end only names it.
constexpr const char* kGatewayScript = R"PY(
import json, os, ssl, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

cert, key, port_file, rules_file = sys.argv[1:5]

class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(rules_file) as f:
            rule = json.load(f)
        out = rule["body"].encode()
        self.send_response(rule["status"])
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)

)PY";

// JSON nested 90,000 arrays deep.
std::string Deep() { return std::string(90000, '[') + std::string(90000, ']'); }

// Puts a scripted HTTPS peer in the gateway's place so that a test can choose the exact answer.
// The peer reads the rules file again for each upload, which lets the answer change between cases
// without a restart.
class AvatarPickerAnswers : public testing::Test {
protected:
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        const std::string python = QvnTest::PythonPath();
        if (python.empty()) GTEST_SKIP() << "python3 not found";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        const auto dir = scope.Root() / "gateway";
        // Nothing is written here yet, and the peer opens this file on each POST, so a test must
        // write its rules before its first upload.
        rules = dir / "rules";
        const int port =
            ZelTest::StartHttpsPeer(peer, backend, dir, python, kGatewayScript, {rules.string()});
        ASSERT_NE(port, 0) << QvnTest::ReadFile(dir / "stderr");
        // Seeded before the SDK starts, so that the name gateway2 already leads to the peer when
        // the SDK first asks for it.
        ASSERT_TRUE(ZelTest::SeedEndpoint(backend, "gateway2", port, "/gw"));
        ASSERT_TRUE(ZelTest::StartDemoSdk(loop, backend));
        // The token and character are set by hand in place of a sign-in. With an empty token an
        // avatar upload is refused before anything is sent.
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("char-token");
        Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId = "c-1";
        picker.emplace();
    }
    void TearDown() override {
        // The picker goes first because its destructor waits for the Java threads, which may still
        // be starting uploads to the peer. TearDown also runs after a skipped SetUp, when the
        // optional is empty and reset does nothing.
        picker.reset();
        peer.Stop();
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Zel::V3SDKManager::Instance().Logout();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    // Runs both SDK dispatchers on each turn of the loop, since results are handed over there.
    // Returns false when the count is not reached in time.
    bool Until(const Reports& reports, size_t count) {
        return loop.RunUntil(
            [&] {
                Zel::ThreadManager::Update();
                Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
                return reports.Size() >= count;
            },
            15);
    }

    // Declared first and so destroyed last: the directory outlives the processes that work in it.
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    QvnTest::ChildProcess peer;
    Engine::Loop loop;
    std::filesystem::path rules;
    std::optional<PickerScope> picker;
};

// Sends the same kind of upload through the picker and through the file entry, and checks how the
// gateway's status and body turn into a report.
TEST_F(AvatarPickerAnswers, UploadAnswersBecomeReports) {
    struct Case {
        std::string what;
        int status;
        std::string body;
        bool fromFile;  // uploaded through the picture-file entry
        Status report;
        std::string message;  // the report's message, or its start when it ends in "*"
        std::optional<std::string> data;
    };
    // A result object is passed on with its keys in the answer's order, and a text result is put
    // under "upload" with its quotes kept. Without a code the two entries differ: the picker path
    // quotes the body as received, with its space, and the file path writes it out compactly. The
    // 500 case carries a good body to show that the HTTP status counts first.
    const std::vector<Case> cases = {
        {"accepted", 200, R"({"code":200,"result":{"en":{"code":200}}})", false, Status::UPLOAD_SUCCESS,
         R"({"success":*)", R"({"en":{"code":200}})"},
        {"result in the answer's order", 200,
         R"({"code":200,"result":{"en":{"code":200},"cn":{"code":403}}})", false, Status::UPLOAD_SUCCESS,
         R"({"success":*)", R"({"en":{"code":200},"cn":{"code":403}})"},
        {"result as text", 200, R"({"code":200,"result":"stored"})", false, Status::UPLOAD_SUCCESS,
         R"({"success":*)", R"({"upload":"\"stored\""})"},
        {"no result", 200, R"({"code":200})", false, Status::UPLOAD_ERROR, R"({"err":"parse error *)", ""},
        {"refused", 200, R"({"code":403,"message":"forbidden"})", false, Status::UPLOAD_ERROR,
         R"({"err":"forbidden"})", ""},
        {"no code", 200, R"({"message": "x"})", false, Status::UPLOAD_ERROR,
         R"({"err":"NONE response code.data {\"message\": \"x\"}"})", ""},
        {"no code, from a file", 200, R"({"message": "x"})", true, Status::UPLOAD_ERROR,
         R"({"err":"NONE response code {\"message\":\"x\"}"})", ""},
        {"not JSON", 200, "<html>", true, Status::UPLOAD_ERROR, R"({"err":"parse error *)", ""},
        {"server error", 500, R"({"code":200,"result":{}})", false, Status::UPLOAD_ERROR, R"({"err":*)", ""},
        // Nested deeper than any answer (about 180 KB): refused unread, never written out again.
        {"deep result", 200, R"({"code":200,"result":)" + Deep() + "}", false, Status::UPLOAD_ERROR,
         R"({"err":"parse error *)", ""},
        {"deep, no code, from a file", 200, R"({"message":)" + Deep() + "}", true, Status::UPLOAD_ERROR,
         R"({"err":"parse error *)", ""},
    };
    const auto file = (scope.Root() / "picked.jpeg").string();
    QvnTest::WriteFile(file, "jpeg");
    for (const auto& c : cases) {
        // The body is stored as a string inside the rules, so text that is not JSON, such as
        // "<html>", can be served as well.
        QvnTest::WriteFile(rules, Json{{"status", c.status}, {"body", c.body}}.dump());
        Reports reports;
        // In file cases the picker only reports the local result and stores the callback. Either
        // way the first report is the pick and the second is the answer to the upload.
        SDKFileServer::SelectUserProfile(MakeConfig(c.fromFile ? Zel::ProfileUpload::FileUploadType::NoUpload
                                                               : Zel::ProfileUpload::FileUploadType::Upload),
                                         reports.CallBack(), {});
        ASSERT_TRUE(Until(reports, 1)) << c.what;
        if (c.fromFile) SDKFileServer::SendImage2Server(file);
        ASSERT_TRUE(Until(reports, 2)) << c.what;
        const Report got = reports.All()[1];
        EXPECT_EQ(got.status, c.report) << c.what << " " << got;
        if (c.message.ends_with("*")) {
            EXPECT_TRUE(got.message.value_or("").starts_with(c.message.substr(0, c.message.size() - 1)))
                << c.what << " " << got;
        } else {
            EXPECT_EQ(got.message, c.message) << c.what;
        }
        if (c.data) {
            EXPECT_EQ(got.data, c.data) << c.what;
        }
        // The pattern for this case would also match a parse failure, so this rules out that the
        // error came from reading the body.
        if (c.what == "server error") {
            EXPECT_EQ(got.message.value_or("").find("parse error"), std::string::npos) << got;
        }
    }
}

// The avatar answers of the gateway nested far too deeply: the change reports no avatars and
// the picture upload refreshes no cache, with no stack spent on them.
TEST_F(AvatarPickerAnswers, DeepAvatarAnswersAreRefusedUnread) {
    // The first body nests the arrays directly in the answer. The second holds them inside a
    // string, so the outer JSON is shallow and the depth shows only when that text is parsed in
    // turn.
    for (const std::string& body :
         {R"({"code":200,"result":)" + Deep() + "}", R"({"code":200,"result":")" + Deep() + "\"}"}) {
        QvnTest::WriteFile(rules, Json{{"status", 200}, {"body", body}}.dump());
        std::optional<std::pair<int, bool>> changed;
        SDKFileServer::UploadUserAvatar(
            {1, 2, 3},
            [&](bool, int code, const std::string&, SDKFileServer::AvatarsPtr avatars) {
                changed.emplace(code, avatars != nullptr);
            },
            {}, std::nullopt, std::nullopt);
        // This upload does not go through the picker, so running the one dispatcher is enough to
        // receive its answer.
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
                return changed.has_value();
            },
            15));
        EXPECT_EQ(*changed, std::make_pair(2001, false));
    }

    // Code 404 marks the entry as untouched; a refresh would turn it into 200.
    auto cached = std::make_shared<Zel::Avatar>();
    cached->code = 404;
    cached->CacheExpiryTimeSec = 4102444800;
    ASSERT_TRUE(SDKFileServer::CacheAvatar("c-1", cached));
    QvnTest::WriteFile(rules,
                       Json{{"status", 200}, {"body", R"({"code":200,"deep":)" + Deep() + "}"}}.dump());
    std::optional<bool> uploaded;
    SDKFileServer::UploadAvatar(
        {9, 9}, [&](bool ok, const auto&, const auto&) { uploaded = ok; }, {}, "image/png", {}, std::nullopt);
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
            return uploaded.has_value();
        },
        15));
    // The raw upload still counts as successful, since only the refresh of the cache depends on
    // reading the answer.
    EXPECT_TRUE(*uploaded);
    ASSERT_TRUE(SDKFileServer::LoadCachedAvatar("c-1"));
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar("c-1")->code, 404)
        << "an answer that was not read refreshes nothing";
}

}  // namespace
