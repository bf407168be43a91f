#include "resources/Runtime/Bundle/BundleDatas.hpp"

#include <mutex>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Bundle/ByteStream.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/File/PathSafety.hpp"
#include "resources/Runtime/Utility/HashTable.hpp"

namespace Qvn::ResourceManagement {

const std::vector<std::string>& BundleData::GetGroups(std::string_view groups) {
    static const std::vector<std::string> kEmpty;
    if (groups.empty()) return kEmpty;
    // Shared by every manifest; a lock keeps workers that read manifests safe too.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::unique_ptr<std::vector<std::string>>> s_GroupCache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = s_GroupCache.find(std::string(groups));
    if (it != s_GroupCache.end()) return *it->second;
    auto list = std::make_unique<std::vector<std::string>>();
    size_t start = 0;
    while (true) {
        size_t sep = groups.find(';', start);
        if (sep == std::string_view::npos) {
            list->emplace_back(groups.substr(start));
            break;
        }
        list->emplace_back(groups.substr(start, sep - start));
        start = sep + 1;
    }
    auto& ref = *list;
    s_GroupCache.emplace(std::string(groups), std::move(list));
    return ref;
}

namespace {

constexpr size_t kMinPoolEntry = 5;  // index + empty text
constexpr size_t kMinBundle = 27;    // idx, hash text, 2 bools, idx, count, size, crc
constexpr size_t kMinName = 8;
constexpr size_t kMinSprite = 12;
constexpr size_t kMinAtlas = 8;
constexpr size_t kMinGroup = 8;
constexpr size_t kMinPair = 8;

template <class E = ManifestFormatError>
void CheckBundleName(std::string_view name, const char* what) {
    if (!Engine::PathSafety::IsSafeComponent(name))
        throw E(std::string("Unsafe ") + what + " '" + std::string(name) + "'");
}
template <class E = ManifestFormatError>
void CheckHash(std::string_view bundle, std::string_view hash) {
    if (!Engine::PathSafety::IsHexHash(hash, 32))
        throw E("Bad hash '" + std::string(hash) + "' of bundle '" + std::string(bundle) +
                "': 32 hex digits expected");
}
template <class E = ManifestFormatError>
void CheckAssetPath(std::string_view path, const char* what) {
    if (!Engine::PathSafety::IsSafeAssetPath(path))
        throw E(std::string("Unsafe ") + what + " '" + std::string(path) + "'");
}

// The string pool as the reader needs it: texts viewed in the body being read (nothing
// copied), by index; indices below the pool's count in a flat array, others in a map. The
// rules are the pool table's: the empty text holds index 0, an index given twice must name
// the same text, an unknown index is an error.
class PoolView {
public:
    explicit PoolView(int32_t count)
        : m_Dense(static_cast<size_t>(count) + 1), m_Held(static_cast<size_t>(count) + 1, 0) {
        m_Held[0] = 1;  // the empty text
    }
    void Add(int32_t index, std::string_view text) {
        if (index >= 0 && static_cast<size_t>(index) < m_Dense.size()) {
            const auto i = static_cast<size_t>(index);
            if (!m_Held[i]) {
                m_Dense[i] = text;
                m_Held[i] = 1;
                return;
            }
            Conflict(m_Dense[i], text);
            return;
        }
        auto [it, added] = m_Sparse.emplace(index, text);
        if (!added) Conflict(it->second, text);
    }
    std::string_view operator[](int32_t index) const {
        if (const std::string_view* text = TryGet(index)) return *text;
        throw HashNotFoundError("Hash not found: '" + std::to_string(index) + "'");
    }
    const std::string_view* TryGet(int32_t index) const {
        if (index >= 0 && static_cast<size_t>(index) < m_Dense.size()) {
            if (m_Held[static_cast<size_t>(index)]) return &m_Dense[static_cast<size_t>(index)];
        } else if (auto it = m_Sparse.find(index); it != m_Sparse.end()) {
            return &it->second;
        }
        return nullptr;
    }

private:
    static void Conflict(std::string_view held, std::string_view text) {
        if (held == text) return;
        throw HashConflictError("HashTable add failed: " + std::string(text) + ", hash conflict with '" +
                                std::string(held) + "'");
    }
    std::vector<std::string_view> m_Dense;
    std::vector<uint8_t> m_Held;
    std::unordered_map<int32_t, std::string_view> m_Sparse;
};

// A little-endian value ahead of the reader, without moving it; 0 past the end.
int32_t PeekI32(std::span<const uint8_t> body, size_t at) {
    if (at > body.size() || body.size() - at < 4) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | body[at + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
}

std::string_view ReadText(Engine::ByteReader& r) {
    const uint32_t length = r.Read7BitEncodedInt();
    const auto bytes = r.ReadBytes(length);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The writer refuses what the reader would refuse, with the same words.
void Validate(const BundleDatas& o) {
    using E = std::invalid_argument;
    for (const auto& [name, data] : o.Datas) {
        if (!data) throw E("Bundle '" + std::string(name) + "' has no record");
        CheckBundleName<E>(name, "bundle name");
        CheckHash<E>(name, data->bundleHash);
        for (const auto& dep : data->bundleDependencies) CheckBundleName<E>(dep, "dependency name");
    }
    for (const auto& [path, bn] : o.Names) {
        if (!bn) throw E("Asset '" + std::string(path) + "' has no bundle record");
        CheckAssetPath<E>(path, "asset path");
        CheckBundleName<E>(bn->bundleName, "bundle name");
    }
    for (const auto& [path, info] : o.Sprites) {
        if (!info) throw E("Sprite '" + std::string(path) + "' has no record");
        CheckAssetPath<E>(path, "sprite path");
        CheckAssetPath<E>(info->atlasPath, "atlas path");
    }
    for (const auto& [name, path] : o.Atlases) CheckAssetPath<E>(path, "atlas path");
    for (const auto& [key, group] : o.Address) {
        if (!group) throw E("Address group '" + std::string(key) + "' has no map");
        for (const auto& [address, path] : *group) CheckAssetPath<E>(path, "address path");
    }
}

HashTable CreateHashTable(const BundleDatas& o) {
    HashTable pool(true, false);
    for (const auto& [name, data] : o.Datas) {
        pool.Add(name);
        pool.Add(data->groups);
        for (const auto& dep : data->bundleDependencies) pool.Add(dep);
    }
    for (const auto& [path, bn] : o.Names) {
        pool.Add(path);
        pool.Add(bn->bundleName);
    }
    for (const auto& [path, info] : o.Sprites) {
        pool.Add(path);
        pool.Add(info->atlasPath);
        pool.Add(info->spriteName);
    }
    for (const auto& [name, path] : o.Atlases) {
        pool.Add(name);
        pool.Add(path);
    }
    for (const auto& [key, group] : o.Address) {
        pool.Add(key);
        for (const auto& [address, path] : *group) {
            pool.Add(address);
            pool.Add(path);
        }
    }
    return pool;
}

}  // namespace

std::vector<uint8_t> BundleDatas::WriteBody(const BundleDatas& o) {
    Validate(o);
    Engine::ByteWriter w;
    w.WriteI32(o.Version);
    HashTable pool = CreateHashTable(o);
    w.WriteI32(pool.Count());
    for (const auto& [index, text] : pool) {
        w.WriteI32(index);
        w.WriteString(text);
    }
    w.WriteCount(o.Datas.size());
    for (const auto& [name, d] : o.Datas) {
        w.WriteI32(pool[name]);
        w.WriteString(d->bundleHash);
        w.WriteBool(d->bundleInPack);
        w.WriteBool(d->isStreamedAssets);
        w.WriteI32(pool[d->groups]);
        w.WriteCount(d->bundleDependencies.size());
        for (const auto& dep : d->bundleDependencies) w.WriteI32(pool[dep]);
        w.WriteI64(d->bundleSize);
        w.WriteU32(d->bundleCrc);
    }
    w.WriteCount(o.Names.size());
    for (const auto& [path, bn] : o.Names) {
        w.WriteI32(pool[path]);
        w.WriteI32(pool[bn->bundleName]);
    }
    w.WriteCount(o.Sprites.size());
    for (const auto& [path, info] : o.Sprites) {
        w.WriteI32(pool[path]);
        w.WriteI32(pool[info->atlasPath]);
        w.WriteI32(pool[info->spriteName]);
    }
    w.WriteCount(o.Atlases.size());
    for (const auto& [name, path] : o.Atlases) {
        w.WriteI32(pool[name]);
        w.WriteI32(pool[path]);
    }
    w.WriteCount(o.Address.size());
    for (const auto& [key, group] : o.Address) {
        w.WriteI32(pool[key]);
        w.WriteCount(group->size());
        for (const auto& [address, path] : *group) {
            w.WriteI32(pool[address]);
            w.WriteI32(pool[path]);
        }
    }
    return w.Take();
}

std::vector<uint8_t> BundleDatas::SerializeToBytes(const BundleDatas& o) {
    std::vector<Engine::Zip::Entry> entries;
    entries.push_back({"BundleDatas", WriteBody(o), true});
    return Engine::Zip::Write(entries);
}

void BundleDatas::Serialize(const std::filesystem::path& path, const BundleDatas& o) {
    std::vector<Engine::Zip::Entry> entries;
    entries.push_back({"BundleDatas", WriteBody(o), true});
    Engine::Zip::WriteFile(path, entries);
}

std::unique_ptr<BundleDatas> BundleDatas::ReadBody(std::span<const uint8_t> body) {
    Engine::ByteReader r(body);
    auto o = std::make_unique<BundleDatas>();
    o->Version = r.ReadI32();

    int32_t poolCount = r.ReadCount(kMinPoolEntry, "string pool");
    PoolView pool(poolCount);
    for (int32_t i = 0; i < poolCount; ++i) {
        int32_t index = r.ReadI32();
        pool.Add(index, ReadText(r));
    }
    // Texts stay views into the body until they land in a record or in a map's key block.
    auto text = [&]() { return pool[r.ReadI32()]; };

    int32_t bundles = r.ReadCount(kMinBundle, "bundle");
    o->Datas.Reserve(static_cast<size_t>(bundles));
    for (int32_t i = 0; i < bundles; ++i) {
        auto d = std::make_shared<BundleData>();
        const std::string_view name = text();
        CheckBundleName(name, "bundle name");
        d->bundleName = name;
        d->bundleHash = ReadText(r);
        CheckHash(name, d->bundleHash);
        d->bundleInPack = r.ReadBool();
        d->isStreamedAssets = r.ReadBool();
        d->groups = text();
        int32_t deps = r.ReadCount(4, "dependency");
        d->bundleDependencies.reserve(static_cast<size_t>(deps));
        for (int32_t j = 0; j < deps; ++j) {
            const std::string_view dep = text();
            CheckBundleName(dep, "dependency name");
            d->bundleDependencies.emplace_back(dep);
        }
        d->bundleSize = r.ReadI64();
        d->bundleCrc = r.ReadU32();
        o->Datas.Add(name, std::move(d));
    }

    int32_t names = r.ReadCount(kMinName, "name");
    o->Names.Reserve(static_cast<size_t>(names));
    // One record per distinct bundle index, shared by the paths that name it.
    std::vector<std::shared_ptr<const BundleName>> records;
    std::vector<int32_t> recordOf;  // dense pool index -> records index + 1
    std::unordered_map<int32_t, size_t> sparseRecordOf;
    auto record = [&](int32_t bundleIndex) -> const std::shared_ptr<const BundleName>& {
        int32_t* dense = nullptr;
        if (bundleIndex >= 0 && bundleIndex <= poolCount) {
            if (recordOf.empty()) recordOf.resize(static_cast<size_t>(poolCount) + 1, 0);
            dense = &recordOf[static_cast<size_t>(bundleIndex)];
            if (*dense) return records[static_cast<size_t>(*dense - 1)];
        } else if (auto it = sparseRecordOf.find(bundleIndex); it != sparseRecordOf.end()) {
            return records[it->second];
        }
        const std::string_view bundleName = pool[bundleIndex];
        CheckBundleName(bundleName, "bundle name");
        records.push_back(std::make_shared<const BundleName>(BundleName{std::string(bundleName)}));
        if (dense)
            *dense = static_cast<int32_t>(records.size());
        else
            sparseRecordOf.emplace(bundleIndex, records.size() - 1);
        return records.back();
    };
    // The paths go in batches: their index slots are fetched while the batch is hashed, then
    // each entry is read, checked and added in file order (so the first fault is reported,
    // as one at a time would). The count is bounded by the bytes left, so the peek ahead
    // stays inside the body.
    constexpr int32_t kBatch = 16;
    size_t hashes[kBatch];
    for (int32_t first = 0; first < names; first += kBatch) {
        const int32_t n = std::min(kBatch, names - first);
        const size_t at = r.Position();
        for (int32_t k = 0; k < n; ++k) {
            const int32_t index = PeekI32(body, at + static_cast<size_t>(k) * 8);
            const std::string_view* path = pool.TryGet(index);
            hashes[k] = path ? o->Names.HashOf(*path) : 0;
            if (path) o->Names.Prefetch(hashes[k]);
        }
        for (int32_t k = 0; k < n; ++k) {
            const std::string_view path = text();
            CheckAssetPath(path, "asset path");
            o->Names.Add(path, hashes[k], record(r.ReadI32()));
        }
    }

    int32_t sprites = r.ReadCount(kMinSprite, "sprite");
    o->Sprites.Reserve(static_cast<size_t>(sprites));
    for (int32_t i = 0; i < sprites; ++i) {
        const std::string_view path = text();
        CheckAssetPath(path, "sprite path");
        auto info = std::make_shared<SpriteInfo>();
        info->atlasPath = text();
        CheckAssetPath(info->atlasPath, "atlas path");
        info->spriteName = text();
        o->Sprites.Add(path, std::move(info));
    }

    int32_t atlases = r.ReadCount(kMinAtlas, "atlas");
    o->Atlases.Reserve(static_cast<size_t>(atlases));
    for (int32_t i = 0; i < atlases; ++i) {
        const std::string_view name = text();
        const std::string_view path = text();
        CheckAssetPath(path, "atlas path");
        o->Atlases.Add(name, std::string(path));
    }

    o->Address.Clear();
    int32_t groups = r.ReadCount(kMinGroup, "address group");
    for (int32_t i = 0; i < groups; ++i) {
        const std::string_view key = text();
        int32_t n = r.ReadCount(kMinPair, "address");
        auto group = std::make_shared<AddressableNames>();
        group->Reserve(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            const std::string_view address = text();
            const std::string_view path = text();
            CheckAssetPath(path, "address path");
            group->Add(address, std::string(path));
        }
        o->Address.AddGroup(key, std::move(group));
    }
    return o;
}

std::unique_ptr<BundleDatas> BundleDatas::Deserialize(std::span<const uint8_t> archive) {
    std::vector<uint8_t> body = Engine::Zip::ReadFirstEntry(archive, kMaxBodyBytes);
    return ReadBody(body);
}

std::unique_ptr<BundleDatas> BundleDatas::Deserialize(const std::filesystem::path& path) {
    try {
        std::vector<uint8_t> body = Engine::Zip::ReadFirstEntryFromFile(path, kMaxBodyBytes);
        return ReadBody(body);
    } catch (const std::exception& e) {
        D::Error("Deserialize bundleDatas failed: " + std::string(e.what()) + "\n" +
                 Engine::CurrentBacktrace());
        return nullptr;
    }
}

void BundleDatas::Merge(const BundleDatas* other) {
    if (!other || other == this) return;
    for (const auto& [name, d] : other->Datas) Datas.Set(name, d);
    for (const auto& [name, path] : other->Atlases) Atlases.Set(name, path);
    for (const auto& [path, info] : other->Sprites) Sprites.Set(path, info);
    for (const auto& [path, bn] : other->Names) Names.Set(path, bn);
    for (const auto& [key, group] : other->Address) {
        auto& mine = Address.GetOrCreate(key);
        for (const auto& [address, path] : *group) mine.Set(address, path);
    }
}

void BundleDatas::AddAddress(std::string_view key, std::string_view address, std::string assetPath) {
    Address.Add(key, address, std::move(assetPath));
}

bool BundleDatas::RemoveAddress(std::string_view key, std::string_view address) {
    return Address.RemoveAddress(key, address);
}

void BundleDatas::CollectAllBundleAssets() {
    std::unordered_map<std::string_view, std::vector<std::string>> byBundle;
    for (const auto& [path, bn] : Names)
        if (bn) byBundle[bn->bundleName].emplace_back(path);
    for (auto& [name, d] : Datas) {
        auto it = byBundle.find(d->bundleName);
        d->bundleAssets = it == byBundle.end() ? std::vector<std::string>() : std::move(it->second);
    }
}

}  // namespace Qvn::ResourceManagement
