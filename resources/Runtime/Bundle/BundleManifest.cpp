/*
 * Holds a manifest's tables and answers lookups from them, turning a requested address into an
 * asset path, then a bundle name and a bundle record. A manifest is filled from bytes, a file or
 * already parsed data, and each fill first empties what was there. Several manifests can then be
 * laid over one another, where the later bundle record wins, and two can be compared to find the
 * bundles that still have to be fetched. The address group and the cache query are shared by all
 * manifests of the process. Two helpers are derived from the names, an index that ignores case and
 * a table of corrected spellings, and clearing a manifest resets both.
 */
#include "resources/Runtime/Bundle/BundleManifest.hpp"

#include <algorithm>
#include <mutex>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Bundle/Zip.hpp"

namespace Qvn::ResourceManagement {

namespace {
// A function-local static, so it exists by the first use whatever the order of static
// initialization. Unlike the cache hook it has no lock.
std::string& AddressGroupSlot() {
    static std::string group;
    return group;
}
struct CacheHook {
    std::mutex mutex;
    BundleManifest::CacheQuery query;
};
CacheHook& GetCacheHook() {
    static CacheHook h;
    return h;
}
}  // namespace

BundleManifest::BundleManifest() = default;

const std::string& BundleManifest::AddressGroup() { return AddressGroupSlot(); }
void BundleManifest::SetAddressGroup(std::string group) { AddressGroupSlot() = std::move(group); }

void BundleManifest::SetCacheQuery(CacheQuery query) {
    std::lock_guard<std::mutex> lock(GetCacheHook().mutex);
    GetCacheHook().query = std::move(query);
}

// Gives null for empty input or bytes that cannot be deserialized, so a non-null result has been
// read completely. Exceptions pass through; CreateFromNative is the variant that logs them and
// returns null instead.
std::shared_ptr<BundleManifest> BundleManifest::Create(std::span<const uint8_t> bytes) {
    auto m = std::make_shared<BundleManifest>();
    if (!m->ReadFromBytes(bytes)) return nullptr;
    return m;
}

std::shared_ptr<BundleManifest> BundleManifest::CreateFromNative(std::span<const uint8_t> bytes) {
    try {
        return Create(bytes);
    } catch (const std::exception& e) {
        D::Error(std::string(e.what()) + "\r\n" + Engine::CurrentBacktrace());
        return nullptr;
    }
}

std::shared_ptr<BundleManifest> BundleManifest::CreateFromFile(const std::filesystem::path& manifestPath) {
    DataMap folded{true};
    auto data = BundleDatas::ReadFile(manifestPath, &folded);
    auto m = std::make_shared<BundleManifest>();
    m->TakeOver(std::move(*data), &folded);
    return m;
}

bool BundleManifest::ReadFromBytes(std::span<const uint8_t> bytes) {
    // Clearing before the checks means a failed read leaves an empty manifest, not the old
    // contents.
    Clear();
    if (bytes.empty()) return false;
    DataMap folded{true};
    auto data = BundleDatas::Deserialize(bytes, &folded);
    if (!data) return false;
    TakeOver(std::move(*data), &folded);
    return true;
}

// Moves what it can out of data, which the caller must not use afterwards. Atlases and addresses
// are added entry by entry to the manifest's own containers.
void BundleManifest::TakeOver(BundleDatas&& data, DataMap* folded) {
    Clear();
    // The read puts the bundles in `folded` (case-insensitive, as m_Datas), or in Datas when
    // two names are equal but for case, which AddAll refuses.
    if (folded && !folded->empty())
        m_Datas = std::move(*folded);
    else
        m_Datas.AddAll(data.Datas);
    m_Names = std::move(data.Names);
    m_Sprites = std::move(data.Sprites);
    m_Atlases.AddAll(data.Atlases);
    for (const auto& [k, group] : data.Address) m_Address.AddGroup(k, group);
}

// The copying counterpart of TakeOver: data is const and stays usable. Null input gives false and,
// as after a failed byte read, an empty manifest.
bool BundleManifest::ReadFromData(const BundleDatas* data) {
    Clear();
    if (!data) return false;
    m_Datas.Reserve(data->Datas.size());
    for (const auto& [k, v] : data->Datas) m_Datas.Add(k, v);
    m_Names.Reserve(data->Names.size());
    for (const auto& [k, v] : data->Names) m_Names.Add(k, v);
    for (const auto& [k, v] : data->Sprites) m_Sprites.Add(k, v);
    for (const auto& [k, v] : data->Atlases) m_Atlases.Add(k, v);
    for (const auto& [k, group] : data->Address) m_Address.AddGroup(k, group);
    return true;
}

void BundleManifest::Clear() {
    m_Datas.Clear();
    m_Names.Clear();
    m_Sprites.Clear();
    m_Atlases.Clear();
    m_Address.Clear();
    if (m_Meta) m_Meta->Clear();
    // The index stores positions in m_Names, so it must go whenever the names do; a stale position
    // would point at another name or past the end.
    m_FoldedNames.clear();
    m_FoldedValid = false;
}

// Finds the stored spelling of an address that differs only in case, through an open-addressing
// table built at the first call after the names changed. The returned view points into m_Names and
// holds only until that table changes, so callers copy it. When two names differ only in case, the
// one at the lower position is found.
std::optional<std::string_view> BundleManifest::FindIgnoringCase(std::string_view address) {
    // The low bits of the hash choose the slot and the high 32 bits form the tag, so names that
    // merely share a slot are mostly told apart without comparing text. Widening to 64 bits first
    // keeps the shift valid where size_t has 32 bits; there the tag is 0 and the text comparison
    // decides.
    auto tagOf = [](size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); };
    if (!m_FoldedValid) {
        m_FoldedNames.assign(IndexSlotsFor(m_Names.size()), FoldedSlot{});
        // Masking replaces the modulo only if the slot count is a power of two, and both probe
        // loops end only at a match or a free slot. IndexSlotsFor must therefore give a power of
        // two greater than the number of names, also for zero names.
        const size_t mask = m_FoldedNames.size() - 1;
        for (size_t pos = 0; pos < m_Names.size(); ++pos) {
            const std::string_view key = m_Names.KeyAt(pos);
            const size_t hash = Engine::HashOrdinalIgnoreCase(key);
            const uint32_t tag = tagOf(hash);
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                FoldedSlot& slot = m_FoldedNames[i];
                if (slot.pos1 == 0) {
                    // Positions are stored plus one so that 0 can mean a free slot: the name at
                    // position 0 is kept as 1, and readers subtract one again.
                    slot = FoldedSlot{static_cast<uint32_t>(pos + 1), tag};
                    break;
                }
                if (slot.tag == tag && Engine::EqualsOrdinalIgnoreCase(m_Names.KeyAt(slot.pos1 - 1), key))
                    break;  // an earlier spelling holds it
            }
        }
        m_FoldedValid = true;
    }
    const size_t hash = Engine::HashOrdinalIgnoreCase(address);
    const uint32_t tag = tagOf(hash);
    const size_t mask = m_FoldedNames.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const FoldedSlot& slot = m_FoldedNames[i];
        if (slot.pos1 == 0) return std::nullopt;
        if (slot.tag == tag) {
            const std::string_view key = m_Names.KeyAt(slot.pos1 - 1);
            if (Engine::EqualsOrdinalIgnoreCase(key, address)) return key;
        }
    }
}

// Tries the cheap answers first: the current address group, then the exact name, then a spelling
// corrected earlier, and only then the search that ignores case. With "UI/Icon.png" stored, a
// request for "ui/icon.png" returns "UI/Icon.png". An address nothing matches comes back
// unchanged, so a non-empty result does not prove that the asset exists.
std::string BundleManifest::GetAssetPath(std::string_view address) {
    if (const std::string* path = m_Address.Get(AddressGroup(), address); path && !path->empty())
        return *path;
    if (m_Names.Contains(address)) return std::string(address);
    if (m_Meta)
        if (const std::string* fixed = m_Meta->Find(address)) return *fixed;
    if (const std::optional<std::string_view> key = FindIgnoringCase(address)) {
        if (!m_Meta) m_Meta = std::make_unique<TextMap>(false);
        // Remembering the correction lets the next request with this spelling stop at m_Meta, so
        // the warning appears once per spelling until the manifest is cleared.
        m_Meta->Set(address, std::string(*key));
        if (auto* d = D::I())
            d->Warning("请求的资源路径大小写与实际资源路径不一致:\n请求路径: " + std::string(address) +
                           "\n资源路径: " + std::string(*key),
                       "GetAssetPath");
        return std::string(*key);
    }
    return std::string(address);
}

// Null stands both for an unknown path and for an entry without a value. The spelling must be the
// stored one, which GetAssetPath supplies.
std::shared_ptr<const BundleName> BundleManifest::GetBundleName(std::string_view assetPath) const {
    auto* v = m_Names.Find(assetPath);
    return v ? *v : nullptr;
}

std::shared_ptr<SpriteInfo> BundleManifest::GetSpriteInfo(std::string_view assetPath) const {
    auto* v = m_Sprites.Find(assetPath);
    return v ? *v : nullptr;
}

std::shared_ptr<BundleData> BundleManifest::GetBundleData(std::string_view bundleName) const {
    auto* v = m_Datas.Find(bundleName);
    return v ? *v : nullptr;
}

std::string BundleManifest::GetAtlasPath(std::string_view atlasName) const {
    auto* v = m_Atlases.Find(atlasName);
    return v ? *v : std::string();
}

// Lays the given manifest over this one. Bundle records are shared, not copied, so a change to a
// record is seen through both manifests. Null changes nothing.
BundleManifest& BundleManifest::Merge(const BundleManifest* manifest) {
    if (!manifest) return *this;
    for (const auto& [name, incoming] : manifest->m_Datas) {
        // When the record held so far is in the package, the incoming one counts as in the package
        // only if the hashes agree: the same hash gives true, a new hash gives false, since the
        // package then has the older content. Without such a held record the incoming flag stays
        // as it was.
        if (auto* held = m_Datas.Find(name); held && *held && (*held)->bundleInPack && incoming)
            incoming->bundleInPack = (*held)->bundleHash128() == incoming->bundleHash128();
        m_Datas.Set(name, incoming);
    }
    // Merging a manifest into itself would add nothing to these tables, and it would mean
    // inserting into a map while walking it.
    if (manifest != this) {
        MergeDictionaryByKey(manifest->m_Names, m_Names);
        MergeDictionaryByKey(manifest->m_Sprites, m_Sprites);
        MergeDictionaryByKey(manifest->m_Atlases, m_Atlases);
        // The merge may have added names that the index does not know, so the next search that
        // ignores case rebuilds it.
        m_FoldedValid = false;
    }
    m_Address.Merge(&manifest->m_Address);
    return *this;
}

void BundleManifest::MergeInVersionOrder(BundleManifest& target,
                                         std::vector<std::shared_ptr<BundleManifest>> manifests) {
    // Nulls have to go first because the comparison dereferences both sides. The sort is stable,
    // so among equal versions the one later in the list is merged last and its bundle records win.
    manifests.erase(std::remove(manifests.begin(), manifests.end(), nullptr), manifests.end());
    std::stable_sort(manifests.begin(), manifests.end(),
                     [](const auto& a, const auto& b) { return a->Version() < b->Version(); });
    for (const auto& m : manifests) target.Merge(m.get());
}

// Lists the bundles of dst that src cannot supply; bundles found only in src do not appear. With
// contentOnly, a missing name or a different hash is enough. Otherwise a bundle with an equal hash
// is skipped only if src has it in the package, and the cache query can still take a bundle off
// the list. A null manifest on either side gives an empty result.
BundleManifest::DataMap BundleManifest::Diff(const BundleManifest* src, const BundleManifest* dst,
                                             bool contentOnly) {
    DataMap out(false);
    if (!src || !dst) return out;
    CacheQuery query;
    if (!contentOnly) {
        std::lock_guard<std::mutex> lock(GetCacheHook().mutex);
        // Copied under the lock and called after it is released, so a slow query does not block
        // SetCacheQuery, and a query that calls SetCacheQuery itself cannot deadlock.
        query = GetCacheHook().query;
    }
    for (const auto& [name, d] : dst->m_Datas) {
        if (!d) continue;
        auto s = src->GetBundleData(name);
        if (s && (contentOnly || s->bundleInPack) && s->bundleHash128() == d->bundleHash128()) continue;
        // With no query installed nothing counts as cached, so every bundle that gets this far is
        // listed.
        if (contentOnly || !query || !query(d->bundleHash, d->bundleHash128())) out.Set(name, d);
    }
    return out;
}

}  // namespace Qvn::ResourceManagement
