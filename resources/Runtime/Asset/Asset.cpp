/*
 * Loads assets and scenes out of bundles, either at once or step by step as the caller polls, and
 * turns loaded templates into scene objects. A PackageAsset asks BundleManager for its bundle,
 * reads the asset from it and holds the bundle request until it is disposed. The asynchronous
 * forms move from NotLoading through Loading to Loaded, and it is the calls to isDone that move
 * them, so Initialize has to come first and polling has to go on. Type descriptors choose what is
 * asked of the bundle, with sprite sheets taking a path of their own through MultipleSprite.
 * Unload only lowers the reference count and flags the collector; Dispose does the releasing.
 */
#include "resources/Runtime/Asset/Asset.hpp"

#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/Asset/MultipleSprite.hpp"
#include "resources/Runtime/Asset/SceneBuild.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::ResourceManagement {

namespace {

// Depth-first search that stops at the first node with a component, so one on a deeply nested
// child is enough.
bool HasComponents(const Engine::ObjectTemplate& from) {
    if (!from.components.empty()) return true;
    for (const auto& child : from.children)
        if (HasComponents(child)) return true;
    return false;
}

// Copies name, active flag and children recursively. Components are not carried over, so a caller
// that needs them must test HasComponents first.
NodeSpec ToSpec(const Engine::ObjectTemplate& from) {
    NodeSpec spec{from.name, from.active, {}};
    spec.children.reserve(from.children.size());
    for (const auto& child : from.children) spec.children.push_back(ToSpec(child));
    return spec;
}

}  // namespace

// ---- type descriptors -----------------------------------------------------------------------

using Engine::AssetKind;

AssetTypeInfo AssetTypeInfo::Texture() { return {AssetKind::Texture2D, false, false, "Texture2D"}; }
AssetTypeInfo AssetTypeInfo::SpriteType() { return {AssetKind::Sprite, false, false, "Sprite"}; }
AssetTypeInfo AssetTypeInfo::Scene() { return {AssetKind::Scene, false, false, "Scene"}; }

// The base type names no kind of its own and gets the default descriptor.
template <>
AssetTypeInfo AssetTypeOf<Engine::AssetObject>() {
    return {};
}
template <>
AssetTypeInfo AssetTypeOf<Engine::TextAsset>() {
    return {AssetKind::TextAsset, false, false, "TextAsset"};
}
template <>
AssetTypeInfo AssetTypeOf<Engine::Texture2D>() {
    return AssetTypeInfo::Texture();
}
template <>
AssetTypeInfo AssetTypeOf<Engine::Sprite>() {
    return AssetTypeInfo::SpriteType();
}
template <>
AssetTypeInfo AssetTypeOf<Engine::SpriteAtlas>() {
    return {AssetKind::SpriteAtlas, false, false, "SpriteAtlas"};
}
template <>
AssetTypeInfo AssetTypeOf<Engine::PrefabAsset>() {
    return {AssetKind::Prefab, false, false, "GameObject"};
}
// Shares the Prefab kind and the name "GameObject" with PrefabAsset; the third value is what tells
// a scene object from the prefab asset itself.
template <>
AssetTypeInfo AssetTypeOf<Engine::SceneObject>() {
    return {AssetKind::Prefab, false, true, "GameObject"};
}
template <>
AssetTypeInfo AssetTypeOf<Engine::DataAsset>() {
    return {AssetKind::Data, false, false, "Data"};
}
template <>
AssetTypeInfo AssetTypeOf<Engine::Material>() {
    return {AssetKind::Material, false, false, "Material"};
}
// Same kind as DataAsset, so only the name differs between the two descriptors.
template <>
AssetTypeInfo AssetTypeOf<Settings::ScriptableObject>() {
    return {AssetKind::Data, false, false, "ScriptableObject"};
}
// The second value marks a sheet, which makes the loaders below fetch the asset with its
// sub-assets instead of a single object.
template <>
AssetTypeInfo AssetTypeOf<MultipleSprite>() {
    return {AssetKind::Object, true, false, "MultipleSprite"};
}

// Text assets are the one kind that OnDispose destroys individually.
bool Asset::IsUnloadableType(Engine::AssetKind kind) { return kind == AssetKind::TextAsset; }

// Gives null for an object that is not a prefab or is no longer alive. A template with components
// anywhere in its tree is built in full and then instantiated; a bare hierarchy takes the shorter
// way through NodeSpec.
std::shared_ptr<Engine::SceneObject> InstantiateTemplate(const std::shared_ptr<Engine::AssetObject>& object) {
    auto prefab = std::dynamic_pointer_cast<Engine::PrefabAsset>(object);
    if (!Engine::IsAlive(prefab)) return nullptr;
    // Components stored with the template (a window's canvas, its hub) come with the copy.
    if (HasComponents(prefab->Root())) {
        // Asset fields look in the template's own bundle first.
        auto tmpl = Engine::ComponentFields::Build(prefab->Root(), Engine::AssetBundle::Holding(*prefab));
        return tmpl ? Engine::Instantiate(*tmpl) : nullptr;
    }
    return BuildInstance(ToSpec(prefab->Root()));
}

// ---- MultipleSprite -------------------------------------------------------------------------

std::shared_ptr<MultipleSprite> MultipleSprite::Create(
    const std::vector<std::shared_ptr<Engine::AssetObject>>* objects) {
    // A null list gives no sheet, while an empty list gives an empty sheet. TakeRequestResult
    // relies on this to report a missing asset.
    if (!objects) return nullptr;
    auto sheet = std::make_shared<MultipleSprite>();
    sheet->Init(*objects);
    return sheet;
}

// Sorts the objects into sprites by name and one texture. With sprites a, b, a and two live
// textures, the list ends up with the first a and b, and the first texture is kept. Null entries
// and other types match neither cast and are skipped.
void MultipleSprite::Init(const std::vector<std::shared_ptr<Engine::AssetObject>>& objects) {
    spriteList.clear();
    for (const auto& o : objects) {
        if (auto sprite = std::dynamic_pointer_cast<Engine::Sprite>(o)) {
            spriteList.TryAdd(sprite->Name(), sprite);  // keeps the first of a name
        } else if (auto tex = std::dynamic_pointer_cast<Engine::Texture2D>(o)) {
            if (!Engine::IsAlive(texture)) texture = tex;
        }
    }
}

std::shared_ptr<Engine::Sprite> MultipleSprite::GetSprite(const std::string& name) const {
    auto it = spriteList.find(name);
    return it == spriteList.end() ? nullptr : it->second;
}

void MultipleSprite::GetAllSprites(std::vector<std::shared_ptr<Engine::Sprite>>* sprites) const {
    if (!sprites) throw std::invalid_argument("sprites");
    // The caller's vector is emptied first, so it ends up with this sheet's sprites and nothing
    // from before.
    sprites->clear();
    for (const auto& [name, sprite] : spriteList) sprites->push_back(sprite);
}

std::vector<std::shared_ptr<Engine::Sprite>> MultipleSprite::GetAllSprites() const {
    std::vector<std::shared_ptr<Engine::Sprite>> all;
    GetAllSprites(&all);
    return all;
}

// ---- Asset ----------------------------------------------------------------------------------

Asset::Asset(std::string path, std::string bundle, AssetTypeInfo type)
    : assetPath(std::move(path)), bundleName(std::move(bundle)), assetType(type) {}

// Gives back one reference without freeing anything. Going from 1 to 0 flags the collector; going
// from 0 to -1 flags it again and logs the unbalanced call.
void Asset::Unload() {
    --references;
    if (references <= 0) AssetCollectUtility::SetAssetModified(true);
    if (references < 0) D::Error("[Asset] Asset " + assetPath + " ref count less than 0");
}

void Asset::GCMark() {
    // Only an asset still referenced marks its bundle request; one at zero leaves the bundle
    // unmarked on its behalf.
    if (references >= 1 && request) request->GCMark();
}

void Asset::Dispose() {
    // Must come first: the overrides still need the asset and the bundle request, and the lines
    // below drop the asset and clear the path.
    OnDispose();
    asset.reset();
    assetPath.clear();
    disposed = true;
}

void Asset::OnDispose() {
    // Other kinds of object are freed with their bundle.
    if (Engine::IsAlive(asset) && assetUnloadable && IsUnloadableType(asset->Kind())) asset->Destroy();
}

// Stores the result of a load, a sheet built from all or the single object, and logs the
// missing-asset message if nothing alive came out. The argument that does not fit the type is
// ignored.
void Asset::TakeAsset(std::shared_ptr<Engine::AssetObject> single,
                      const std::vector<std::shared_ptr<Engine::AssetObject>>* all) {
    if (assetType.sheet)
        asset = MultipleSprite::Create(all);
    else
        asset = std::move(single);
    if (!Engine::IsAlive(asset)) Engine::Log::Error(Bundle::MissingAssetMessage(assetPath));
}

// ---- PackageAsset ---------------------------------------------------------------------------

void PackageAsset::Initialize() {
    if (bundleName.empty()) {
        D::Error("[BundleAsset] Empty bundle path for asset:" + assetPath);
        return;
    }
    disposed = false;
    // Loads the bundle before returning, so the asset can be read from it straight away. A null
    // request leaves the asset unset.
    request = BundleManager::LoadBundle(bundleName, true);
    if (!request) return;
    if (assetType.sheet) {
        auto all = request->LoadAssetWithSubAssets(assetPath);
        // A live bundle gives a sheet, empty when the asset has nothing in it.
        auto bundle = request->HasError() ? nullptr : request->assetBundle();
        // A bundle of streamed scenes holds no loadable assets, so it gives a null sheet, as does
        // a failed or unloaded bundle.
        const bool loadable = bundle && bundle->IsLoaded() && !bundle->isStreamedSceneAssetBundle();
        asset = loadable ? MultipleSprite::Create(&all) : nullptr;
    } else {
        asset = request->LoadAsset(assetPath, assetType.kind);
    }
}

void PackageAsset::OnDispose() {
    // The base step runs while the bundle is still held, so a text asset is destroyed before the
    // bundle request is given back.
    Asset::OnDispose();
    if (request) request->Unload();
    request.reset();
}

// ---- PackageAssetAsync ----------------------------------------------------------------------

void PackageAssetAsync::Initialize() {
    m_Initialized = true;
    disposed = false;
    if (bundleName.empty()) {
        D::Error("Empty bundle path for asset: " + assetPath);
        // With no bundle to wait for, the load counts as finished: isDone returns true on the
        // first poll and the asset stays null.
        m_LoadState = LoadState::Loaded;
        return;
    }
    request = BundleManager::LoadBundleAsync(bundleName, true);
}

// Handles the cases that both isDone methods share. Returns true when the answer is settled and
// puts it in result; false means the caller has to go on with its own steps.
bool PackageAssetAsync::CommonSteps(bool& result) {
    if (!m_Initialized) {
        // Before Initialize the answer is "not done", however often it is asked.
        result = false;
        return true;
    }
    if (m_LoadState == LoadState::Loaded) {
        result = true;
        return true;
    }
    // HasError is tested before error() is dereferenced. The state becomes Loaded, so later polls
    // return above and the message is logged once.
    if (request && request->HasError() && !request->error()->empty()) {
        Engine::Log::Error("[BundleAssetAsync] " + *request->error());
        m_LoadState = LoadState::Loaded;
        result = true;
        return true;
    }
    return false;
}

void PackageAssetAsync::TakeRequestResult() {
    const auto& req = m_AssetBundleRequest;
    if (assetType.sheet) {
        auto all = req ? req->allAssets() : std::vector<std::shared_ptr<Engine::AssetObject>>{};
        // An empty list is passed as null, so the sheet is null and the missing asset is logged.
        // PackageAsset differs here: from a live bundle it keeps an empty sheet.
        TakeAsset(nullptr, all.empty() ? nullptr : &all);
    } else {
        TakeAsset(req ? req->asset() : nullptr, nullptr);
    }
}

// Called once the bundle is ready. False means there is no bundle request or it gave no asset
// request, and the callers then end the load without an asset.
bool PackageAssetAsync::StartAssetRequest() {
    if (!request) return false;
    m_AssetBundleRequest = assetType.sheet ? request->LoadAssetWithSubAssetsAsync(assetPath)
                                           : request->LoadAssetAsync(assetPath, assetType.kind);
    return m_AssetBundleRequest != nullptr;
}

// Each call may move the load on, so this is more than a query. A normal load returns false while
// the bundle loads, false again on the call that starts the asset request, and true once that
// request is done and its result has been taken.
bool PackageAssetAsync::isDone() {
    bool result = false;
    if (CommonSteps(result)) return result;
    if (m_LoadState == LoadState::Loading) {
        if (m_AssetBundleRequest && !m_AssetBundleRequest->IsDone()) return false;
        TakeRequestResult();
    } else {  // NotLoading
        if (request && !request->isDone()) return false;
        if (StartAssetRequest()) {
            m_LoadState = LoadState::Loading;
            return false;
        }
    }
    // Reached after a result was taken and also when no asset request could be started, so Loaded
    // means finished rather than successful.
    m_LoadState = LoadState::Loaded;
    return true;
}

float PackageAssetAsync::progress() {
    if ((request && request->HasError()) || m_LoadState == LoadState::Loaded) return 1;
    // Stays 0 while the bundle itself is loading, since its progress only counts once the asset
    // request has begun.
    if (m_LoadState == LoadState::NotLoading) return 0;
    const float own = m_AssetBundleRequest ? m_AssetBundleRequest->Progress() : 1.f;
    // The mean of both parts, a missing one counting as 1: an asset request at 0.5 on a finished
    // bundle gives 0.75.
    return (own + (request ? request->progress() : 1.f)) * 0.5f;
}

void PackageAssetAsync::WaitForComplete() {
    // Without this check the loop below would never end, because isDone keeps returning false
    // until Initialize has run.
    if (!m_Initialized) throw std::logic_error("[WaitForComplete] Asset not initialized yet.");
    if (request) request->WaitForComplete();
    // Usually one pass: isDone starts the asset request and returns false, the body waits for it
    // and takes the result, and the next isDone returns true.
    while (!isDone()) {
        if (m_LoadState == LoadState::Loading) {
            if (m_AssetBundleRequest) m_AssetBundleRequest->Wait();
            TakeRequestResult();
            m_LoadState = LoadState::Loaded;
        } else {
            // Reached when the bundle request still reports not done after its wait; the asset
            // request is then tried anyway, and a failure ends the loop.
            m_LoadState = StartAssetRequest() ? LoadState::Loading : LoadState::Loaded;
        }
    }
}

void PackageAssetAsync::OnDispose() {
    PackageAsset::OnDispose();
    m_AssetBundleRequest.reset();
    // Left at Loaded, a later Initialize would be reported done on its first poll.
    m_LoadState = LoadState::NotLoading;
}

// ---- ScenePackageAssetAsync -----------------------------------------------------------------

ScenePackageAssetAsync::ScenePackageAssetAsync(std::string path, std::string bundlePath,
                                               Engine::LoadSceneMode mode)
    : PackageAssetAsync(std::move(path), std::move(bundlePath), AssetTypeInfo::Scene()), m_Mode(mode) {}

void ScenePackageAssetAsync::Initialize() {
    m_Initialized = true;
    disposed = false;
    if (bundleName.empty()) {
        // The message goes out only if a D instance exists; the load is finished either way.
        if (auto* d = D::I()) d->Error("Empty bundle path for asset: " + assetPath, "Initialize", __FILE__);
        m_LoadState = LoadState::Loaded;
        return;
    }
    request = BundleManager::LoadBundleAsync(bundleName, true);
}

// Reads the scene from the bundle, turns its roots into specs and has the scene built from them in
// the given mode. False at any step means no operation was stored.
bool ScenePackageAssetAsync::StartSceneLoad() {
    auto bundle = request ? request->assetBundle() : nullptr;
    if (!bundle || !bundle->IsLoaded()) return false;
    auto scene = bundle->LoadScene(assetPath);
    if (!scene) return false;
    std::vector<NodeSpec> roots;
    for (const auto& root : scene->Roots()) roots.push_back(ToSpec(root));
    // The scene of a loaded scene bundle becomes loadable by its path; the engine builds it
    // at once, so the operation is done when it starts.
    if (!LoadSceneFromSpecs(assetPath, std::move(roots), m_Mode)) return false;
    m_SceneRequest = std::make_shared<SceneLoadOperation>();
    return true;
}

// Follows the same steps as the asset version, with a scene operation in place of the asset
// request. The poll that starts the load returns false even though the scene is already built, so
// a successful load takes at least one more call.
bool ScenePackageAssetAsync::isDone() {
    bool result = false;
    if (CommonSteps(result)) return result;
    if (m_LoadState == LoadState::NotLoading) {
        if (request && !request->isDone()) return false;
        if (StartSceneLoad()) {
            m_LoadState = LoadState::Loading;
            return false;
        }
    } else if (m_SceneRequest && !m_SceneRequest->isDone) {
        return false;
    }
    // A scene that could not be started also ends here, so callers cannot tell from isDone alone
    // that it exists.
    m_LoadState = LoadState::Loaded;
    return true;
}

float ScenePackageAssetAsync::progress() {
    if ((request && request->HasError()) || m_LoadState == LoadState::Loaded) return 1;
    if (m_LoadState == LoadState::NotLoading) return 0;
    // No scene operation counts as complete, and the result is averaged with the bundle's progress
    // as for assets.
    const float own = m_SceneRequest ? m_SceneRequest->progress : 1.f;
    return (own + (request ? request->progress() : 1.f)) * 0.5f;
}

}  // namespace Qvn::ResourceManagement
