/*
 * Opens zip-based bundles, builds their assets on demand and runs the same loads on the worker
 * pool. Both synchronous loaders make a Zip::Reader and pass it to Create, which parses the index
 * and publishes the bundle. Asset and scene loads all go through LoadGroup, which builds an asset
 * with its sub-assets as one group and caches it by index position. The async variants wrap the
 * synchronous calls in AsyncOperation::Start and write results under the operation's mutex. Where
 * the live list and a bundle are both locked, g_liveMutex comes first.
 */
#include "engine/Bundle/AssetBundle.hpp"

#include <algorithm>
#include <fstream>
#include <unordered_map>

#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/ByteStream.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/ThreadPool.hpp"
#include "engine/UI/Material.hpp"

namespace Engine {

// ---- asynchronous operations ----

void AsyncOperation::State::Finish() {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A second call does nothing, so the callback is posted at most once.
        if (done.load(std::memory_order_relaxed)) return;
        // Progress is stored before done: a reader that sees IsDone() true also reads Progress()
        // as 1.
        progress.store(1.f, std::memory_order_release);
        done.store(true, std::memory_order_release);
        // Taken under the same lock that sets done. OnCompleted therefore either stored its
        // callback in time to be picked up here, or sees done and dispatches the callback itself.
        callback = std::move(completed);
    }
    cv.notify_all();
    if (callback) Loop::Post(std::move(callback));
}

void AsyncOperation::Wait() const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Finish sets done while holding this mutex, so its notification cannot slip in between the
    // predicate check and the sleep. A callback given to OnCompleted is merely posted to the loop,
    // so it may not have run yet when Wait returns.
    m_state->cv.wait(lock, [&] { return m_state->done.load(std::memory_order_acquire); });
}

void AsyncOperation::OnCompleted(std::function<void()> completed) {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->done.load(std::memory_order_acquire)) {
            // There is one slot: registering again before the work ends replaces the earlier
            // callback.
            m_state->completed = std::move(completed);
            return;
        }
    }
    // Reached with the mutex released, so the callback may call accessors such as assetBundle() or
    // Error(), which lock it.
    if (Loop::IsMainThread())
        completed();
    else
        Loop::Post(std::move(completed));
}

namespace {
// Ends the operation even when the pool drops the job unrun (at shutdown).
struct JobGuard {
    std::function<void()> onDrop;
    bool ran = false;
    ~JobGuard() {
        if (!ran && onDrop) onDrop();
    }
};
}  // namespace

void AsyncOperation::Start(std::function<void(State&)> work) {
    auto state = m_state;
    // Shared by every copy of the job. When the last copy is destroyed without having run, the
    // guard's destructor records the error and finishes the operation, which wakes threads blocked
    // in Wait().
    auto guard = std::make_shared<JobGuard>();
    guard->onDrop = [state] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->error = "cancelled: the worker pool shut down";
        }
        state->Finish();
    };
    auto job = [state, guard, work = std::move(work)] {
        // Set before the work starts, so that the guard stays silent once the job has run, even if
        // the work throws.
        guard->ran = true;
        try {
            work(*state);
        } catch (const std::exception& e) {
            // Any lock the work held on this mutex was released by unwinding before the handler
            // runs, so locking again here does not deadlock.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->error = e.what();
        }
        state->Finish();
    };
    auto pool = ThreadPool::Default();
    // With no pool, or when it refuses the job, the work runs on the calling thread and the
    // operation is already done when Start returns.
    if (!pool || !pool->Enqueue(job)) job();
}

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->bundle;
}
std::string AssetBundleCreateRequest::Error() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->error;
}
std::shared_ptr<AssetObject> AssetBundleRequest::asset() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->assets.empty() ? nullptr : m_state->assets.front();
}
std::vector<std::shared_ptr<AssetObject>> AssetBundleRequest::allAssets() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->assets;
}

// ---- the bundle ----

namespace {
// Raised once by Create and lowered once by whichever of Unload or the destructor turns the
// bundle's loaded flag off.
std::atomic<size_t> g_loadedCount{0};

// Every bundle object alive, for ReleaseUnusedObjects (taken before a bundle's own mutex).
std::mutex g_liveMutex;
std::vector<AssetBundle*> g_live;
}  // namespace

// The mutex guards reader, loaded and cache. index and byName are filled in Create before the
// bundle is handed out and are not changed afterwards, which is why the name queries read them
// without locking. byName and cache both use positions in index.assets: if "hero" is the third
// group, byName maps it to 2 and its objects are cached under 2.
struct AssetBundle::Impl {
    std::unique_ptr<Zip::Reader> reader;
    BundleIndex index;
    std::unordered_map<std::string, size_t> byName;
    mutable std::mutex mutex;
    bool loaded = true;
    std::unordered_map<size_t, std::vector<std::shared_ptr<AssetObject>>> cache;
};

AssetBundle::AssetBundle(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    std::lock_guard lock(g_liveMutex);
    g_live.push_back(this);
}

AssetBundle::~AssetBundle() {
    {
        // Leaving the live list comes first, so that Holding and ReleaseUnusedObjects can no
        // longer reach this bundle while it is torn down. The two locks are taken one after the
        // other, not nested.
        std::lock_guard lock(g_liveMutex);
        std::erase(g_live, this);
    }
    bool wasLoaded;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        wasLoaded = m_impl->loaded;
        m_impl->loaded = false;
    }
    if (wasLoaded) g_loadedCount.fetch_sub(1);
}

size_t AssetBundle::LoadedCount() { return g_loadedCount.load(); }

std::shared_ptr<AssetBundle> AssetBundle::Holding(const AssetObject& object) {
    std::lock_guard live(g_liveMutex);
    for (AssetBundle* bundle : g_live) {
        std::lock_guard lock(bundle->m_impl->mutex);
        if (!bundle->m_impl->loaded) continue;
        // Compares addresses, so the match is on identity and not on name. weak_from_this().lock()
        // gives null if the bundle's last owner has already let go and its destructor is waiting
        // for g_liveMutex.
        for (const auto& [_, group] : bundle->m_impl->cache)
            for (const auto& o : group)
                if (o.get() == &object) return bundle->weak_from_this().lock();
    }
    return nullptr;
}

size_t AssetBundle::ReleaseUnusedObjects() {
    // Let go of outside both locks: an object's destructor may drop the last hold on a bundle.
    std::vector<std::vector<std::shared_ptr<AssetObject>>> released;
    {
        std::lock_guard live(g_liveMutex);
        for (AssetBundle* bundle : g_live) {
            // While this lock is held LoadGroup cannot hand out new references from the cache, so
            // an entry found unused cannot gain a holder through a load before it is erased.
            std::lock_guard lock(bundle->m_impl->mutex);
            auto& cache = bundle->m_impl->cache;
            for (auto it = cache.begin(); it != cache.end();) {
                // Held by this cache entry alone (an object another one holds counts as held).
                const bool unused = std::all_of(it->second.begin(), it->second.end(),
                                                [](const auto& o) { return !o || o.use_count() == 1; });
                if (unused) {
                    // The group moves out whole, which keeps an asset and its sub-assets
                    // consistent: a later load rebuilds them together instead of mixing old and
                    // new objects.
                    released.push_back(std::move(it->second));
                    it = cache.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    size_t count = 0;
    for (const auto& group : released) count += group.size();
    return count;
}

Task<void> UnloadUnusedAssets() {
    // Resumes in a later frame, so references dropped during the rest of the current one are
    // already gone when the caches are examined.
    co_await NextFrame();
    AssetBundle::ReleaseUnusedObjects();
}

std::shared_ptr<AssetBundle> AssetBundle::Create(std::unique_ptr<Impl> impl, std::string* error) {
    try {
        auto& r = *impl->reader;
        // The index must be entry 0. The count is tested first so that EntryName(0) is not asked
        // of an empty archive.
        if (r.EntryCount() == 0 || r.EntryName(0) != BundleFormat::kIndexEntry)
            throw BinaryReadError("Not an asset bundle (no index entry)");
        std::vector<uint8_t> body = r.Read(0, BundleFormat::kMaxIndexBytes);
        impl->index = BundleFormat::ParseIndex(body);
        // Maps main asset names to their positions; sub-asset names are not entered, so they
        // cannot be looked up directly. If groups 0 and 3 are both named "hero", the second
        // emplace fails and the whole bundle is rejected.
        for (size_t i = 0; i < impl->index.assets.size(); ++i)
            if (!impl->byName.emplace(impl->index.assets[i].main.name, i).second)
                throw BinaryReadError("Asset stored twice: " + impl->index.assets[i].main.name);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    // Counted after all checks have passed. A rejected bundle destroys its Impl without an
    // AssetBundle having existed, so there is nothing to subtract.
    g_loadedCount.fetch_add(1);
    return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(impl)));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path,
                                                       std::string* error) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->reader = Zip::Reader::OpenFile(path, BundleFormat::kMaxEntries);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return Create(std::move(impl), error);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string* error) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->reader = Zip::Reader::Open(std::move(bytes), BundleFormat::kMaxEntries);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return Create(std::move(impl), error);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path) {
    std::shared_ptr<AssetBundleCreateRequest> req(new AssetBundleCreateRequest());
    req->Start([path](auto& state) {
        std::string error;
        // The load runs before the state mutex is taken, so callers reading assetBundle() or
        // Error() are not blocked behind file reading. The error stays empty on success.
        auto bundle = LoadFromFile(path, &error);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.bundle = std::move(bundle);
        state.error = std::move(error);
    });
    return req;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes) {
    std::shared_ptr<AssetBundleCreateRequest> req(new AssetBundleCreateRequest());
    // std::function needs a copyable callable, and Start copies the job when queueing it. Sharing
    // the buffer makes those copies cheap, and the single run can then move the bytes out.
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    req->Start([shared](auto& state) {
        std::string error;
        auto bundle = LoadFromMemory(std::move(*shared), &error);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.bundle = std::move(bundle);
        state.error = std::move(error);
    });
    return req;
}

const std::string& AssetBundle::Name() const { return m_impl->index.bundleName; }

bool AssetBundle::IsLoaded() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->loaded;
}

bool AssetBundle::isStreamedSceneAssetBundle() const { return m_impl->index.scenes; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    if (m_impl->index.scenes) return out;
    for (const auto& g : m_impl->index.assets) out.push_back(g.main.name);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    if (!m_impl->index.scenes) return out;
    for (const auto& g : m_impl->index.assets) out.push_back(g.main.name);
    return out;
}

bool AssetBundle::Contains(const std::string& name) const { return m_impl->byName.count(name) != 0; }

namespace {

// An empty entry name means the record has no payload and yields no bytes. A name that is absent
// from the archive throws, which LoadGroup turns into a logged error and an empty result.
std::vector<uint8_t> ReadPayload(const Zip::Reader& reader, const std::string& entry) {
    if (entry.empty()) return {};
    auto idx = reader.Find(entry);
    if (!idx) throw BinaryReadError("Missing payload entry " + entry);
    return reader.Read(*idx, BundleFormat::kMaxPayloadBytes);
}

// The bundle's own shader object of that name, as a player loading the bundle would have it;
// rebinding to the registered shader of the name is the caller's (AssetManager::FixShader).
std::shared_ptr<Material> MakeMaterial(
    const BundleAssetRecord& rec, const Zip::Reader& reader,
    const std::unordered_map<std::string, std::shared_ptr<Texture2D>>& textures) {
    const BundleFormat::MaterialValues values = BundleFormat::DecodeMaterial(ReadPayload(reader, rec.entry));
    auto material = std::make_shared<Material>(std::make_shared<Shader>(rec.shaderName), rec.name);
    for (const auto& k : values.keywords) material->EnableKeyword(k);
    for (const auto& [name, v] : values.floats) material->SetFloat(name, v);
    for (const auto& [name, c] : values.colors) material->SetColor(name, c);
    for (const auto& [name, v] : values.vectors) material->SetVector(name, v);
    // Textures resolve within the same group only. A slot naming "skin" when the group has no
    // texture record "skin" throws, and the whole group fails to load.
    for (const auto& [name, texture] : values.textures) {
        auto it = textures.find(texture);
        if (it == textures.end())
            throw BinaryReadError("Material " + rec.name + " names texture " + texture +
                                  " outside its group");
        material->SetTexture(name, it->second);
    }
    return material;
}

// Turns one index record into its object. Textures and sprites were already built by LoadGroup and
// are returned as the same instances, so a sprite's Texture() and the texture asset in the group
// are one object. The other kinds are decoded here, and an unknown kind gives null.
std::shared_ptr<AssetObject> MakeObject(
    const BundleAssetRecord& rec, const Zip::Reader& reader,
    const std::unordered_map<std::string, std::shared_ptr<Texture2D>>& textures,
    const std::vector<std::shared_ptr<Sprite>>& groupSprites) {
    switch (rec.kind) {
        case AssetKind::TextAsset:
            return std::make_shared<TextAsset>(rec.name, ReadPayload(reader, rec.entry));
        case AssetKind::Texture2D: {
            auto it = textures.find(rec.name);
            return it->second;
        }
        case AssetKind::Sprite: {
            for (const auto& s : groupSprites)
                if (s->Name() == rec.name) return s;
            return nullptr;
        }
        case AssetKind::SpriteAtlas:
            return std::make_shared<SpriteAtlas>(rec.name, groupSprites);
        case AssetKind::Prefab: {
            auto bytes = ReadPayload(reader, rec.entry);
            ByteReader r(bytes);
            ObjectTemplate root = BundleFormat::DecodeTemplate(r);
            // The template must use up the payload exactly; leftover bytes are treated as damage
            // and not ignored.
            if (!r.AtEnd()) throw BinaryReadError("Trailing bytes in template " + rec.name);
            return std::make_shared<PrefabAsset>(rec.name, std::move(root));
        }
        case AssetKind::Scene: {
            auto bytes = ReadPayload(reader, rec.entry);
            ByteReader r(bytes);
            int32_t n = r.ReadCount(10, "scene root");
            std::vector<ObjectTemplate> roots;
            roots.reserve(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) roots.push_back(BundleFormat::DecodeTemplate(r));
            if (!r.AtEnd()) throw BinaryReadError("Trailing bytes in scene " + rec.name);
            return std::make_shared<SceneAsset>(rec.name, std::move(roots));
        }
        case AssetKind::Data: {
            auto bytes = ReadPayload(reader, rec.entry);
            return std::make_shared<DataAsset>(rec.name, rec.typeName,
                                               std::string(bytes.begin(), bytes.end()));
        }
        case AssetKind::Material:
            return MakeMaterial(rec, reader, textures);
        case AssetKind::Object:
            break;
    }
    return nullptr;
}

}  // namespace

std::vector<std::shared_ptr<AssetObject>> AssetBundle::LoadGroup(const std::string& name, bool forScene) {
    // Held through lookup, reading and caching. Two threads asking for the same asset therefore
    // get the same objects, the second from the cache, and Unload cannot reset the reader in the
    // middle of a read.
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->loaded || m_impl->index.scenes != forScene) return {};
    auto it = m_impl->byName.find(name);
    if (it == m_impl->byName.end()) return {};
    auto cached = m_impl->cache.find(it->second);
    if (cached != m_impl->cache.end()) return cached->second;

    const BundleAssetGroup& g = m_impl->index.assets[it->second];
    // The main record goes first, and the result keeps this order, so front() is the main asset.
    std::vector<const BundleAssetRecord*> records{&g.main};
    for (const auto& s : g.subs) records.push_back(&s);
    std::vector<std::shared_ptr<AssetObject>> out;
    try {
        // Textures first, so that the group's sprites can point at them.
        std::unordered_map<std::string, std::shared_ptr<Texture2D>> textures;
        for (const auto* r : records)
            if (r->kind == AssetKind::Texture2D)
                textures[r->name] = std::make_shared<Texture2D>(r->name, r->width, r->height, r->format,
                                                                ReadPayload(*m_impl->reader, r->entry));
        std::vector<std::shared_ptr<Sprite>> sprites;
        for (const auto* r : records) {
            if (r->kind != AssetKind::Sprite) continue;
            auto t = textures.find(r->textureName);
            // A sprite whose texture is not in the group is still created, with a null texture,
            // whereas a material in that position fails the load.
            sprites.push_back(std::make_shared<Sprite>(r->name, t == textures.end() ? nullptr : t->second,
                                                       r->rect, r->pivot));
        }
        for (const auto* r : records) out.push_back(MakeObject(*r, *m_impl->reader, textures, sprites));
    } catch (const std::exception& e) {
        Log::Error("Failed to load asset " + name + " from bundle " + m_impl->index.bundleName + ": " +
                   e.what());
        // Nothing is cached on failure, so the next request for this name tries again.
        return {};
    }
    m_impl->cache.emplace(it->second, out);
    return out;
}

namespace {
// Takes the list by value: the pointers moved out belong to the caller's copy, and the bundle's
// cache is untouched. Asking for Object returns the list unfiltered.
std::vector<std::shared_ptr<AssetObject>> Filter(std::vector<std::shared_ptr<AssetObject>> all,
                                                 AssetKind kind) {
    if (kind == AssetKind::Object) return all;
    std::vector<std::shared_ptr<AssetObject>> out;
    for (auto& o : all)
        if (o && o->Is(kind)) out.push_back(std::move(o));
    return out;
}
// Returns the first match in stored order. For a group of texture "hero" followed by sprite
// "hero", Sprite gives the sprite, while Object matches any kind and gives the texture.
std::shared_ptr<AssetObject> Pick(const std::vector<std::shared_ptr<AssetObject>>& group, AssetKind kind) {
    for (const auto& o : group)
        if (o && o->Is(kind)) return o;
    return nullptr;
}
}  // namespace

std::shared_ptr<AssetObject> AssetBundle::LoadAsset(const std::string& name, AssetKind kind) {
    return Pick(LoadGroup(name, false), kind);
}

std::vector<std::shared_ptr<AssetObject>> AssetBundle::LoadAssetWithSubAssets(const std::string& name,
                                                                              AssetKind kind) {
    return Filter(LoadGroup(name, false), kind);
}

std::shared_ptr<SceneAsset> AssetBundle::LoadScene(const std::string& scenePath) {
    auto g = LoadGroup(scenePath, true);
    return g.empty() ? nullptr : std::dynamic_pointer_cast<SceneAsset>(g.front());
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, AssetKind kind) {
    if (!IsLoaded() || m_impl->index.scenes || !Contains(name)) return nullptr;
    std::shared_ptr<AssetBundleRequest> req(new AssetBundleRequest());
    // Holding self keeps the bundle object alive until the job is gone, but does not stop Unload.
    // If that happens first, LoadGroup returns nothing and the request ends empty.
    req->Start([self = shared_from_this(), name, kind](auto& state) {
        auto obj = Pick(self->LoadGroup(name, false), kind);
        std::lock_guard<std::mutex> lock(state.mutex);
        if (obj) state.assets.push_back(std::move(obj));
    });
    return req;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetWithSubAssetsAsync(const std::string& name,
                                                                             AssetKind kind) {
    if (!IsLoaded() || m_impl->index.scenes || !Contains(name)) return nullptr;
    std::shared_ptr<AssetBundleRequest> req(new AssetBundleRequest());
    req->Start([self = shared_from_this(), name, kind](auto& state) {
        auto all = Filter(self->LoadGroup(name, false), kind);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.assets = std::move(all);
    });
    return req;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    std::unordered_map<size_t, std::vector<std::shared_ptr<AssetObject>>> cache;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (!m_impl->loaded) return;
        m_impl->loaded = false;
        // Swapped out so that the objects are destroyed or released after the mutex is free; an
        // object's destructor may run arbitrary cleanup.
        cache.swap(m_impl->cache);
        m_impl->reader.reset();
    }
    g_loadedCount.fetch_sub(1);
    // Destroy marks objects dead even for code that still holds pointers to them. Without it, the
    // bundle just drops its references when cache goes out of scope, and objects held elsewhere
    // live on.
    if (unloadAllLoadedObjects)
        for (auto& [_, group] : cache)
            for (auto& o : group)
                if (o) o->Destroy();
}

}  // namespace Engine
