// The avatar record, the per-region answer and the avatar cache file: its byte layout, the
// damaged files that read as missing (and are deleted), the expiry read from response headers,
// and the cache updates that follow an avatar change.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Log.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/file/SDKFileServer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Zel::Avatar;
using Zel::AvatarIOManager;
using Zel::SDKFileServer;
namespace fs = std::filesystem;

// A missing file yields an empty string and no error, so compare the result with content that is
// not empty.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// An ofstream does not create folders, so the parent is made first. The temporary stream closes at
// the end of the statement, so the bytes are on file before the next read.
void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The expiry has eight different bytes, so a swapped order or a lost half would show up. Callers
// vary the fill byte to tell one image from another.
std::shared_ptr<Avatar> Sample(uint8_t fill, size_t size) {
    auto avatar = std::make_shared<Avatar>();
    avatar->code = 200;
    avatar->url = "https://cdn/a?b=1";
    avatar->avatarId = "sys-7";
    avatar->avatarFrameId = "";
    avatar->data = Avatar::Bytes(size, fill);
    avatar->CacheExpiryTimeSec = 0x0102030405060708;
    avatar->Region = 1;
    return avatar;
}

// gtest builds a new fixture for each test, so each one gets its own scope.
class AvatarCache : public testing::Test {
protected:
    ZelTest::SdkScope scope;
};

// Pins the exact bytes, since files already on a device must stay readable. The code 404 is 0x194,
// hence 94 01 00 00. A text or the data is a four-byte length followed by its bytes, and a length
// of -1 stands for none. The expiry takes eight bytes and the region four, 36 in total here.
TEST_F(AvatarCache, FileHoldsTheFieldsLittleEndianInOrder) {
    Avatar avatar;
    avatar.code = 404;
    avatar.url = "u1";
    avatar.avatarId = std::nullopt;
    avatar.avatarFrameId = "";
    avatar.data = Avatar::Bytes{0xAA, 0xBB};
    avatar.CacheExpiryTimeSec = -2;
    avatar.Region = 1;
    // The explicit lengths matter: built from a bare literal, each string would end at its first
    // zero byte. The null id and the empty frame id both give length -1.
    const std::string expected = std::string("\x94\x01\x00\x00", 4) + std::string("\x02\x00\x00\x00u1", 6) +
                                 std::string("\xff\xff\xff\xff", 4) + std::string("\xff\xff\xff\xff", 4) +
                                 std::string("\x02\x00\x00\x00\xaa\xbb", 6) +
                                 std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8) +
                                 std::string("\x01\x00\x00\x00", 4);
    EXPECT_EQ(AvatarIOManager::Encode(avatar), expected);

    ASSERT_TRUE(SDKFileServer::CacheAvatar("c1", std::make_shared<Avatar>(avatar)));
    const std::string path = SDKFileServer::AvatarCachePath("c1");
    // The cache file sits two levels below this folder, not directly in it.
    EXPECT_EQ(fs::path(path).parent_path().parent_path().filename(), "ZelAvatarCacheNew");
    EXPECT_EQ(Slurp(path), expected);

    // Texts written as none read back empty, not null; no data stays no data.
    Avatar bare;
    bare.code = 403;
    ASSERT_TRUE(SDKFileServer::CacheAvatar("c2", std::make_shared<Avatar>(bare)));
    // Null and empty texts share one encoding, so the reader cannot tell them apart and picks
    // empty. Data does keep the difference.
    const auto back = SDKFileServer::LoadCachedAvatar("c2");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, std::optional<std::string>(""));
    EXPECT_EQ(back->avatarId, std::optional<std::string>(""));
    EXPECT_EQ(back->avatarFrameId, std::optional<std::string>(""));
    EXPECT_FALSE(back->data.has_value());
    EXPECT_EQ(back->code, 403);
}

TEST_F(AvatarCache, ReadsKeepTheirOwnBytesAcrossTheSharedBuffer) {
    // The second image is larger than the scratch buffer, the third smaller than both.
    const std::vector<std::pair<std::string, std::shared_ptr<Avatar>>> stored = {
        {"big", Sample(0x11, 60000)}, {"huge", Sample(0x22, 120000)}, {"small", Sample(0x33, 10)}};
    for (const auto& [id, avatar] : stored) ASSERT_TRUE(SDKFileServer::CacheAvatar(id, avatar));
    std::vector<std::shared_ptr<Avatar>> read;
    // All three are loaded before any is compared. If a returned avatar merely pointed into the
    // shared buffer, a later load would have overwritten its bytes by then.
    for (const auto& [id, avatar] : stored) read.push_back(SDKFileServer::LoadCachedAvatar(id));
    for (size_t i = 0; i < stored.size(); ++i) {
        ASSERT_TRUE(read[i]) << stored[i].first;
        EXPECT_EQ(read[i]->data, stored[i].second->data) << stored[i].first;
        EXPECT_EQ(read[i]->url, stored[i].second->url);
        EXPECT_EQ(read[i]->avatarId, "sys-7");
        EXPECT_EQ(read[i]->CacheExpiryTimeSec, 0x0102030405060708);
        EXPECT_EQ(read[i]->Region, 1);
    }
    // The buffer grows for the largest image and does not shrink for the small one read after it.
    // The instance is shared by the whole process, so only a lower bound can be checked.
    EXPECT_GE(AvatarIOManager::Instance().ScratchCapacity(), 120000u);
}

TEST_F(AvatarCache, DamagedFilesReadAsMissingAndAreDeleted) {
    const std::string whole = AvatarIOManager::Encode(*Sample(0x44, 100));
    std::string hugeUrl = whole;
    // The url length follows the four-byte code, hence offset 4. The new value is 2147483647, so a
    // reader that allocated before checking the remaining bytes would ask for 2 GB.
    hugeUrl.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));  // url longer than the file
    std::string hugeData = AvatarIOManager::Encode(Avatar{});
    // In an empty avatar the code and three text lengths take four bytes each, which puts the data
    // length at offset 16. The value written is 1073741824.
    hugeData.replace(16, 4, std::string("\x00\x00\x00\x40", 4));
    // The tail after the data is 12 bytes, eight of expiry and four of region. Cutting 40 bytes
    // therefore removes 28 of the 100 data bytes, while cutting one leaves the region a byte
    // short.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"code cut", whole.substr(0, 3)},
        {"inside the data", whole.substr(0, whole.size() - 40)},
        {"region cut", whole.substr(0, whole.size() - 1)},
        {"url length past the end", hugeUrl},
        {"data length past the end", hugeData},
    };
    for (const auto& [what, bytes] : cases) {
        const std::string path = SDKFileServer::AvatarCachePath("bad");
        // Each load is expected to delete the file, so it has to be written again for every case.
        Put(path, bytes);
        EXPECT_EQ(SDKFileServer::LoadCachedAvatar("bad"), nullptr) << what;
        EXPECT_FALSE(fs::exists(path)) << what;
    }
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar("never-stored"), nullptr);
    // Removing reports false when there was no file, which sets it apart from a real deletion.
    EXPECT_FALSE(SDKFileServer::RemoveCacheAvatar("never-stored"));
}

TEST_F(AvatarCache, CharacterIdsThatAreNoFileNameHaveNoCache) {
    // An empty path is the sign of a refused id. Storing and loading must then fail too, so that
    // "../escape" cannot reach outside the cache folder.
    for (const std::string id : {"", " ", "..", "../escape", "a/b"}) {
        EXPECT_EQ(SDKFileServer::AvatarCachePath(id), "") << id;
        EXPECT_FALSE(SDKFileServer::CacheAvatar(id, Sample(1, 1))) << id;
        EXPECT_EQ(SDKFileServer::LoadCachedAvatar(id), nullptr) << id;
    }
    // The id is valid here, so the refusal comes from the null avatar alone.
    EXPECT_FALSE(SDKFileServer::CacheAvatar("ok", nullptr));
    ASSERT_TRUE(SDKFileServer::CacheAvatar("ok", Sample(1, 1)));
    EXPECT_TRUE(SDKFileServer::RemoveCacheAvatar("ok"));
    EXPECT_FALSE(fs::exists(SDKFileServer::AvatarCachePath("ok")));
}

TEST_F(AvatarCache, UpdatesRewriteOnlyWhenTheFunctionSaysSo) {
    ASSERT_TRUE(SDKFileServer::CacheAvatar("u", Sample(5, 3)));
    // Builds the callback handed to the cache. Its result is that of SetAvatarId, true only if the
    // id changed, and it decides whether the file is written again.
    const auto update = [](const std::optional<std::string>& id, bool setNull) {
        return [id, setNull](const std::shared_ptr<Avatar>& a) { return a->SetAvatarId(id, setNull); };
    };
    // Null is not allowed as a new id here, so the callback returns false and "sys-7" stays. The
    // call still returns true: its result means no failure, not that something was written.
    EXPECT_TRUE(SDKFileServer::UpdateAvatarCache("u", update(std::nullopt, false)));
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar("u")->avatarId, "sys-7");
    EXPECT_TRUE(SDKFileServer::UpdateAvatarCache("u", update("sys-7", true)));
    EXPECT_TRUE(SDKFileServer::UpdateAvatarCache("u", update("sys-9", false)));
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar("u")->avatarId, "sys-9");
    // A null id clears it when allowed; it reads back as empty text.
    EXPECT_TRUE(SDKFileServer::UpdateAvatarCache("u", update(std::nullopt, true)));
    EXPECT_EQ(SDKFileServer::LoadCachedAvatar("u")->avatarId, "");
    // Nothing cached: true, nothing written.
    EXPECT_TRUE(SDKFileServer::UpdateAvatarCache("none", update("x", true)));
    EXPECT_FALSE(fs::exists(SDKFileServer::AvatarCachePath("none")));
    EXPECT_FALSE(SDKFileServer::UpdateAvatarCache("", update("x", true)));
    // An avatar is cached under "u", so only the missing function can cause this false.
    EXPECT_FALSE(SDKFileServer::UpdateAvatarCache("u", nullptr));
}

TEST(AvatarRecord, IdSettersAndCacheableCodes) {
    Avatar a;
    EXPECT_FALSE(a.SetAvatarId("", true));  // null and empty are equal
    EXPECT_TRUE(a.SetAvatarId("1", false));
    EXPECT_FALSE(a.SetAvatarId("1", true));
    // Without the flag a null id is ignored, so "1" is still set and the next call has something
    // to clear.
    EXPECT_FALSE(a.SetAvatarId(std::nullopt, false));
    EXPECT_TRUE(a.SetAvatarId(std::nullopt, true));
    EXPECT_FALSE(a.avatarId.has_value());
    // Besides success, 403 and 404 may be cached as well, whereas -1 and 500 may not.
    for (const auto& [code, cacheable] :
         std::vector<std::pair<int, bool>>{{200, true}, {403, true}, {404, true}, {-1, false}, {500, false}})
        EXPECT_EQ(a.UpdateCode(code).IsCanCache(), cacheable) << code;
}

TEST(AvatarRecord, AvatarsFromAnswers) {
    using Json = nlohmann::json;
    // Three kinds of entry: a complete one, one whose code is text instead of a number, and one
    // that is not an object at all.
    const Json answer = {{"result",
                          {{"cn", {{"code", 200}, {"visit_url", "https://cn/x"}}},
                           {"en", {{"code", "bad"}, {"visit_url", "https://en/x"}}},
                           {"note", "not an object"}}}};
    const auto avatars = Zel::Avatars::CreateFromDict(&answer, "result");
    ASSERT_TRUE(avatars);
    // The entry that is no object is skipped without spoiling the other two.
    EXPECT_EQ(avatars->Count(), 2u);
    EXPECT_EQ(avatars->GetCnAvatar()->code, 200);
    EXPECT_EQ(avatars->GetAvatar(1)->url, "https://cn/x");
    // Number 1 is the "cn" entry and 0 the "en" one. The unreadable code becomes 0, but the entry
    // and its url are kept.
    EXPECT_EQ(avatars->GetAvatar(0)->code, 0);
    EXPECT_EQ(avatars->GetAvatar(std::string(" ")), nullptr);
    // The map as JSON text, and the dictionary itself under a blank key.
    const Json text = {{"result", answer["result"].dump()}};
    EXPECT_EQ(Zel::Avatars::CreateFromDict(&text, "result")->GetEnAvatar()->url, "https://en/x");
    EXPECT_EQ(Zel::Avatars::CreateFromDict(&answer["result"], "")->Count(), 2u);
    const Json wrong = {{"result", 5}};
    // A number is neither a map nor JSON text, so the whole answer is null, the same result as for
    // a missing key or a null dictionary.
    EXPECT_EQ(Zel::Avatars::CreateFromDict(&wrong, "result"), nullptr);
    EXPECT_EQ(Zel::Avatars::CreateFromDict(&answer, "missing"), nullptr);
    EXPECT_EQ(Zel::Avatars::CreateFromDict(nullptr, "result"), nullptr);
}

// The failure log writes the dictionary it was given; a caller that did not bound its depth
// must not crash the writer: levels past the answers' depth are written as "...".
TEST(AvatarRecord, FailureLogOfADeepValueIsBounded) {
    using Json = nlohmann::json;
    ZelTest::SdkScope scope;
    // The checks below read the failure message from the log, so internal logging has to be on.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Json dic = Json::object();
    Json* at = &dic["other"];
    // Each pass adds one level and moves the pointer into it, giving 300001 nested arrays.
    // Building by loop avoids recursion here, while a writer that recursed through every level
    // could run out of stack. The pointer stays valid because no array grows after its only
    // element is added.
    for (int i = 0; i < 300000; ++i) {
        *at = Json::array();
        at->push_back(Json::array());
        at = &(*at)[0];
    }
    Engine::LogCapture console;
    // The key "result" is absent, which leads to the failure path that logs the dictionary.
    EXPECT_EQ(Zel::Avatars::CreateFromDict(&dic, "result"), nullptr);
    EXPECT_TRUE(console.Contains(R"(dictionary invalid.dictKey=result dic={"other":[[[)"));
    // The cut leaves a quoted "..." and still closes the brackets, so the logged text stays well
    // formed.
    EXPECT_TRUE(console.Contains(R"("..."]]])"));
    // A shallow value is written whole.
    const Json shallow = {{"a", {{"b", {1, "x"}}}}};
    EXPECT_EQ(Zel::Avatars::CreateFromDict(&shallow, "result"), nullptr);
    EXPECT_TRUE(console.Contains(R"(dic={"a":{"b":[1,"x"]}})"));
}

TEST(AvatarRecord, ExpiryFromHeaders) {
    // Tue, 03 Mar 2026 08:00:00 GMT
    const int64_t t = 1772524800;
    struct Case {
        std::optional<std::string> modified, control;
        int64_t expected;
    };
    // Both headers must parse in full, otherwise the fallback -1 comes back. A bare "0" counts as
    // an age, giving t itself. The 1970 row gives 0 + 5 = 5, so a date of zero is a real value and
    // not a missing one. Extra directives, a negative age and a one-digit day are refused. In the
    // last row the age alone fits in 64 bits, but adding t would overflow.
    const std::vector<Case> cases = {
        {"Tue, 03 Mar 2026 08:00:00 GMT", "max-age=3600", t + 3600},
        {"Tue, 03 Mar 2026 08:00:00 GMT", "0", t},
        {"Thu, 01 Jan 1970 00:00:00 GMT", "max-age=5", 5},
        {"Tue, 03 Mar 2026 08:00:00 GMT", "public, max-age=60", -1},
        {"Tue, 03 Mar 2026 08:00:00 GMT", "max-age=-5", -1},
        {"Wed, 03 Mar 2026 08:00:00 GMT", "max-age=60", -1},  // wrong day name
        {"2026-03-03T08:00:00Z", "max-age=60", -1},
        {"Tue, 3 Mar 2026 08:00:00 GMT", "max-age=60", -1},
        {std::nullopt, "max-age=60", -1},
        {"Tue, 03 Mar 2026 08:00:00 GMT", " ", -1},
        {"Tue, 03 Mar 2026 08:00:00 GMT", "max-age=9223372036854775807", -1},
    };
    // The third argument is the value to return when no expiry can be worked out.
    for (const auto& c : cases)
        EXPECT_EQ(Zel::AvatarExpiryFromHeaders(c.modified, c.control, -1), c.expected)
            << c.modified.value_or("(none)") << " / " << c.control.value_or("(none)");
}

}  // namespace
