#pragma once
// One bundle manifest file: every bundle with its hash, CRC, size, groups and dependencies,
// the bundle of each asset path, sprites and atlases, and the address book.
//
// The file is a ZIP archive with one deflated entry "BundleDatas" (the reader takes the
// first entry, whatever its name) holding a little-endian body whose texts, bundle hashes
// excepted, are stored once in a string pool and referred to by index.
//
// The reader treats the file as hostile: every count is bounded by the bytes that remain,
// the entry's inflated size is capped, and names that later become paths are checked
// (bundle names one path component, hashes 32 hex digits, asset paths relative without
// ".."). A failure throws ManifestFormatError (or the pool's errors).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle/Hash128.hpp"
#include "resources/Runtime/Bundle/Address.hpp"
#include "resources/Runtime/Bundle/TextList.hpp"
#include "resources/Runtime/Utility/CompactStringMap.hpp"
#include "resources/Runtime/Utility/OrderedStringMap.hpp"

namespace Qvn::ResourceManagement {

class ManifestFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BundleName {
    std::string bundleName;
};

// A bundle's record is also the record of its name that the asset paths of the bundle share.
struct BundleData : BundleName {
    std::string bundleHash;  // 32 hex digits: the download-cache key and the CDN file name
    uint32_t bundleCrc = 0;
    bool bundleInPack = false;
    bool isStreamedAssets = false;
    std::string groups;  // download groups, ';'-separated
    TextList bundleDependencies;
    int64_t bundleSize = 0;
    std::vector<std::string> bundleAssets;  // filled by CollectAllBundleAssets only

    bool IsOnDemand() const { return !bundleInPack; }
    // The groups split at ';' (empty pieces kept); memoised per distinct text, shared:
    // callers must not change it.
    const std::vector<std::string>& Groups() const { return GetGroups(groups); }
    static const std::vector<std::string>& GetGroups(std::string_view groups);

    // The all-zero hash when the text is not 32 hex digits.
    Engine::Hash128 bundleHash128() const {
        return Engine::Hash128::Parse(bundleHash).value_or(Engine::Hash128{});
    }
    void SetBundleHash128(const Engine::Hash128& h) { bundleHash = h.ToString(); }
};

struct SpriteInfo {
    std::string atlasPath;
    std::string spriteName;
};

class BundleDatas {
public:
    static constexpr int32_t kNewVersion = 7;
    static constexpr size_t kMaxBodyBytes = 256u << 20;

    using DataMap = OrderedStringMap<std::shared_ptr<BundleData>>;

    int32_t Version = kNewVersion;
    DataMap Datas;
    // Entries that name the same bundle share one (immutable) record.
    CompactStringMap<std::shared_ptr<const BundleName>> Names;
    OrderedStringMap<std::shared_ptr<SpriteInfo>> Sprites;
    OrderedStringMap<std::string> Atlases;
    ResourceManagement::Address Address;

    // Writes the archive: the body is built first, so a failure leaves an existing file
    // as it was; the file is replaced through a temporary file. Throws.
    static void Serialize(const std::filesystem::path& path, const BundleDatas& o);
    static std::vector<uint8_t> SerializeToBytes(const BundleDatas& o);
    static std::vector<uint8_t> WriteBody(const BundleDatas& o);

    // Reads an archive held in memory; throws. With `folded` (an empty case-insensitive map),
    // the bundles go into it, as `folded->AddAll(Datas)` would put them, and Datas is left
    // empty; when two names are equal but for case (AddAll's error), Datas gets them all and
    // `folded` is left empty.
    static std::unique_ptr<BundleDatas> Deserialize(std::span<const uint8_t> archive,
                                                    DataMap* folded = nullptr);
    // Reads a file; throws. `folded` as above.
    static std::unique_ptr<BundleDatas> ReadFile(const std::filesystem::path& path,
                                                 DataMap* folded = nullptr);
    // Reads a file; on any failure logs "Deserialize bundleDatas failed: ..." and gives nothing.
    static std::unique_ptr<BundleDatas> Deserialize(const std::filesystem::path& path);
    // The body alone (the entry's bytes); throws.
    static std::unique_ptr<BundleDatas> ReadBody(std::span<const uint8_t> body);

    void Merge(const BundleDatas* other);
    void AddAddress(std::string_view key, std::string_view address, std::string assetPath);
    bool RemoveAddress(std::string_view key, std::string_view address);
    void CollectAllBundleAssets();
};

}  // namespace Qvn::ResourceManagement
