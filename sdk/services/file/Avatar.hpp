#pragma once
// A character's avatar as downloaded or cached, the per-region answer of an avatar change,
// and the cache of one avatar per character on disk.
//
// The cache file holds, little-endian and without header: code (int32), url, avatarId and
// avatarFrameId (each an int32 byte length, -1 for none, then UTF-8 bytes), data (int32
// length, -1 for none, then bytes), CacheExpiryTimeSec (int64, Unix seconds), Region (int32).
// Every length is bounded by the bytes left; a file that does not read is deleted and counts
// as missing. Files are replaced atomically, so a crash leaves the old or the new one.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zel {

struct Avatar {
    using Bytes = std::vector<uint8_t>;
    static constexpr int HttpSucceed = 200;

    int32_t code = 0;
    std::optional<std::string> url;
    std::optional<std::string> avatarId;
    std::optional<std::string> avatarFrameId;
    std::optional<Bytes> data;
    int64_t CacheExpiryTimeSec = 0;
    int32_t Region = 0;
    int32_t HttpNotFound = 404;

    // Whether the id changed: null with enableSetNull false, or the same value (null and
    // empty alike), leaves it.
    bool SetAvatarId(const std::optional<std::string>& sysAvatarId, bool enableSetNull);
    bool SetAvatarFrameId(const std::optional<std::string>& sysAvatarFrameId, bool enableSetNull);
    bool SetCustomImageData(const Bytes& customData);
    Avatar& UpdateCode(int newCode);
    // 200, 403 and 404 only.
    bool IsCanCache() const;
    std::string ToString() const;
};

// Avatars by region key: "cn" for the domestic, "en" for the overseas file service.
class Avatars {
public:
    std::shared_ptr<Avatar> GetAvatar(const std::string& region) const;
    // "cn" for any non-zero region, "en" for 0.
    std::shared_ptr<Avatar> GetAvatar(int region) const;
    std::shared_ptr<Avatar> GetCnAvatar() const { return GetAvatar(std::string("cn")); }
    std::shared_ptr<Avatar> GetEnAvatar() const { return GetAvatar(std::string("en")); }
    void Set(const std::string& key, std::shared_ptr<Avatar> avatar) { m_items[key] = std::move(avatar); }
    size_t Count() const { return m_items.size(); }

    // From an answer: with a blank key the dictionary is the region map, else the value under
    // the key (an object, or JSON text of one). Null when there is no such map.
    static std::shared_ptr<Avatars> CreateFromDict(const nlohmann::json* dic, const std::string& dictKey);

private:
    std::map<std::string, std::shared_ptr<Avatar>> m_items;
};

// Not safe for two threads at once: one scratch buffer serves every read.
class AvatarIOManager {
public:
    static constexpr size_t ScratchSize = 51200;

    static AvatarIOManager& Instance();

    // The file form of the avatar.
    static std::string Encode(const Avatar& avatar);
    // Nothing when the bytes are not a whole record (the reason in *error).
    static std::optional<Avatar> Decode(std::string_view bytes, std::string* error = nullptr);

    // Whether the file exists afterwards.
    bool WriteAvatarToFile(const std::string& path, const Avatar& avatar);
    // Nothing for a missing file; a file that does not read is deleted.
    std::shared_ptr<Avatar> ReadAvatarFromFile(const std::string& path, const std::string& characterId);

    size_t ScratchCapacity() const { return m_buffer.capacity(); }

private:
    AvatarIOManager();
    std::vector<char> m_buffer;
};

// The expiry, in Unix seconds, that "last-modified" and "cache-control" ("max-age=N") give:
// last modification plus max-age; `def` when either is missing or does not parse.
int64_t AvatarExpiryFromHeaders(const std::optional<std::string>& lastModified,
                                const std::optional<std::string>& cacheControl, int64_t def);
// "ddd, dd MMM yyyy HH:mm:ss GMT" to Unix seconds.
std::optional<int64_t> ParseHttpDate(std::string_view text);

}  // namespace Zel
