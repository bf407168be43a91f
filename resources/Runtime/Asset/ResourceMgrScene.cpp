/*
 * Loads sprites, scene objects, scenes and web assets for callers, and ties loaded assets to the
 * objects that use them. A request starts a load, and a detached or awaited coroutine then applies
 * the result to its target or passes it to a callback. Images and delayed destructions are held
 * weakly meanwhile, so their coroutines check again that the object is alive. Sprite loads also
 * depend on the session kept per image by ImageLoadSessionManager, which has to be updated before
 * the load starts.
 */
#include "common/Runtime/Debug/D.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/AssetMgrProxy.hpp"
#include "resources/Runtime/Asset/ImageLoadSession.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Asset/UIImage.hpp"
#include "resources/Runtime/WebAssets/WebAssetManager.hpp"

// The facade's calls that handle scene objects and components.

namespace Qvn {

using namespace ResourceManagement;

namespace {
// Callers return on false before they touch the loading session or a binding, so a refused request
// leaves an earlier load for the same image in force.
bool CheckImageRequest(UIImage* image, const std::string& assetPath) {
    if (!Engine::IsAlive(image)) {
        D::Error("Null target image.");
        return false;
    }
    if (assetPath.empty()) {
        D::Error("[LoadImage]: Asset path is null or empty.");
        return false;
    }
    return true;
}
}  // namespace

void ResourceMgr::LoadImage(UIImage* image, const std::string& assetPath, bool asyncMode,
                            bool cacheImmediately) {
    if (!CheckImageRequest(image, assetPath)) return;
    // The path is recorded before the load starts, because WaitForSpriteLoaded checks against it
    // later. After requests for A and then B on one image, B is recorded, and a late A is not set.
    ImageLoadSessionManager::UpdateLoadingSession(image, assetPath);
    auto handle = AssetManager::LoadAsset<Engine::Sprite>(assetPath, {}, asyncMode, cacheImmediately);
    // The wait runs detached and holds the image weakly, so a pending load does not keep the image
    // alive. The last two arguments are framing = true and alwaysInvoke = false: a failed load
    // leaves the image's present sprite as it is.
    WaitForSpriteLoaded(Engine::Weak(static_cast<Engine::Object*>(image)), assetPath, handle, {}, true, false)
        .Forget();
}

void ResourceMgr::LoadImage(const AssetOwner& owner, UIImage* image, const std::string& assetPath,
                            bool asyncMode, bool cacheImmediately) {
    // Checked here although the other overload checks again, since that one returns nothing and
    // BindAsset must not run for a refused request.
    if (!CheckImageRequest(image, assetPath)) return;
    LoadImage(image, assetPath, asyncMode, cacheImmediately);
    // The owner is bound once the load has been started, without waiting for its result.
    BindAsset(owner, assetPath);
}

// The strings and pointers are taken by value because the coroutine outlives the caller's
// arguments once it suspends. The sprite is returned on each path, also when the image is gone or
// has a newer request; only setSprite and onLoaded are left out then.
Engine::Task<std::shared_ptr<Engine::Sprite>> ResourceMgr::WaitForSpriteLoaded(
    std::weak_ptr<Engine::Object> image, std::string assetPath, AssetPtr handle, SpriteCallback onLoaded,
    bool framing, bool alwaysInvoke) {
    auto wait = WaitForAssetLoadedImpl<Engine::Sprite>(handle, nullptr, framing);
    auto sprite = co_await wait;
    // With alwaysInvoke a null sprite passes on, so the image is given null and the callback
    // learns of the failure.
    if (!sprite && !alwaysInvoke) {
        D::Error("Failed to load Sprite: " + assetPath);
        co_return sprite;
    }
    // Locked only after the wait. An expired pointer and an object that is not a UIImage both end
    // as null here.
    auto target = std::dynamic_pointer_cast<UIImage>(image.lock());
    if (!Engine::IsAlive(target)) {
        D::Error("Null target image. when LoadAsset :" + assetPath);
        co_return sprite;
    }
    // A newer request for this image replaced this one: the last request wins.
    if (ImageLoadSessionManager::ValidateLoadingSession(target.get(), assetPath)) {
        target->setSprite(sprite);
        if (onLoaded) onLoaded(assetPath, sprite);
    }
    co_return sprite;
}

// ---- templates and scenes -------------------------------------------------------------------

std::shared_ptr<Engine::SceneObject> ResourceMgr::LoadSceneObject(const std::string& assetPath) {
    auto instance = LoadResource<Engine::SceneObject>(assetPath);
    BindAsset(AssetOwner(instance), assetPath);
    return instance;
}

// Returns the handle at once, while a detached coroutine waits, binds the instance and calls
// onOver. An empty path gives null, and onOver is not called.
ResourceMgr::AssetPtr ResourceMgr::LoadSceneObjectAsync(const std::string& assetPath,
                                                        SceneObjectCallback onOver, bool framing) {
    if (assetPath.empty()) {
        D::Error("Failed to load GameObject, empty asset path");
        return nullptr;
    }
    auto handle = AssetManager::LoadAsset<Engine::SceneObject>(assetPath, {}, true, false);
    WaitForSceneObjectLoaded(assetPath, handle, std::move(onOver), framing).Forget();
    return handle;
}

Engine::Task<std::shared_ptr<Engine::SceneObject>> ResourceMgr::LoadSceneObjectAsync(std::string assetPath,
                                                                                     bool framing) {
    auto load = LoadResourceAsync<Engine::SceneObject>(assetPath, framing);
    auto instance = co_await load;
    BindAsset(AssetOwner(instance), assetPath);
    co_return instance;
}

Engine::Task<std::shared_ptr<Engine::SceneObject>> ResourceMgr::WaitForSceneObjectLoaded(
    std::string assetPath, AssetPtr handle, SceneObjectCallback onLoaded, bool framing) {
    // The instance is bound before onLoaded sees it, so the callback already gets an owned object.
    // Path and callback are captured by copy, which keeps the lambda independent of this
    // coroutine's frame.
    Callback<Engine::SceneObject> bind = [assetPath,
                                          onLoaded](std::shared_ptr<Engine::SceneObject> instance) {
        BindAsset(AssetOwner(instance), assetPath);
        if (onLoaded) onLoaded(assetPath, instance);
    };
    auto wait = WaitForAssetLoadedImpl<Engine::SceneObject>(handle, std::move(bind), framing);
    co_return co_await wait;
}

namespace {

// Runs onComplete after success and also after a std::exception, which is only logged, so
// onComplete does not prove that the scene was loaded.
Engine::Task<void> ContinueWith(Engine::Task<void> task, std::function<void()> onComplete) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        D::Error(std::string("LoadSceneAsync failed: ") + e.what());
    }
    if (onComplete) onComplete();
}

Engine::Task<void> DestroyLater(std::weak_ptr<Engine::SceneObject> target, float seconds) {
    // Whole milliseconds, the rest cut off: 1.5 gives 1500 and 0.0004 gives 0.
    auto delay = Engine::Delay(static_cast<int>(seconds * 1000));
    co_await delay;
    // Locked after the delay, so an object destroyed in the meantime is left alone.
    if (auto live = target.lock(); Engine::IsAlive(live)) Engine::Destroy(live.get());
}

}  // namespace

void ResourceMgr::LoadSceneAsync(std::string path, Engine::LoadSceneMode mode,
                                 std::function<void()> onComplete) {
    ContinueWith(RM::AssetManager::LoadSceneAsync(std::move(path), mode), std::move(onComplete)).Forget();
}

void ResourceMgr::Unload(Engine::SceneObject* object) {
    if (!Engine::IsAlive(object)) return;
    // Deactivated first, so the object is already inactive whenever the engine carries out the
    // destruction.
    object->SetActive(false);
    Engine::Destroy(object);
}

void ResourceMgr::Unload(std::weak_ptr<Engine::SceneObject> object, float delayTime) {
    // Unlike the immediate overload, the object stays active during the delay.
    DestroyLater(std::move(object), delayTime).Forget();
}

// ---- web assets ---------------------------------------------------------------------------

std::shared_ptr<WebAsset> ResourceMgr::LoadWebAssetBytes(
    const std::string& url, const std::string& version,
    std::function<void(std::shared_ptr<const std::vector<uint8_t>>)> callback) {
    auto* manager = WebAssetManager::Instance();
    // Without a manager the callback is never called; the null return is the only sign.
    if (!manager) return nullptr;
    return manager->LoadAsset<WebAsset>(url, version, [callback](WebAsset& a) {
        if (callback) callback(a.data);
    });
}

std::shared_ptr<WebAssetTexture> ResourceMgr::LoadWebTexture(
    const std::string& url, const std::string& version,
    std::function<void(std::shared_ptr<Engine::Texture2D>)> callback) {
    auto* manager = WebAssetManager::Instance();
    if (!manager) return nullptr;
    return manager->LoadAsset<WebAssetTexture>(url, version, [callback](WebAsset& a) {
        // A url first asked for as another kind has no texture.
        auto* texture = dynamic_cast<WebAssetTexture*>(&a);
        if (callback) callback(texture ? texture->texture : nullptr);
    });
}

std::shared_ptr<WebAssetText> ResourceMgr::LoadWebText(
    const std::string& url, const std::string& version,
    std::function<void(std::optional<std::string>)> callback) {
    auto* manager = WebAssetManager::Instance();
    if (!manager) return nullptr;
    return manager->LoadAsset<WebAssetText>(url, version, [callback](WebAsset& a) {
        auto* text = dynamic_cast<WebAssetText*>(&a);
        // An asset of another kind gives std::nullopt, so the callback is still called.
        if (callback) callback(text ? text->text : std::nullopt);
    });
}

// ---- owners -----------------------------------------------------------------------------

bool ResourceMgr::BindAssetByScript(Engine::Object* engineObj, const AssetPtr& asset) {
    // The cast gives null for a null pointer as well as for an object that is not a SceneObject,
    // and both are refused.
    auto* object = dynamic_cast<Engine::SceneObject*>(engineObj);
    if (!object) return false;
    AssetBinding* binding = nullptr;
    // The first child that has an AssetBinding is reused, so repeated calls collect their assets
    // on one holder instead of adding a child each time.
    for (const auto& child : object->Children()) {
        if ((binding = child->GetComponent<AssetBinding>())) break;
    }
    if (!binding) {
        auto holder = Engine::SceneObject::Create("AssetBinding", object);
        if (!holder) return false;
        binding = holder->AddComponent<AssetBinding>();
        if (!binding) return false;
    }
    binding->BindAsset(asset);
    return true;
}

}  // namespace Qvn
