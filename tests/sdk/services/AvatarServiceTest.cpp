// The avatar operations against the local back end: picture and system-avatar changes with
// their fields and the cache refresh they bring, the refusals before any request, and the
// download's use of a fresh cached avatar of the asked region.

#include <gtest/gtest.h>
#include <sys/time.h>

#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/services/file/SDKFileServer.hpp"
#include "tests/sdk/services/ServiceCase.hpp"
#include "tests/support/Nginx.hpp"

namespace {

using Zel::Avatar;
using Zel::SDKFileServer;

// Wall-clock time in whole seconds, the unit in which CacheExpiryTimeSec is compared.
int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the download callback was given. The defaults stand for "no answer", so a timed-out wait
// yields a failed result that can still be read.
struct Downloaded {
    bool ok = false;
    int code = 0;
    std::string message;
    std::shared_ptr<Avatar> avatar;
};

struct Finish {
    bool ok = false;
    int code = 0;
    std::string message;
    SDKFileServer::AvatarsPtr avatars;
};

// Shared helpers for the avatar operations: one turns a callback into a return value, one reads
// the last stored upload and one builds a cache entry that is easy to tell from a refreshed one.
class AvatarService : public ZelTest::ServiceCase {
protected:
    // Starts the operation and runs the loop until its callback has come. It works as well for a
    // refusal answered inside the call, as the result is then already there when the wait begins.
    Finish Run(const std::function<void(Zel::OnZelFinish<SDKFileServer::AvatarsPtr>)>& call) {
        std::optional<Finish> got;
        call([&](bool ok, int code, const std::string& message, SDKFileServer::AvatarsPtr avatars) {
            got = Finish{ok, code, message, std::move(avatars)};
        });
        EXPECT_TRUE(Until([&] { return got.has_value(); })) << "no answer";
        // After a timeout the failure is already recorded, and a default result keeps the caller
        // from reading an empty optional.
        return got.value_or(Finish{});
    }
    // Needs at least one stored file, as it takes the last element without checking.
    Json LastFile() { return backend.Admin("GET", "/admin/files").Json()["files"].back(); }
    // Code 404 and the absent picture mark the entry as not refreshed. The old URL and the ids let
    // a test see which fields an upload changes and which it leaves alone.
    std::shared_ptr<Avatar> Cached(const std::string& avatarId, const std::string& frame) {
        auto a = std::make_shared<Avatar>();
        a->code = 404;
        a->url = "https://cdn/old";
        a->avatarId = avatarId;
        a->avatarFrameId = frame;
        a->CacheExpiryTimeSec = 4102444800;  // 2100
        a->Region = 0;
        return a;
    }
};

// One upload is answered with an avatar for each region and also updates the cached entry, of
// which only some fields change.
TEST_F(AvatarService, PictureUploadAnswersPerRegionAndRefreshesTheCache) {
    ASSERT_TRUE(SDKFileServer::CacheAvatar(characterId, Cached("sys-1", "")));
    const SDKFileServer::Bytes picture = {1, 2, 3, 4, 5};
    // The lambda takes the callback as auto because Run hands it a function built around its own
    // result.
    const Finish f = Run([&](auto cb) {
        SDKFileServer::UploadUserAvatar(picture, cb, {}, std::nullopt,
                                        std::vector{SDKFileServer::FileCheckProvider::Google});
    });
    EXPECT_TRUE(f.ok);
    // Code 2000 goes with success and 2001 with failure throughout these tests.
    EXPECT_EQ(f.code, 2000);
    ASSERT_TRUE(f.avatars);
    EXPECT_EQ(f.avatars->GetEnAvatar()->code, 200);
    EXPECT_NE(f.avatars->GetCnAvatar()->url.value_or(""), "");
    const Json file = LastFile();
    EXPECT_EQ(file["route"], "/gateway2/character/avatar");
    EXPECT_EQ(file["file_name"], "image.jpeg");
    EXPECT_EQ(file["content_type"], "image/jpeg");
    // Follows from the provider list given above. No check type was passed.
    EXPECT_EQ(file["fields"]["checker"], "google");
    EXPECT_EQ(file["character_id"], characterId);
    const auto cached = SDKFileServer::LoadCachedAvatar(characterId);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->code, 200);
    // The cached bytes are the ones sent, so no download is needed to show the new picture.
    EXPECT_EQ(cached->data, picture);
    EXPECT_EQ(cached->url, "https://cdn/old");  // url, region and expiry stay
    EXPECT_EQ(cached->avatarId, "sys-1");
}

// Changes the avatar id, the frame id or both, and checks that the request and the cache agree
// about which of them changed.
TEST_F(AvatarService, SystemAvatarChangesSendTheirIdsAndUpdateTheCache) {
    struct Case {
        std::string what;
        std::function<void(Zel::OnZelFinish<SDKFileServer::AvatarsPtr>)> call;
        Json fields;
        std::string id, frame;
    };
    using Check = SDKFileServer::FileCheckType;
    // Expected form fields list just the ids that were given. The id and frame columns hold the
    // cache's state afterwards: changing the frame to f-2 leaves sys-1 in place, and changing the
    // id to sys-2 leaves f-1.
    const std::vector<Case> cases = {
        {"id",
         [](auto cb) { SDKFileServer::UploadSystemAvatar("sys-2", cb, Check::NoCheck, {}, {}); },
         {{"avatar_id", "sys-2"}},
         "sys-2",
         "f-1"},
        {"frame",
         [](auto cb) { SDKFileServer::UploadSystemAvatarFrame("f-2", cb, Check::NoCheck, {}, {}); },
         {{"avatar_frame_id", "f-2"}},
         "sys-1",
         "f-2"},
        // A null id leaves the cached one; the frame changes.
        {"both, no id",
         [](auto cb) {
             SDKFileServer::UploadSystemAvatarAndFrame(std::nullopt, "f-3", cb, Check::NoCheck, {}, {});
         },
         {{"avatar_frame_id", "f-3"}},
         "sys-1",
         "f-3"},
        {"both",
         [](auto cb) {
             SDKFileServer::UploadSystemAvatarAndFrame("sys-4", "f-4", cb, Check::NoCheck, {}, {});
         },
         {{"avatar_id", "sys-4"}, {"avatar_frame_id", "f-4"}},
         "sys-4",
         "f-4"},
    };
    for (const auto& c : cases) {
        // Seeding again for each case undoes the change of the one before. Without it the second
        // case would find sys-2 instead of sys-1.
        ASSERT_TRUE(SDKFileServer::CacheAvatar(characterId, Cached("sys-1", "f-1")));
        const Finish f = Run(c.call);
        EXPECT_TRUE(f.ok) << c.what;
        EXPECT_EQ(f.code, 2000) << c.what;
        // Comparing the whole object also shows that an id left out is absent from the request,
        // not sent as an empty field.
        EXPECT_EQ(LastFile()["fields"], c.fields) << c.what;
        const auto cached = SDKFileServer::LoadCachedAvatar(characterId);
        ASSERT_TRUE(cached) << c.what;
        EXPECT_EQ(cached->avatarId, c.id) << c.what;
        EXPECT_EQ(cached->avatarFrameId, c.frame) << c.what;
        EXPECT_EQ(cached->code, 200) << c.what;
    }
    // A null id with nothing else is refused by the file service: no cache change.
    ASSERT_TRUE(SDKFileServer::CacheAvatar(characterId, Cached("sys-1", "f-1")));
    const Finish refused = Run(
        [](auto cb) { SDKFileServer::UploadSystemAvatarFrame(std::nullopt, cb, Check::NoCheck, {}, {}); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, 2001);
    // Still the seeded 404, so a refused change has not touched the entry.
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar(characterId)->code, 404);
}

// With no character token, both the upload and the download fail with code 2001 and their own
// message, and the back end's file count stays as it was.
TEST_F(AvatarService, RefusalsBeforeAnyRequest) {
    const size_t before = backend.Admin("GET", "/admin/files").Json()["files"].size();
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
    const Finish f = Run([](auto cb) { SDKFileServer::UploadUserAvatar({1}, cb, {}, "image/png", {}); });
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.code, 2001);
    EXPECT_EQ(f.message, "CharacterJwtToken is null.");
    std::optional<std::tuple<bool, int, std::string>> got;
    // No loop is run before the result is read, so the callback must have been called inside
    // DownloadAvatar.
    SDKFileServer::DownloadAvatar(
        characterId, 0, [&](bool ok, int code, const std::string& m, auto) { got.emplace(ok, code, m); });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::make_tuple(false, 2001, std::string("DownloadAvatar failed.JWT is null")));
    EXPECT_EQ(backend.Admin("GET", "/admin/files").Json()["files"].size(), before);
}

// Separates a served cache entry from an attempted download by taking the token away: the first
// succeeds with "From cached.", the second stops with the missing-token message.
TEST_F(AvatarService, DownloadServesAFreshCachedAvatarOfTheRegionOnly) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    struct Case {
        std::string what;
        int64_t expiry;
        int region;
        bool served;
    };
    // An entry is served only while its expiry lies after the current second, so an expiry equal
    // to now already counts as over. The 60 seconds of the fresh entries leave room for the test
    // to run. The last entry is just as fresh, but belongs to region 1 while region 0 is asked
    // for.
    const std::vector<Case> cases = {
        {"fresh", now + 60, 0, true}, {"expires this second", now, 0, false}, {"expiry 0", 0, 0, false},
        {"expiry -1", -1, 0, false},  {"other region", now + 60, 1, false},
    };
    // Without a token the download stops before the network, so a served cache is the only success.
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
    for (const auto& c : cases) {
        auto a = std::make_shared<Avatar>();
        a->code = 404;
        a->CacheExpiryTimeSec = c.expiry;
        a->Region = c.region;
        ASSERT_TRUE(SDKFileServer::CacheAvatar(characterId, a));
        std::optional<std::tuple<bool, int, std::string>> got;
        SDKFileServer::DownloadAvatar(characterId, 0,
                                      [&](bool ok, int code, const std::string& m, auto avatar) {
                                          got.emplace(ok, code, m);
                                          // The avatar is read only on success, as a refused
                                          // download need not bring one.
                                          if (ok) {
                                              EXPECT_EQ(avatar->code, 404) << c.what;
                                          }
                                      });
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(std::get<2>(*got), c.served ? "From cached." : "DownloadAvatar failed.JWT is null")
            << c.what;
    }
}

// A missing picture is a valid answer that gets cached too, so a second request within the day
// does not go out again.
TEST_F(AvatarService, MissingAvatarIsCachedWithItsCodeForADay) {
    // The back end keeps no avatar under the character's permanent path: the file service's 404.
    struct Got {
        bool ok = false;
        int code = 0;
        std::string message;
        std::shared_ptr<Avatar> avatar;
    };
    // Downloads for region 0 and waits. It works for both calls below, whether the answer comes
    // from the network or straight from the cache.
    const auto download = [&] {
        std::optional<Got> got;
        SDKFileServer::DownloadAvatar(characterId, 0,
                                      [&](bool ok, int code, const std::string& m, auto avatar) {
                                          got = Got{ok, code, m, avatar};
                                      });
        EXPECT_TRUE(Until([&] { return got.has_value(); }));
        return got.value_or(Got{});
    };
    const int64_t before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const Got first = download();
    // The flag says that the exchange was completed, not that a picture exists; the avatar's own
    // code carries the 404.
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.code, 2000);
    EXPECT_EQ(first.message, "Not Found");
    ASSERT_TRUE(first.avatar);
    EXPECT_EQ(first.avatar->code, 404);
    EXPECT_NE(first.avatar->url->find("/demo/" + characterId + "/permanent/avatar?zelTimestamp="),
              std::string::npos);
    // 86400 seconds are one day. The start time was taken before the request and gives the lower
    // bound; the extra 30 seconds above allow for a slow run.
    EXPECT_GE(first.avatar->CacheExpiryTimeSec, before + 86400);
    EXPECT_LE(first.avatar->CacheExpiryTimeSec, before + 86400 + 30);
    const auto cached = SDKFileServer::LoadCachedAvatar(characterId);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->code, 404);
    EXPECT_EQ(cached->Region, 0);
    const Got second = download();
    EXPECT_EQ(second.message, "From cached.");
    EXPECT_EQ(second.avatar->code, 404);
    // The URL carries a timestamp, so an equal one shows that the second answer reuses the first
    // entry.
    EXPECT_EQ(second.avatar->url, first.avatar->url);
}

// Compares the avatar route with the permanent upload route. A profile picture refreshes the
// cached avatar unless it goes to a folder of its own.
TEST_F(AvatarService, PictureUploadsRefreshTheCacheOfTheirCharacter) {
    using Check = SDKFileServer::FileCheckType;
    // The flag refreshed says whether the cached entry should hold the new picture and code 200
    // afterwards, or keep its seeded state.
    struct Case {
        std::string what, route;
        std::function<void(const SDKFileServer::Bytes&, SDKFileServer::V3UploadCallBack)> call;
        Json fields;
        bool refreshed;
    };
    // No case names a checker. On the avatar route a strong check fills in "google,aliyun", while
    // the profile route sends an empty value even with a weak check. The folder name changes the
    // file type from 1 to 3 and is sent as dir_suffix.
    const std::vector<Case> cases = {
        {"avatar, strong check",
         "/gateway2/character/avatar",
         [](const auto& b, auto cb) {
             SDKFileServer::UploadAvatar(b, cb, {}, "image/png", Check::StrongCheck, {});
         },
         {{"checker", "google,aliyun"}, {"check_type", "StrongCheck"}},
         true},
        {"profile",
         "/fileserver/upload/permanent",
         [](const auto& b, auto cb) {
             SDKFileServer::UploadProfile(b, cb, {}, "image/png", Check::WeakCheck, {}, std::nullopt);
         },
         {{"file_type", "1"}, {"checker", ""}, {"check_type", "WeakCheck"}, {"dir_suffix", ""}},
         true},
        {"profile, own folder",
         "/fileserver/upload/permanent",
         [](const auto& b, auto cb) {
             SDKFileServer::UploadProfile(b, cb, {}, "image/png", Check::NoCheck, {}, "album");
         },
         {{"file_type", "3"}, {"checker", ""}, {"check_type", "NoCheck"}, {"dir_suffix", "album"}},
         false},
    };
    uint8_t n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(SDKFileServer::CacheAvatar(characterId, Cached("sys-1", "")));
        // The counter makes each picture different, {9, 1}, then {9, 2}, then {9, 3}, so bytes
        // left by an earlier case cannot pass for a refresh.
        const SDKFileServer::Bytes picture = {9, ++n};
        std::optional<bool> done;
        c.call(picture, [&](bool ok, const auto&, const auto&) { done = ok; });
        ASSERT_TRUE(Until([&] { return done.has_value(); })) << c.what;
        EXPECT_TRUE(*done) << c.what;
        const Json file = LastFile();
        EXPECT_EQ(file["route"], c.route) << c.what;
        EXPECT_EQ(file["file_name"], "image.png") << c.what;
        EXPECT_EQ(file["fields"], c.fields) << c.what;
        const auto cached = SDKFileServer::LoadCachedAvatar(characterId);
        ASSERT_TRUE(cached) << c.what;
        // The cached data is optional, and an entry without data compares as different from the
        // picture. That is the expected result for the upload to its own folder.
        EXPECT_EQ(cached->data == picture, c.refreshed) << c.what;
        EXPECT_EQ(cached->code, c.refreshed ? 200 : 404) << c.what;
    }
}

// Starts an upload as one character and switches to the other before the answer is handled, then
// looks at which cache entry holds the picture.
TEST_F(AvatarService, PictureUploadsRefreshTheCharacterOfTheirOwnMoment) {
    // The avatar upload refreshes the character current when the answer arrives, the profile
    // upload the one current when it started: the character changes in between.
    const std::string first = characterId;
    const std::string second = SignInCharacter("service:2");
    ASSERT_FALSE(second.empty());
    using Check = SDKFileServer::FileCheckType;
    struct Case {
        std::string what;
        std::function<void(const SDKFileServer::Bytes&, SDKFileServer::V3UploadCallBack)> call;
        std::string refreshed, kept;
    };
    // The last two values name the character whose entry is refreshed and the one whose entry must
    // stay as seeded. They are swapped between the two uploads.
    const std::vector<Case> cases = {
        {"avatar",
         [](const auto& b, auto cb) {
             SDKFileServer::UploadAvatar(b, cb, {}, "image/png", Check::NoCheck, {});
         },
         second, first},
        {"profile",
         [](const auto& b, auto cb) {
             SDKFileServer::UploadProfile(b, cb, {}, "image/png", Check::NoCheck, {}, std::nullopt);
         },
         first, second},
    };
    // A reference into the live character data, so assigning to it switches the current character
    // without a new sign-in.
    auto& current = Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId;
    for (const auto& c : cases) {
        // Both entries are put back for each case, since the case before has refreshed one of
        // them.
        for (const auto& id : {first, second})
            ASSERT_TRUE(SDKFileServer::CacheAvatar(id, Cached("sys-1", "")));
        const SDKFileServer::Bytes picture = {7, 7, 7};
        current = first;
        std::optional<bool> done;
        c.call(picture, [&](bool ok, const auto&, const auto&) { done = ok; });
        current = second;  // answers are handed over on the main loop, so none has arrived yet
        ASSERT_TRUE(Until([&] { return done.has_value(); })) << c.what;
        EXPECT_TRUE(*done) << c.what;
        EXPECT_EQ(SDKFileServer::LoadCachedAvatar(c.refreshed)->data, picture) << c.what;
        // The other character's entry still has its seeded code, which rules out an upload that
        // refreshes both.
        EXPECT_EQ(SDKFileServer::LoadCachedAvatar(c.kept)->code, 404) << c.what;
    }
}

// The file service as object storage: nginx with the back end's certificate, named by the
// name service for both regions. The overseas one sends the ids and a max-age, the domestic
// one a repeated id and no cache lifetime (the app's file-service setting then applies).
class AvatarDownload : public ZelTest::ServiceCase {
protected:
    // Starts the storage server and points the two region names at it. Each region gets its own
    // path prefix, which selects the header rules below.
    void PrepareBackend() override {
        if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
        root = scope.Root() / "cdn";
        std::filesystem::create_directories(root);
        QvnTest::NginxConfig config;
        config.root = root;
        config.tls = true;
        config.cert = backend.Ca().serverCert;
        config.key = backend.Ca().serverKey;
        // The overseas rules use one header family for the avatar id and another for the frame id,
        // so both spellings have to be understood. The domestic rules repeat one header and send
        // no frame id at all.
        config.locations = R"(
    location /en/ {
      add_header x-oss-meta-sys-avatar-id "sys-7";
      add_header x-amz-meta-sys-avatar-frame-id "frame-3";
      add_header Cache-Control "max-age=3600";
    }
    location /cn/ {
      add_header x-amz-meta-sys-avatar-id "a";
      add_header x-amz-meta-sys-avatar-id "b";
    })";
        std::string error;
        ASSERT_TRUE(nginx.Start(config, scope.Root() / "nginx", &error)) << error;
        ASSERT_TRUE(ZelTest::SeedEndpoint(backend, "fileserver-cdn-en-addr", nginx.TlsPort(), "/en"));
        ASSERT_TRUE(ZelTest::SeedEndpoint(backend, "fileserver-cdn-cn-addr", nginx.TlsPort(), "/cn"));
    }
    Zel::SDKAppInfo AppInfo() override {
        Zel::SDKAppInfo app = ServiceCase::AppInfo();
        app.FileServer = Zel::FileServerConfig{};
        // Ten minutes, clearly different from the 3600 seconds in the overseas header, so the
        // expiry shows which of the two sources was used.
        app.FileServer->AvatarExpireDuration = 600;
        return app;
    }
    // The character's avatar on the region's storage, last modified at `modified`.
    void Store(const std::string& region, const std::string& bytes, int64_t modified) {
        // The folders follow the path of the avatar's URL: region, "demo", the character's id and
        // "permanent".
        const auto dir = root / region / "demo" / characterId / "permanent";
        std::filesystem::create_directories(dir);
        QvnTest::WriteFile(dir / "avatar", bytes);
        // Sets access and modification time. nginx sends the modification time as Last-Modified,
        // which makes the expected expiry of the overseas copy an exact number.
        const timeval times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(::utimes((dir / "avatar").c_str(), times), 0);
    }
    // Runs one download to its end. A timeout is recorded as a failure and gives the default
    // result, so the checks that follow still have something to read.
    Downloaded Download(int region) {
        std::optional<Downloaded> got;
        SDKFileServer::DownloadAvatar(characterId, region,
                                      [&](bool ok, int code, const std::string& m, auto avatar) {
                                          got = Downloaded{ok, code, m, avatar};
                                      });
        EXPECT_TRUE(Until([&] { return got.has_value(); })) << "no answer";
        return got.value_or(Downloaded{});
    }
    // Gives the picture as readable text, and "(none)" for a missing avatar or missing data so
    // that neither is mistaken for an empty picture.
    static std::string Text(const std::shared_ptr<Avatar>& a) {
        return a && a->data ? std::string(a->data->begin(), a->data->end()) : std::string("(none)");
    }

    QvnTest::NginxServer nginx;
    std::filesystem::path root;
};

// Downloads the domestic and then the overseas picture, checks where ids and expiry come from, and
// finally asks again after the stored file has changed.
TEST_F(AvatarDownload, PictureComesWithItsIdsAndExpiryAndIsServedFromTheCacheAfterwards) {
    // Two minutes in the past, so an expiry counted from the last change differs clearly from one
    // counted from now.
    const int64_t modified = NowSeconds() - 120;
    Store("en", "overseas picture", modified);
    Store("cn", "domestic picture", modified);

    // Without a max-age the app's file-service setting gives the lifetime, counted from now.
    const int64_t before = NowSeconds();
    const Downloaded cn = Download(1);
    EXPECT_TRUE(cn.ok);
    EXPECT_EQ(cn.code, 2000);
    EXPECT_EQ(cn.message, "OK") << "the status line's text";
    ASSERT_TRUE(cn.avatar);
    EXPECT_EQ(cn.avatar->code, 200);
    EXPECT_EQ(Text(cn.avatar), "domestic picture");
    // The two values of the repeated header are joined with a comma.
    EXPECT_EQ(cn.avatar->avatarId, "a,b");
    // A frame header that was not sent gives an empty string, not a missing value.
    EXPECT_EQ(cn.avatar->avatarFrameId, "");
    EXPECT_GE(cn.avatar->CacheExpiryTimeSec, before + 600);
    // The clock is read again for the upper bound, so the time the download took cannot make the
    // check fail.
    EXPECT_LE(cn.avatar->CacheExpiryTimeSec, NowSeconds() + 600);
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar(characterId)->Region, 1);

    // The fresh domestic copy does not answer for the overseas region, which replaces it.
    const Downloaded en = Download(0);
    // The cached entry is fresh but marked region 1, so this request goes to the storage and its
    // result takes over the character's single entry.
    EXPECT_TRUE(en.ok);
    ASSERT_TRUE(en.avatar);
    EXPECT_NE(en.message, "From cached.");
    EXPECT_EQ(en.avatar->code, 200);
    EXPECT_EQ(Text(en.avatar), "overseas picture");
    EXPECT_EQ(en.avatar->avatarId, "sys-7");
    EXPECT_EQ(en.avatar->avatarFrameId, "frame-3");             // from the second header name
    EXPECT_EQ(en.avatar->CacheExpiryTimeSec, modified + 3600);  // from the last change, not from now
    EXPECT_EQ(en.avatar->Region, 0);
    EXPECT_NE(en.avatar->url->find("/en/demo/" + characterId + "/permanent/avatar?zelTimestamp="),
              std::string::npos);
    const auto cached = SDKFileServer::LoadCachedAvatar(characterId);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->Region, 0);
    EXPECT_EQ(Text(cached), "overseas picture");

    // Changed on the storage, but the cached copy is still fresh: no request.
    Store("en", "newer picture", NowSeconds());
    const Downloaded again = Download(0);
    EXPECT_EQ(again.message, "From cached.");
    // The file on the storage now holds "newer picture"; getting the old text back shows that the
    // answer came from the cached copy.
    EXPECT_EQ(Text(again.avatar), "overseas picture");
    EXPECT_EQ(again.avatar->avatarId, "sys-7");
    EXPECT_EQ(again.avatar->url, en.avatar->url);
}

TEST_F(AvatarDownload, UnreachableFileServiceAnswersWithoutCodeAndCachesNothing) {
    // Stopped after its address was registered, so the name still resolves but nothing answers
    // there.
    nginx.Stop();
    const Downloaded got = Download(0);
    EXPECT_TRUE(got.ok);  // the exchange is over; the avatar's code tells there is no picture
    EXPECT_EQ(got.code, 2000);
    EXPECT_EQ(got.message, "") << "no answer, no status text";
    ASSERT_TRUE(got.avatar);
    // With no HTTP answer there is no status to take over, and the avatar's code is -1. Unlike a
    // 404, this outcome is not cached, so the next request can try the network again.
    EXPECT_EQ(got.avatar->code, -1);
    EXPECT_FALSE(got.avatar->data.has_value());
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar(characterId), nullptr);
}

}  // namespace
