#pragma once
// The queryable, mergeable form of one or more bundle manifest files: which bundle holds an
// asset, a bundle's hash, CRC, size, groups and dependencies, where a sprite's atlas is,
// and what asset path an address stands for. Records are shared with the files they came
// from and with other manifests they were merged into.
//
// Not synchronised: the main thread (or a task it awaits) builds and queries manifests;
// GetAssetPath may write the case-correction memo.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Bundle/Hash128.hpp"
#include "engine/Text/StringCompare.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"

namespace Qvn::ResourceManagement {

class BundleManifest {
public:
    using DataMap = OrderedStringMap<std::shared_ptr<BundleData>>;
    using NameMap = CompactStringMap<std::shared_ptr<const BundleName>>;
    using SpriteMap = OrderedStringMap<std::shared_ptr<SpriteInfo>>;
    using TextMap = OrderedStringMap<std::string>;
    // Whether the download cache holds version `hash` of the entry named `name`.
    using CacheQuery = std::function<bool(const std::string& name, const Engine::Hash128& hash)>;

    BundleManifest();

    // A manifest read from a manifest file's bytes; throws on a damaged or hostile file.
    static std::shared_ptr<BundleManifest> Create(std::span<const uint8_t> bytes);
    // The same over bytes a download handed over: a failure is logged (message, "\r\n",
    // stack) and gives nothing.
    static std::shared_ptr<BundleManifest> CreateFromNative(std::span<const uint8_t> bytes);
    // Throws, a missing file included.
    static std::shared_ptr<BundleManifest> CreateFromFile(const std::filesystem::path& manifestPath);

    int64_t Version() const { return m_Version; }
    void SetVersion(int64_t version) { m_Version = version; }
    const DataMap& Datas() const { return m_Datas; }
    const NameMap& Names() const { return m_Names; }
    const SpriteMap& Sprites() const { return m_Sprites; }
    const TextMap& Atlases() const { return m_Atlases; }
    const ResourceManagement::Address& Address() const { return m_Address; }
    const TextMap* Meta() const { return m_Meta.get(); }

    // The variant group of address lookups, shared by all manifests.
    static const std::string& AddressGroup();
    static void SetAddressGroup(std::string group);

    // Clears, then reads a manifest file's bytes; false for an empty buffer. Throws like Create.
    bool ReadFromBytes(std::span<const uint8_t> bytes);
    // Clears, then takes over the record's entries (false for null). Throws
    // std::invalid_argument on names equal but for letter case where the maps ignore case.
    bool ReadFromData(const BundleDatas* data);
    void Clear();

    // Address of the current variant, exact asset path, recorded correction, first asset
    // path equal ignoring case (recorded, warned once), else the address itself.
    std::string GetAssetPath(std::string_view address);
    std::shared_ptr<const BundleName> GetBundleName(std::string_view assetPath) const;
    std::shared_ptr<SpriteInfo> GetSpriteInfo(std::string_view assetPath) const;
    std::shared_ptr<BundleData> GetBundleData(std::string_view bundleName) const;
    std::string GetAtlasPath(std::string_view atlasName) const;

    // Overlays `manifest` (null: nothing); a held in-package bundle stays in the package
    // only when the incoming record has the same hash.
    BundleManifest& Merge(const BundleManifest* manifest);
    // Merges the manifests into `target` in ascending Version order (64-bit, stable: equal
    // versions keep their list order); null entries are skipped.
    static void MergeInVersionOrder(BundleManifest& target,
                                    std::vector<std::shared_ptr<BundleManifest>> manifests);

    // The bundles of dst that have to be fetched, in dst's order (case-sensitive names).
    static DataMap Diff(const BundleManifest* src, const BundleManifest* dst, bool contentOnly);
    static void SetCacheQuery(CacheQuery query);

    template <class Map>
    static void MergeDictionaryByKey(const Map& from, Map& to) {
        for (const auto& [k, v] : from) to.Set(k, v);
    }

private:
    std::optional<std::string_view> FindIgnoringCase(std::string_view address);
    // ReadFromData for a record nobody else holds: the case-sensitive maps move over.
    // `folded`: Datas already under this manifest's keys (BundleDatas::Deserialize), if whole.
    void TakeOver(BundleDatas&& data, DataMap* folded = nullptr);

    int64_t m_Version = 0;
    DataMap m_Datas{true};
    NameMap m_Names{false};
    SpriteMap m_Sprites{false};
    TextMap m_Atlases{true};
    std::unique_ptr<TextMap> m_Meta;
    ResourceManagement::Address m_Address{true};
    // Names' keys ignoring case, first in order winning; built at the first miss after a
    // change, so an unknown path costs one lookup, not a scan. Open addressing over Names'
    // positions: a slot holds a position plus one (0: empty) and the upper half of the hash.
    struct FoldedSlot {
        uint32_t pos1 = 0;
        uint32_t tag = 0;
    };
    std::vector<FoldedSlot> m_FoldedNames;
    bool m_FoldedValid = false;
};

}  // namespace Qvn::ResourceManagement
