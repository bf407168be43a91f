/*
 * Finds a named object in the bundle file under the streaming-assets folder. The first lookup
 * opens that bundle and later ones reuse it, until the folder changes or ClosePackage clears the
 * shared state. Load reaches LoadFromPackage while holding the factory table's mutex, so the lock
 * order is that mutex first, then the package's.
 */
#include "engine/Bundle/BuiltinResources.hpp"

#include <filesystem>

#include "engine/Application.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"

namespace Engine {

namespace {

struct Package {
    std::mutex mutex;
    std::string folder;  // the streaming-assets folder the bundle was looked for in
    bool opened = false;
    std::shared_ptr<AssetBundle> bundle;  // none when the package has no built-in bundle
};
Package& P() {
    static Package p;
    return p;
}

}  // namespace

void BuiltinResources::ClosePackage() {
    std::lock_guard<std::mutex> lock(P().mutex);
    if (P().bundle) P().bundle->Unload(false);
    P().bundle.reset();
    P().opened = false;
}

std::shared_ptr<Object> BuiltinResources::LoadFromPackage(const std::string& name) {
    std::shared_ptr<AssetBundle> bundle;
    {
        std::lock_guard<std::mutex> lock(P().mutex);
        const std::string folder = Application::StreamingAssetsPath();
        if (!P().opened || P().folder != folder) {
            if (P().bundle) P().bundle->Unload(false);
            P().folder = folder;
            // Set before the file is looked for, so a folder without a bundle is remembered too
            // and not probed at every lookup.
            P().opened = true;
            const auto path = std::filesystem::path(folder) / PackageBundleName;
            std::error_code ec;
            P().bundle.reset();
            // The error_code overload reports a missing or unreadable path as false instead of
            // throwing.
            if (!folder.empty() && std::filesystem::is_regular_file(path, ec)) {
                std::string error;
                P().bundle = AssetBundle::LoadFromFile(path, &error);
                if (!P().bundle) Log::Error("Built-in resources not readable: " + error);
            }
        }
        // The copied pointer keeps the bundle object alive after the lock is released, even if
        // ClosePackage resets the shared one meanwhile.
        bundle = P().bundle;
    }
    if (!bundle) return nullptr;
    auto asset = bundle->LoadAsset(name);
    if (auto prefab = std::dynamic_pointer_cast<PrefabAsset>(asset))
        return ComponentFields::Build(prefab->Root(), bundle);
    return asset;
}

}  // namespace Engine
