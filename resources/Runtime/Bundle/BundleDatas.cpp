#include "resources/Runtime/Bundle/BundleDatas.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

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

// The string pool as the reader needs it: every text copied once into an arena that is kept
// (the read manifest's keys and names are views of it, or references into it), by index;
// indices below the pool's count in a flat array, others in a map. The rules are the pool
// table's: the empty text holds index 0, an index given twice must name the same text, an
// unknown index is an error. While a text is in cache the pool also hashes it (as the
// case-sensitive maps do) and checks it as a path, so that later sections touch only this
// record; the name check is made when a text is first used as a name (few texts are).
class PoolView {
public:
    // 16 bytes: the flat array of a large pool is written once and read again per use.
    struct Text {
        static constexpr uint32_t kSafeAssetPath = 1u << 31, kNameChecked = 1u << 30,
                                  kSafeComponent = 1u << 29;
        static constexpr uint32_t kLengthMask = kSafeComponent - 1;
        TextArena::Ref ref;
        uint32_t bits;  // length, and the checks' answers above it
        size_t hash;

        uint32_t Length() const { return bits & kLengthMask; }
    };

    explicit PoolView(int32_t count)
        : m_Size(static_cast<size_t>(count) + 1),
          m_Dense(std::make_unique_for_overwrite<Text[]>(m_Size)),
          m_Held((m_Size + 63) / 64, 0),
          m_Texts(std::make_shared<TextArena>()) {
        Hold(0, Make(std::string_view()));  // the empty text
    }

    void Add(int32_t index, std::string_view text) {
        if (index >= 0 && static_cast<size_t>(index) < m_Size) {
            if (!IsHeld(static_cast<size_t>(index))) {
                Hold(static_cast<size_t>(index), Make(text));
                return;
            }
            Conflict(View(m_Dense[static_cast<size_t>(index)]), text);
            return;
        }
        auto it = m_Sparse.find(index);
        if (it == m_Sparse.end()) {
            m_Sparse.emplace(index, Make(text));
            return;
        }
        Conflict(View(it->second), text);
    }
    // The arena the texts sit in, for the maps to keep.
    const std::shared_ptr<TextArena>& Texts() const { return m_Texts; }
    std::string_view View(const Text& text) const { return m_Texts->View(text.ref, text.Length()); }
    const Text& Get(int32_t index) const {
        if (const Text* text = Find(index)) return *text;
        throw HashNotFoundError("Hash not found: '" + std::to_string(index) + "'");
    }
    std::string_view operator[](int32_t index) const { return View(Get(index)); }
    const Text* Find(int32_t index) const {
        if (index >= 0 && static_cast<size_t>(index) < m_Size)
            return IsHeld(static_cast<size_t>(index)) ? &m_Dense[static_cast<size_t>(index)] : nullptr;
        auto it = m_Sparse.find(index);
        return it == m_Sparse.end() ? nullptr : &it->second;
    }
    // Whether the text is one path component; answered once per text.
    bool IsSafeName(const Text& text) const {
        if (!(text.bits & Text::kNameChecked)) {
            // The record is the pool's own (Find hands out views of it): the memo may be set.
            auto& bits = const_cast<Text&>(text).bits;
            bits |= Text::kNameChecked;
            if (Engine::PathSafety::IsSafeComponent(View(text))) bits |= Text::kSafeComponent;
        }
        return text.bits & Text::kSafeComponent;
    }

private:
    Text Make(std::string_view text) {
        Text made;
        made.ref = m_Texts->Store(text);
        // The body is capped far below the length bits' range.
        made.bits = static_cast<uint32_t>(text.size());
        made.hash = TextKeyHash{false}(text);
        if (Engine::PathSafety::IsSafeAssetPath(text)) made.bits |= Text::kSafeAssetPath;
        return made;
    }
    bool IsHeld(size_t index) const { return (m_Held[index / 64] >> (index % 64)) & 1; }
    void Hold(size_t index, const Text& text) {
        m_Dense[index] = text;
        m_Held[index / 64] |= uint64_t{1} << (index % 64);
    }
    static void Conflict(std::string_view held, std::string_view text) {
        if (held == text) return;
        throw HashConflictError("HashTable add failed: " + std::string(text) + ", hash conflict with '" +
                                std::string(held) + "'");
    }
    size_t m_Size;
    std::unique_ptr<Text[]> m_Dense;  // written only where m_Held says
    std::vector<uint64_t> m_Held;
    std::unordered_map<int32_t, Text> m_Sparse;
    std::shared_ptr<TextArena> m_Texts;
};
static_assert(sizeof(PoolView::Text) == 16);
static_assert(BundleDatas::kMaxBodyBytes <= PoolView::Text::kLengthMask);

// The checks on a pool text, answered from what the pool found; the same errors.
void CheckBundleName(const PoolView& pool, const PoolView::Text& text, const char* what) {
    if (!pool.IsSafeName(text)) CheckBundleName(pool.View(text), what);
}
void CheckAssetPath(const PoolView& pool, const PoolView::Text& text, const char* what) {
    if (!(text.bits & PoolView::Text::kSafeAssetPath)) CheckAssetPath(pool.View(text), what);
}

// Bundle records come in blocks of a few hundred, each shared by its records, with the views
// of their dependencies and the arena those view (a count read from the file allocates no
// more than one block ahead of what was read).
struct RecordBlock {
    // Default-initialised: the members' own initialisers, no zeroing of the block first.
    explicit RecordBlock(size_t n) : records(std::make_unique_for_overwrite<BundleData[]>(n)) {}
    std::shared_ptr<const TextArena> texts;
    std::vector<std::string_view> dependencies;
    std::unique_ptr<BundleData[]> records;
};

// A body inflated on a worker thread while the calling thread reads it close behind, so
// that each piece is read while it is still in cache and the two overlap. When the inflate is
// the longer of the two, the caller does work the reader hands it while it would wait; when
// the read is, the worker, done, can take one task off the caller's hands at the end.
class InflatingBody {
public:
    // One slice of the reader's own work: false when it found none to do.
    using IdleStep = std::function<bool()>;

    InflatingBody(std::unique_ptr<Engine::Zip::Reader> reader, size_t size)
        : m_Reader(std::move(reader)),
          m_Bytes(std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(size, 1))),
          m_Size(size) {
        m_Thread = std::thread([this] {
            Inflate();
            RunHanded();
        });
    }
    ~InflatingBody() { Close(); }
    InflatingBody(const InflatingBody&) = delete;
    InflatingBody& operator=(const InflatingBody&) = delete;

    std::span<const uint8_t> Bytes() const { return {m_Bytes.get(), m_Size}; }
    // At least `need` bytes in place: their count; throws the inflate's error.
    size_t WaitFor(size_t need) {
        for (;;) {
            const uint64_t state = m_State.load(std::memory_order_acquire);
            if (state & kFailed) std::rethrow_exception(m_Error);
            const size_t have = static_cast<size_t>(state & kCount);
            if (have >= need) return have;
            if (m_Idle && m_Idle()) continue;
            m_State.wait(state, std::memory_order_acquire);
        }
    }
    // The reader's work for the waits from now on (none: nullptr). It runs on the calling
    // thread, between the reader's own steps.
    void SetIdle(IdleStep step) { m_Idle = std::move(step); }
    // Runs `task` on the worker once the inflate has ended (the caller goes on meanwhile).
    // Every Hand is followed by TakeHanded before what the task touches goes away; one task.
    void Hand(std::function<void()> task) {
        std::lock_guard lock(m_HandLock);
        m_Task = std::move(task);
        m_HandWake.notify_one();
    }
    // Waits for the handed task and throws what it threw.
    void TakeHanded() {
        std::unique_lock lock(m_HandLock);
        m_HandWake.wait(lock, [this] { return m_TaskDone; });
        if (m_TaskError) std::rethrow_exception(std::exchange(m_TaskError, nullptr));
    }
    // Waits for the end of the inflate; throws its error (a damaged entry, a CRC mismatch).
    void Finish() {
        Close();
        if (m_State.load(std::memory_order_acquire) & kFailed) std::rethrow_exception(m_Error);
    }

private:
    static constexpr uint64_t kFailed = 1ull << 63;
    static constexpr uint64_t kCount = kFailed - 1;

    void Inflate() {
        try {
            m_Reader->InflateInto(0, {m_Bytes.get(), m_Size}, [this](size_t got) {
                m_State.store(got, std::memory_order_release);
                m_State.notify_one();
            });
        } catch (...) {
            m_Error = std::current_exception();
            m_State.store(kFailed, std::memory_order_release);
            m_State.notify_one();
        }
    }
    // After the inflate: the task the caller hands, if it hands one before closing.
    void RunHanded() {
        std::unique_lock lock(m_HandLock);
        m_HandWake.wait(lock, [this] { return m_Task || m_Closing; });
        if (!m_Task) return;
        auto task = std::move(m_Task);
        lock.unlock();
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_TaskError = error;
        m_TaskDone = true;
        m_HandWake.notify_all();
    }
    void Close() {
        {
            std::lock_guard lock(m_HandLock);
            m_Closing = true;
            m_HandWake.notify_all();
        }
        if (m_Thread.joinable()) m_Thread.join();
    }

    std::unique_ptr<Engine::Zip::Reader> m_Reader;
    std::unique_ptr<uint8_t[]> m_Bytes;
    size_t m_Size;
    std::atomic<uint64_t> m_State{0};  // bytes in place, or kFailed
    std::exception_ptr m_Error;
    IdleStep m_Idle;  // the calling thread's
    std::mutex m_HandLock;
    std::condition_variable m_HandWake;
    std::function<void()> m_Task;
    bool m_TaskDone = false;
    bool m_Closing = false;
    std::exception_ptr m_TaskError;
    std::thread m_Thread;
};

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

namespace {

// Adds a bundle to the case-insensitive map: false for a name equal to one in it but for case;
// the same name twice throws as the case-sensitive map would.
bool AddFolded(BundleDatas::DataMap& folded, std::string_view name, size_t hash,
               const std::shared_ptr<BundleData>& d) {
    try {
        folded.AddKept(name, hash, d);
        return true;
    } catch (const std::invalid_argument&) {
        const auto* held = folded.Find(name);
        if (held && (*held)->bundleName == name) throw;
        return false;
    }
}

// Names equal but for case: Datas gets the bundles read so far (and the rest after), and the
// folded map is given up (emptied), as the caller's AddAll is to refuse them.
BundleDatas::DataMap* UnfoldInto(BundleDatas::DataMap& folded, BundleDatas::DataMap& datas, size_t bundles,
                                 const std::vector<std::shared_ptr<const BundleName>>& records,
                                 const std::shared_ptr<TextArena>& texts) {
    datas.Reserve(bundles);
    datas.KeepText(texts);
    for (const auto& record : records) {
        const auto& d = std::static_pointer_cast<BundleData>(std::const_pointer_cast<BundleName>(record));
        datas.AddKept(d->bundleName, datas.HashOf(d->bundleName), d);
    }
    folded.Clear();
    return nullptr;
}

// The body's sections in file order. Every key and name of the result is a view of (or a
// reference into) the pool's kept arena, which the maps and the records keep alive.
std::unique_ptr<BundleDatas> ReadSections(Engine::ByteReader& r, InflatingBody* body,
                                          BundleDatas::DataMap* folded) {
    auto o = std::make_unique<BundleDatas>();
    o->Version = r.ReadI32();

    int32_t poolCount = r.ReadCount(kMinPoolEntry, "string pool");
    PoolView pool(poolCount);
    for (int32_t i = 0; i < poolCount; ++i) {
        // Most entries are an index and a text under 128 bytes, in place: taken at once.
        const std::span<const uint8_t> ready = r.Ready();
        if (ready.size() > 5 && ready[4] < 0x80 && ready.size() >= 5u + ready[4]) {
            const uint8_t* p = ready.data();
            const int32_t index = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                                       uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
            pool.Add(index, {reinterpret_cast<const char*>(p + 5), p[4]});
            r.Skip(5u + p[4]);
            continue;
        }
        int32_t index = r.ReadI32();
        pool.Add(index, ReadText(r));
    }
    const std::shared_ptr<TextArena>& texts = pool.Texts();
    auto text = [&]() { return pool[r.ReadI32()]; };
    auto entry = [&]() -> const PoolView::Text& { return pool.Get(r.ReadI32()); };
    // The pool's hashes are those of the case-sensitive maps the record reads into.
    auto hashFor = [&pool](const auto& map, const PoolView::Text& key) {
        return map.IgnoreCase() ? map.HashOf(pool.View(key)) : key.hash;
    };

    int32_t bundles = r.ReadCount(kMinBundle, "bundle");
    // The caller's case-insensitive map, when given, takes the bundles in place of Datas (one
    // map built instead of two). Names equal but for case fall back to Datas, which then gets
    // every bundle, so that the caller's AddAll refuses them after the read, as it would.
    if (folded && !(folded->empty() && folded->IgnoreCase())) folded = nullptr;
    BundleDatas::DataMap& bundleMap = folded ? *folded : o->Datas;
    bundleMap.Reserve(static_cast<size_t>(bundles));
    bundleMap.KeepText(texts);
    constexpr int32_t kBlock = 512;
    std::shared_ptr<RecordBlock> block;
    int32_t inBlock = kBlock;
    // Where each record's dependencies start in its block's views, set once the block is read
    // (the views may move while it grows).
    std::vector<uint32_t> dependencyStart;
    auto finishBlock = [&] {
        if (!block) return;
        block->dependencies.shrink_to_fit();
        dependencyStart.push_back(static_cast<uint32_t>(block->dependencies.size()));
        for (int32_t k = 0; k < inBlock; ++k) {
            const size_t from = dependencyStart[static_cast<size_t>(k)];
            block->records[static_cast<size_t>(k)].bundleDependencies.View(
                block->dependencies.data() + from, dependencyStart[static_cast<size_t>(k) + 1] - from);
        }
    };
    // Per pool index, the record of the name: a bundle's own record, shared with the paths
    // that name its bundle, else one made for the paths. Dense: records index + 1. The Names
    // value of each record is added when a path first names it.
    std::vector<std::shared_ptr<const BundleName>> records;
    std::vector<uint32_t> valueOf;
    constexpr uint32_t kNoValue = 0xFFFFFFFFu;
    std::vector<int32_t> recordOf;
    std::unordered_map<int32_t, size_t> sparseRecordOf;
    records.reserve(static_cast<size_t>(bundles));  // bounded by the bytes left, as the count
    auto slotOf = [&](int32_t index) -> int32_t* {
        if (index < 0 || index > poolCount) return nullptr;
        if (recordOf.empty()) recordOf.resize(static_cast<size_t>(poolCount) + 1, 0);
        return &recordOf[static_cast<size_t>(index)];
    };
    for (int32_t i = 0; i < bundles; ++i) {
        if (inBlock == kBlock) {
            finishBlock();
            block = std::make_shared<RecordBlock>(static_cast<size_t>(std::min(kBlock, bundles - i)));
            block->texts = texts;
            dependencyStart.clear();
            inBlock = 0;
        }
        std::shared_ptr<BundleData> d(block, &block->records[static_cast<size_t>(inBlock++)]);
        const int32_t nameIndex = r.ReadI32();
        const PoolView::Text& key = pool.Get(nameIndex);
        const std::string_view name = pool.View(key);
        const size_t hash = folded ? folded->HashOf(name) : hashFor(o->Datas, key);
        (folded ? *folded : o->Datas).Prefetch(hash);  // the rest of the record is read meanwhile
        CheckBundleName(pool, key, "bundle name");
        d->bundleName = name;
        d->bundleHash = ReadText(r);
        CheckHash(name, d->bundleHash);
        d->bundleInPack = r.ReadBool();
        d->isStreamedAssets = r.ReadBool();
        d->groups = text();
        int32_t deps = r.ReadCount(4, "dependency");
        dependencyStart.push_back(static_cast<uint32_t>(block->dependencies.size()));
        for (int32_t j = 0; j < deps; ++j) {
            const PoolView::Text& dep = entry();
            CheckBundleName(pool, dep, "dependency name");
            block->dependencies.push_back(pool.View(dep));
        }
        d->bundleSize = r.ReadI64();
        d->bundleCrc = r.ReadU32();
        if (folded && !AddFolded(*folded, name, hash, d))
            folded = UnfoldInto(*folded, o->Datas, static_cast<size_t>(bundles), records, texts);
        if (!folded) o->Datas.AddKept(name, hashFor(o->Datas, key), d);
        records.push_back(std::move(d));
        valueOf.push_back(kNoValue);
        if (int32_t* slot = slotOf(nameIndex))
            *slot = static_cast<int32_t>(records.size());
        else
            sparseRecordOf.emplace(nameIndex, records.size() - 1);
    }
    finishBlock();

    int32_t names = r.ReadCount(kMinName, "name");
    o->Names.Reserve(static_cast<size_t>(names));
    o->Names.UseText(texts);
    auto valueFor = [&](size_t at) {
        if (valueOf[at] == kNoValue) valueOf[at] = o->Names.AddValue(records[at]);
        return valueOf[at];
    };
    auto record = [&](int32_t bundleIndex) {
        int32_t* dense = slotOf(bundleIndex);
        if (dense) {
            if (*dense) return valueFor(static_cast<size_t>(*dense - 1));
        } else if (auto it = sparseRecordOf.find(bundleIndex); it != sparseRecordOf.end()) {
            return valueFor(it->second);
        }
        const PoolView::Text& bundleName = pool.Get(bundleIndex);
        CheckBundleName(pool, bundleName, "bundle name");
        // The same text under another index still names the bundle's own record (found under
        // either case in the folded map: at most one bundle has the name's letters).
        const auto* data = (folded ? *folded : o->Datas).Find(pool.View(bundleName));
        if (data && (*data)->bundleName == pool.View(bundleName))
            records.push_back(*data);
        else
            records.push_back(
                std::make_shared<const BundleName>(BundleName{std::string(pool.View(bundleName))}));
        valueOf.push_back(kNoValue);
        if (dense)
            *dense = static_cast<int32_t>(records.size());
        else
            sparseRecordOf.emplace(bundleIndex, records.size() - 1);
        return valueFor(records.size() - 1);
    };
    // The paths go in runs: the count is bounded by the bytes left, so a run's entries are
    // all there and are taken at once. Each entry is checked and appended in file order, and
    // the index is built once all are in; a repeated path there comes before a fault of a
    // later entry, as when each entry was added in turn.
    constexpr int32_t kRun = 256;
    std::exception_ptr fault;
    // While the rest is still being inflated: the index of the paths that are in.
    if (body) body->SetIdle([&o] { return o->Names.IndexSomeAppended(2048); });
    try {
        for (int32_t first = 0; first < names; first += kRun) {
            const int32_t n = std::min(kRun, names - first);
            const std::span<const uint8_t> run = r.ReadBytes(static_cast<size_t>(n) * 8);
            for (int32_t k = 0; k < n; ++k) {
                int32_t fields[2];
                std::memcpy(fields, run.data() + static_cast<size_t>(k) * 8, 8);
                const PoolView::Text& path = pool.Get(fields[0]);
                CheckAssetPath(pool, path, "asset path");
                const auto value = record(fields[1]);
                o->Names.AppendStored(path.ref, path.Length(), hashFor(o->Names, path), value);
            }
        }
    } catch (...) {
        fault = std::current_exception();
    }
    if (body) body->SetIdle(nullptr);
    // What is left of the index, half of it on the worker (its inflate is all but done: the
    // paths were the last large section).
    if (body) {
        o->Names.IndexAppended([body](const auto& alongside, const auto& here) {
            body->Hand(alongside);
            try {
                here();
            } catch (...) {
                body->TakeHanded();  // the worker's half touches the map: let it end first
                throw;
            }
            body->TakeHanded();
        });
    } else {
        o->Names.IndexAppended();
    }
    if (fault) std::rethrow_exception(fault);

    int32_t sprites = r.ReadCount(kMinSprite, "sprite");
    o->Sprites.Reserve(static_cast<size_t>(sprites));
    o->Sprites.KeepText(texts);
    for (int32_t i = 0; i < sprites; ++i) {
        const PoolView::Text& path = entry();
        CheckAssetPath(pool, path, "sprite path");
        auto info = std::make_shared<SpriteInfo>();
        const PoolView::Text& atlasPath = entry();
        CheckAssetPath(pool, atlasPath, "atlas path");
        info->atlasPath = pool.View(atlasPath);
        info->spriteName = text();
        o->Sprites.AddKept(pool.View(path), hashFor(o->Sprites, path), std::move(info));
    }

    int32_t atlases = r.ReadCount(kMinAtlas, "atlas");
    o->Atlases.Reserve(static_cast<size_t>(atlases));
    o->Atlases.KeepText(texts);
    for (int32_t i = 0; i < atlases; ++i) {
        const PoolView::Text& name = entry();
        const PoolView::Text& path = entry();
        CheckAssetPath(pool, path, "atlas path");
        o->Atlases.AddKept(pool.View(name), hashFor(o->Atlases, name), std::string(pool.View(path)));
    }

    o->Address.Clear();
    int32_t groups = r.ReadCount(kMinGroup, "address group");
    for (int32_t i = 0; i < groups; ++i) {
        const std::string_view key = text();
        int32_t n = r.ReadCount(kMinPair, "address");
        auto group = std::make_shared<AddressableNames>();
        group->Reserve(static_cast<size_t>(n));
        group->KeepText(texts);
        for (int32_t j = 0; j < n; ++j) {
            const PoolView::Text& address = entry();
            const PoolView::Text& path = entry();
            CheckAssetPath(pool, path, "address path");
            group->AddKept(pool.View(address), hashFor(*group, address), std::string(pool.View(path)));
        }
        o->Address.AddGroup(key, std::move(group));
    }
    return o;
}

// Smaller bodies are inflated first and read after: a thread costs more than it saves.
constexpr size_t kInflateAlongsideFrom = 1u << 20;

std::unique_ptr<BundleDatas> ReadArchive(std::unique_ptr<Engine::Zip::Reader> reader,
                                         BundleDatas::DataMap* folded) {
    const size_t size = Engine::Zip::FirstEntrySize(*reader, BundleDatas::kMaxBodyBytes);
    if (size < kInflateAlongsideFrom) {
        const std::vector<uint8_t> bytes = reader->Read(0, size);
        Engine::ByteReader r(bytes);
        return ReadSections(r, nullptr, folded);
    }
    InflatingBody body(std::move(reader), size);
    std::unique_ptr<BundleDatas> o;
    try {
        Engine::ByteReader r(body.Bytes(), 0, [&](size_t need) { return body.WaitFor(need); });
        o = ReadSections(r, &body, folded);
    } catch (...) {
        // A damaged entry is the failure to report, as when the whole body was inflated first.
        body.Finish();
        throw;
    }
    body.Finish();
    return o;
}

}  // namespace

std::unique_ptr<BundleDatas> BundleDatas::ReadBody(std::span<const uint8_t> body) {
    Engine::ByteReader r(body);
    return ReadSections(r, nullptr, nullptr);
}

std::unique_ptr<BundleDatas> BundleDatas::Deserialize(std::span<const uint8_t> archive, DataMap* folded) {
    return ReadArchive(Engine::Zip::Reader::OpenView(archive, Engine::Zip::Reader::kDefaultMaxEntries),
                       folded);
}

std::unique_ptr<BundleDatas> BundleDatas::ReadFile(const std::filesystem::path& path, DataMap* folded) {
    return ReadArchive(Engine::Zip::Reader::OpenFile(path, Engine::Zip::Reader::kDefaultMaxEntries), folded);
}

std::unique_ptr<BundleDatas> BundleDatas::Deserialize(const std::filesystem::path& path) {
    try {
        return ReadFile(path);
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
