// The file server client against the local back end's file services over HTTPS: the
// multipart uploads with their fields, names and client ids, the refusals that never reach
// the network, the streamed upload from a file with its progress, downloads, and the
// permanent path scheme.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/services/file/SDKFileServer.hpp"
#include "tests/sdk/services/AnswerPeer.hpp"
#include "tests/sdk/services/ServiceCase.hpp"

namespace {

using Zel::SDKFileServer;
using Check = SDKFileServer::FileCheckType;
using Provider = SDKFileServer::FileCheckProvider;
using Bytes = SDKFileServer::Bytes;

struct Upload {
    bool success = false;
    std::optional<std::string> message, data;
};

Bytes Pattern(size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
    return out;
}

class FileServer : public ZelTest::ServiceCase {
protected:
    // The streamed upload answers from its worker thread, so the answer is handed over locked.
    Upload Run(const std::function<void(SDKFileServer::V3UploadCallBack)>& call) {
        struct Slot {
            std::mutex mutex;
            std::optional<Upload> got;
        };
        auto slot = std::make_shared<Slot>();
        call([slot](bool ok, const auto& m, const auto& d) {
            std::lock_guard lock(slot->mutex);
            slot->got = Upload{ok, m, d};
        });
        EXPECT_TRUE(Until([&] {
            std::lock_guard lock(slot->mutex);
            return slot->got.has_value();
        })) << "no answer";
        std::lock_guard lock(slot->mutex);
        return slot->got.value_or(Upload{});
    }
    Json Files() { return backend.Admin("GET", "/admin/files").Json()["files"]; }
    // The address the file service gave for the stored file.
    static std::string UrlOf(const Upload& upload) {
        const Json answer = Json::parse(upload.data.value_or(""), nullptr, false);
        EXPECT_TRUE(answer.is_object()) << upload.data.value_or("(none)");
        EXPECT_EQ(answer.value("code", 0), 200);
        return answer.is_object() ? answer["result"].value("url", "") : "";
    }
    std::optional<Bytes> Download(const std::string& url) {
        std::optional<std::pair<bool, Bytes>> got;
        SDKFileServer::DownloadFile(
            url, [&](bool ok, const auto&, const auto& data) { got.emplace(ok, data.value_or(Bytes())); },
            {});
        EXPECT_TRUE(Until([&] { return got.has_value(); }));
        if (!got || !got->first) return std::nullopt;
        return got->second;
    }
};

TEST_F(FileServer, ByteUploadsSendTheirFieldsNamesAndClientIds) {
    const Bytes image = Pattern(5000);
    struct Case {
        std::string what, route, clientId, fileName, mime;
        std::vector<std::pair<std::string, std::string>> fields;
        std::function<void(SDKFileServer::V3UploadCallBack)> call;
    };
    const std::vector<Provider> both = {Provider::Google, Provider::Aliyun};
    const std::vector<Case> cases = {
        {"named upload, white-space folder",
         "/zel/fileserver/upload/new",
         "demo:demo",
         "shot.bin",
         "application/octet-stream",
         {{"file_type", "1"},
          {"checker", "google,aliyun"},
          {"check_type", "StrongCheck"},
          {"dir_suffix", "  "}},
         [&](auto cb) {
             SDKFileServer::UploadFile(image, cb, "shot.bin", {}, "application/octet-stream", "gold",
                                       Check::StrongCheck, "  ", both);
         }},
        {"framework upload, jpeg",
         "/zel/fileserver/upload/new",
         "demo:1.0",
         "image.jpeg",
         "image/jpeg",
         {{"file_type", "3"}, {"checker", ""}, {"check_type", "WeakCheck"}, {"dir_suffix", "avatars"}},
         [&](auto cb) {
             SDKFileServer::UploadFile(image, cb, {}, "image/jpeg", "gold", Check::WeakCheck, "avatars",
                                       std::vector<Provider>());
         }},
        {"character resource without MIME",
         "/zel/gateway2/character/resource",
         "demo:1.0",
         "image.png",
         "image/png",
         {{"checker", "google"}, {"dir_suffix", ""}},
         [&](auto cb) {
             SDKFileServer::UploadCharacterResource(image, cb, {}, std::nullopt, std::nullopt,
                                                    std::vector<Provider>{Provider::Google});
         }},
        {"chat image",
         "/zel/chat2/chat/image/upload",
         "demo:1.0",
         "image.png",
         "image/png",
         {{"checker", ""}, {"check_type", "NoCheck"}, {"dir_suffix", "room"}},
         [&](auto cb) {
             SDKFileServer::UploadChatImage(image, cb, {}, "", Check::NoCheck, std::nullopt, "room");
         }},
        {"chat file",
         "/zel/chat2/chat/file/upload",
         "demo:1.0",
         "file",
         "application/pdf",
         {{"checker", ""}, {"dir_suffix", ""}},
         [&](auto cb) {
             SDKFileServer::UploadChatFile(image, "application/pdf", cb, {}, std::nullopt, std::nullopt);
         }},
        {"log file",
         "/zel/collector/logfile",
         "demo:demo",
         "client.log",
         "text/plain",
         {{"checker", "aliyun"}, {"uploader", "s3,oss"}, {"dir_suffix", "logs"}},
         [&](auto cb) {
             SDKFileServer::UploadLogFile(
                 image, cb, "client.log", {}, "text/plain", "logs", std::vector<Provider>{Provider::Aliyun},
                 std::vector<SDKFileServer::UploaderType>{SDKFileServer::UploaderType::S3,
                                                          SDKFileServer::UploaderType::Oss});
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Upload answer = Run(c.call);
        ASSERT_TRUE(answer.success) << answer.message.value_or("");
        const Json logged = backend.RequestLog(c.route);
        ASSERT_FALSE(logged.empty());
        const Json& request = logged.back();
        EXPECT_EQ(Param(request, "client_id"), c.clientId);
        EXPECT_EQ(Param(request, "zelReqId"), "(missing)") << "uploads carry no request id";
        std::vector<std::pair<std::string, std::string>> sent;
        for (const auto& f : request["fields"])
            if (f["name"] != "file") sent.emplace_back(f["name"], f["value"]);
        EXPECT_EQ(sent, c.fields);
        const Json files = Files();
        ASSERT_EQ(files.size(), i + 1);
        EXPECT_EQ(files[i]["file_name"], c.fileName);
        EXPECT_EQ(files[i]["content_type"], c.mime);
        EXPECT_EQ(files[i]["size"], image.size());
        // What was stored comes back byte for byte from the address the service gave.
        const std::string url = UrlOf(answer);
        EXPECT_EQ(Download(url), image);
        if (i == 0) {
            EXPECT_FALSE(Download(url.substr(0, url.find("&key="))).has_value()) << "not without its key";
        }
    }
    // The token went as a bearer and is logged as a digest only.
    int bearers = 0;
    const Json last = backend.RequestLog("/zel/fileserver/upload/new").back();
    for (const auto& h : last["headers"])
        if (h[0] == "Authorization") {
            ++bearers;
            EXPECT_EQ(h[1].get<std::string>().rfind("sha256:", 0), 0u);
        }
    EXPECT_EQ(bearers, 1);
}

// The client id goes with every upload once the app information is in place, also while the
// start that stored it has not finished.
TEST_F(FileServer, TheClientIdGoesOnceTheAppInformationExists) {
    const Bytes image = Pattern(300);
    std::optional<Upload> during;
    Zel::V3SDKManager::SetInitStepHookForTests([&] {
        EXPECT_FALSE(Zel::V3SDKManager::Instance().isInit());
        SDKFileServer::UploadChatImage(
            image,
            [&](bool ok, const auto& m, const auto& d) {
                during = Upload{ok, m, d};
            },
            {}, "", Check::NoCheck, std::nullopt, "start");
    });
    const bool started = ZelTest::StartSdk(loop, backend, AppInfo());
    Zel::V3SDKManager::SetInitStepHookForTests({});
    ASSERT_TRUE(started);
    ASSERT_TRUE(Until([&] { return during.has_value(); }));
    EXPECT_TRUE(during->success) << during->message.value_or("");
    const Json logged = backend.RequestLog("/zel/chat2/chat/image/upload");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(Param(logged.back(), "client_id"), "demo:1.0");

    // Without app information (a process that never started the SDK) the uploads go without
    // it, but the profile bridge's picture upload always names the client.
    Zel::V3SDKManager::Instance().ResetInitForTests();
    Upload bare = Run([&](auto cb) {
        SDKFileServer::UploadChatImage(image, cb, {}, "", Check::NoCheck, std::nullopt, "start");
    });
    EXPECT_EQ(Param(backend.RequestLog("/zel/chat2/chat/image/upload").back(), "client_id"), "(missing)");
    bare = Run([&](auto cb) { SDKFileServer::UploadAvatar(image, cb, {}, "image/png", Check::NoCheck, {}); });
    EXPECT_EQ(Param(backend.RequestLog("/zel/gateway2/character/avatar").back(), "client_id"), ":");
}

TEST_F(FileServer, RefusalsNeverReachTheNetwork) {
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
    struct Case {
        std::string what, message;
        std::function<void(SDKFileServer::V3UploadCallBack)> call;
    };
    const Bytes file = Pattern(10);
    const std::vector<Case> cases = {
        {"named upload without a token", SDKFileServer::JWTTokenError,
         [&](auto cb) {
             SDKFileServer::UploadFile(file, cb, "a", {}, "image/png", "", Check::NoCheck, "", std::nullopt);
         }},
        {"chat image without a token", SDKFileServer::JWTTokenError,
         [&](auto cb) {
             SDKFileServer::UploadChatImage(file, cb, {}, "", Check::NoCheck, std::nullopt, "");
         }},
        {"chat file without MIME", "dataMime is null or empty",
         [&](auto cb) { SDKFileServer::UploadChatFile(file, "", cb, {}, "", std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Upload answer = Run(c.call);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.message, c.message);
        EXPECT_FALSE(answer.data.has_value());
    }
    std::optional<std::string> image;
    SDKFileServer::DownloadImage("", [&](bool, const auto& m, const auto&) { image = m.value_or(""); });
    EXPECT_EQ(image, "Url is empty.");
    Settle(0.3);
    EXPECT_TRUE(Files().empty());

    // The legacy Base64 image: one byte under 1 MiB goes, 1 MiB is refused; needs no token.
    std::vector<std::pair<bool, std::string>> legacy;
    auto keep = [&](bool ok, const std::string& m, const auto&) { legacy.emplace_back(ok, m); };
    for (size_t size : {size_t(1048576), size_t(1048575)}) {
        const Bytes bytes = Pattern(size);
        SDKFileServer::UploadImage(Engine::Base64::Encode(bytes), Check::StrongCheck, "gold", "image/png",
                                   "big name&x=1.png", keep, "dir");
    }
    SDKFileServer::UploadImage(std::string("not base64!"), Check::NoCheck, "", "", "", keep, "");
    ASSERT_TRUE(Until([&] { return legacy.size() == 3; }));
    EXPECT_EQ(legacy[0], std::pair(false, std::string("图片大于1M,请上传小于1M 的图片")));
    EXPECT_EQ(legacy[1], std::pair(false, std::string("图片大于1M,请上传小于1M 的图片")));
    EXPECT_TRUE(legacy[2].first) << legacy[2].second;
    const Json files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["size"], 1048575);
    EXPECT_EQ(files[0]["file_name"], "big name&x=1.png") << "a name cannot add parameters";
    EXPECT_EQ(files[0]["fields"]["check_type"], "StrongCheck");
}

TEST_F(FileServer, StreamedUploadReportsProgressAndSendsItsSettingsAsHeaders) {
    const auto dir = scope.Root() / "upload";
    std::filesystem::create_directories(dir);
    const Bytes content = Pattern(200 * 1024 + 17);
    const auto path = dir / "big \"report\".bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    std::ofstream(dir / "empty.bin").close();

    struct Progress {
        std::mutex mutex;
        std::vector<std::pair<int64_t, int64_t>> reports;
    };
    for (const auto& [file, size] :
         {std::pair(path, content.size()), std::pair(dir / "empty.bin", size_t(0))}) {
        SCOPED_TRACE(file.filename().string());
        auto progress = std::make_shared<Progress>();
        const Upload answer = Run([&](auto cb) {
            SDKFileServer::UploadFile(
                file.string(), cb,
                [progress](int64_t done, int64_t total) {
                    std::lock_guard lock(progress->mutex);
                    progress->reports.emplace_back(done, total);
                },
                "application/octet-stream", "gold", Check::WeakCheck, "dir-a",
                std::vector<Provider>{Provider::Google});
        });
        ASSERT_TRUE(answer.success) << answer.message.value_or("");
        EXPECT_EQ(answer.message, "Upload Success");
        std::lock_guard lock(progress->mutex);
        if (size == 0) {
            EXPECT_TRUE(progress->reports.empty()) << "an empty file reports no progress";
        } else {
            ASSERT_EQ(progress->reports.size(), (size + 65535) / 65536) << "one report per chunk of 64 KiB";
            EXPECT_EQ(progress->reports.back().first, int64_t(size));
            EXPECT_GT(progress->reports.back().second, int64_t(size))
                << "the content length counts head and tail";
            const Json logged = backend.RequestLog("/zel/fileserver/upload/new").back();
            std::map<std::string, std::string> headers;
            for (const auto& h : logged["headers"]) headers[h[0]] = h[1];
            EXPECT_EQ(headers["check_type"], "WeakCheck");
            EXPECT_EQ(headers["checker"], "google");
            EXPECT_EQ(headers["dir_prefix"], "dir-a");
            EXPECT_EQ(Param(logged, "client_id"), "demo:demo");
            EXPECT_EQ(Files().back()["file_name"], "big \"report\".bin");
        }
        EXPECT_EQ(Download(UrlOf(answer)).value_or(Bytes{1}),
                  Bytes(content.begin(), content.begin() + long(size)));
    }
    const Upload missing = Run([&](auto cb) {
        SDKFileServer::UploadFile((dir / "none.bin").string(), cb, {}, "", "", Check::NoCheck, "",
                                  std::nullopt);
    });
    EXPECT_FALSE(missing.success);
    EXPECT_NE(missing.message.value_or("").find("none.bin"), std::string::npos);
}

// The streamed upload has no total time-out of its own: one slower than the SDK's request
// limit completes; only a peer that stops taking bytes ends it, at the stall limit.
TEST_F(FileServer, StreamedUploadOutlastsTheRequestLimitAndEndsOnlyOnAStall) {
    const Zel::SdkSettings::Values sdkBefore = Zel::SdkSettings::Current();
    const Engine::Http::Defaults httpBefore = Engine::Http::GetDefaults();
    struct Restore {
        Zel::SdkSettings::Values sdk;
        Engine::Http::Defaults http;
        ~Restore() {
            Zel::SdkSettings::Set(sdk);
            Engine::Http::SetDefaults(http);
        }
    } restore{sdkBefore, httpBefore};
    Zel::SdkSettings::Values sdk = sdkBefore;
    sdk.totalTimeoutS = 1;
    ASSERT_FALSE(Zel::SdkSettings::Set(sdk));

    const auto path = scope.Root() / "slow.bin";
    const Bytes content = Pattern(1 << 20);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    auto upload = [&] {
        return Run([&](auto cb) {
            SDKFileServer::UploadFile(path.string(), cb, {}, "application/octet-stream", "gold",
                                      Check::NoCheck, "", std::nullopt);
        });
    };

    // About 2.5 s of reading: 8 KiB every 20 ms.
    ZelTest::AnswerPeer slow;
    ASSERT_TRUE(slow.Start(R"({"code":200,"result":{"en":{"visit_url":"u"}}})", {8192, 20, false}));
    ASSERT_TRUE(Zel::Names::SharedInstance().ParseServers(slow.NameAnswer("fileserver", "/f").dump()));
    const auto start = std::chrono::steady_clock::now();
    const Upload done = upload();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(done.success) << done.message.value_or("");
    EXPECT_EQ(done.message, "Upload Success");
    EXPECT_EQ(done.data, R"({"code":200,"result":{"en":{"visit_url":"u"}}})");
    EXPECT_GT(took, std::chrono::milliseconds(1500)) << "the upload outlasted the request limit";
    EXPECT_EQ(slow.Served(), 1);
    EXPECT_GT(slow.LastBodyBytes(), content.size());

    Engine::Http::Defaults http = httpBefore;
    http.lowSpeedSeconds = 1;
    ASSERT_EQ(Engine::Http::SetDefaults(http), Engine::Http::SettingResult::Applied);
    ZelTest::AnswerPeer stalled;
    ASSERT_TRUE(stalled.Start("{}", {8192, 0, true}));
    ASSERT_TRUE(Zel::Names::SharedInstance().ParseServers(stalled.NameAnswer("fileserver", "/f").dump()));
    const auto stallStart = std::chrono::steady_clock::now();
    const Upload cut = upload();
    EXPECT_FALSE(cut.success);
    EXPECT_FALSE(cut.message.value_or("").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - stallStart, std::chrono::seconds(10));
    EXPECT_EQ(stalled.Served(), 0);
}

TEST_F(FileServer, PermanentPathsFollowRegionGameEnvironmentAndCharacter) {
    const std::string en = Zel::Names::SharedInstance().GetServerUrl(Zel::ServerName::FileServerEN);
    const std::string cn = Zel::Names::SharedInstance().GetServerUrl(Zel::ServerName::FileServerCN);
    ASSERT_FALSE(en.empty());
    EXPECT_EQ(
        SDKFileServer::GenerateFilePathPrefix(SDKFileServer::Region::OVERSEA, "avatar", std::nullopt, "d"),
        en + "/demo/" + characterId + "/permanent/avatar");
    EXPECT_EQ(SDKFileServer::GenerateFilePathPrefix(SDKFileServer::Region::DOMESTIC, "", "c9", "d"),
              cn + "/demo/c9/permanent");
    const std::string expected = en + "/demo/" + characterId + "/permanent/normal/a.png";
    EXPECT_EQ(SDKFileServer::GenerateUploadPath(SDKFileServer::Region::OVERSEA, "  a.png ", "d"), expected);
    EXPECT_EQ(SDKFileServer::GenerateUploadPath(SDKFileServer::Region::OVERSEA, "/a.png", "d"), expected);
    Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId = "";
    EXPECT_EQ(SDKFileServer::GenerateUploadPath(SDKFileServer::Region::OVERSEA, "a.png", "fallback"),
              "fallback");
    EXPECT_EQ(SDKFileServer::GenerateFilePathPrefix(SDKFileServer::Region::OVERSEA, "avatar", "", "fallback"),
              "fallback");
    EXPECT_EQ(SDKFileServer::NetworkUserAgent("Zel/4.1 (Android)"), "ZelNetwork/4.1 (Android)");
    EXPECT_EQ(SDKFileServer::NetworkUserAgent("curl/8"), "ZelNetwork/curl/8");
    EXPECT_EQ(SDKFileServer::NetworkUserAgent(" "), " ");
}

class DevFileServer : public FileServer {
protected:
    Zel::SDKAppInfo AppInfo() override {
        auto app = FileServer::AppInfo();
        app.Env = Zel::Names::Env::dev;
        return app;
    }
};

TEST_F(DevFileServer, TheEnvironmentFollowsTheGameId) {
    const std::string en = Zel::Names::SharedInstance().GetServerUrl(Zel::ServerName::FileServerEN);
    ASSERT_FALSE(en.empty());
    EXPECT_EQ(SDKFileServer::GenerateFilePathPrefix(SDKFileServer::Region::OVERSEA, "avatar", "c1", ""),
              en + "/demo-dev/c1/permanent/avatar");
}

// A game version whose characters mean something in a query reaches the services as given.
class OddVersionFileServer : public FileServer {
protected:
    static constexpr const char* kVersion = "1.0+b&x=1#f g\u00e9";
    Zel::SDKAppInfo AppInfo() override {
        auto app = FileServer::AppInfo();
        app.GameVersion = kVersion;
        return app;
    }
};

TEST_F(OddVersionFileServer, ClientIdsReachTheServicesDecodedAsGiven) {
    const Bytes image = Pattern(300);
    const std::string given = std::string("demo:") + kVersion;
    struct Case {
        const char* what;
        std::string route, clientId;
        std::function<void(SDKFileServer::V3UploadCallBack)> call;
    };
    const std::vector<Case> cases = {
        {"framework upload", "/zel/fileserver/upload/new", given,
         [&](auto cb) {
             SDKFileServer::UploadFile(image, cb, {}, "image/png", "gold", Check::NoCheck, "", std::nullopt);
         }},
        {"named upload (the game id twice)", "/zel/fileserver/upload/new", "demo:demo",
         [&](auto cb) {
             SDKFileServer::UploadFile(image, cb, "a.png", {}, "image/png", "gold", Check::NoCheck, "",
                                       std::nullopt);
         }},
        {"avatar picture", "/zel/gateway2/character/avatar", given,
         [&](auto cb) {
             SDKFileServer::UploadAvatar(image, cb, {}, "image/png", Check::NoCheck, std::nullopt);
         }},
        {"user avatar through the bridge", "/zel/gateway2/character/avatar", given,
         [&](auto cb) {
             SDKFileServer::UploadUserAvatar(
                 image, [cb](bool ok, int, const std::string& m, auto) { cb(ok, m, std::nullopt); }, {},
                 "image/png", std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = backend.RequestLog(c.route).size();
        const Upload answer = Run(c.call);
        EXPECT_TRUE(answer.success) << answer.message.value_or("");
        const Json logged = backend.RequestLog(c.route);
        ASSERT_EQ(logged.size(), before + 1);
        EXPECT_EQ(Param(logged.back(), "client_id"), c.clientId);
    }
}

}  // namespace
