#pragma once
// The component that owns the web assets of the process, one per url, and runs their
// routines. It lives on a scene object "WebAssets" kept across scene loads.
//
//   co_yield WebAssetManager::Instance()->Initialize();     // once, in the boot flow
//   auto text = WebAssetManager::Instance()->LoadAsset<WebAssetText>(url, "3", [](WebAsset& a) {
//       auto& t = static_cast<WebAssetText&>(a);             // also called when the download failed
//   });
//
// A url keeps the kind of its first request: asking for it as a kind it is not throws
// WebAssetCastError once the update has started. Main thread only.

#include <concepts>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "engine/Component.hpp"
#include "resources/Runtime/WebAssets/WebAsset.hpp"

namespace Qvn {

// A url asked for as a kind that its first request is not.
class WebAssetCastError : public std::bad_cast {
public:
    explicit WebAssetCastError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class WebAssetManager : public Engine::Component {
public:
    static constexpr const char* ObjectName = "WebAssets";

    WebAssetManager() = default;
    WebAssetManager(const WebAssetManager&) = delete;
    WebAssetManager& operator=(const WebAssetManager&) = delete;

    // The manager of the loaded scenes; a new "WebAssets" object with one when there is none.
    // Null without a loop.
    static WebAssetManager* Instance();

    // A new, empty url map, then the cache's start (its index read).
    Engine::Routine Initialize();

    // The url's asset, created and loaded on the first request; later requests update it
    // (see WebAsset::Load and WebAsset::UpdateAsset). onLoaded runs once the asset is loaded
    // or its download failed. A url keeps the kind of its first request: asked for as another
    // kind, it is still updated (onLoaded runs with the asset as it is), then the call throws
    // WebAssetCastError.
    template <class T>
    requires std::derived_from<T, WebAsset> std::shared_ptr<T> LoadAsset(const std::string& url,
                                                                         const std::string& version,
                                                                         WebAsset::LoadedHandle onLoaded) {
        auto found = m_Assets.find(url);
        if (found != m_Assets.end()) {
            // The update runs whatever kind was asked for; another kind then fails.
            StartRoutine(found->second->UpdateAsset(version, std::move(onLoaded)));
            auto typed = std::dynamic_pointer_cast<T>(found->second);
            if (!typed) KindMismatch(url, *found->second, typeid(T));
            return typed;
        }
        auto asset = std::make_shared<T>();
        asset->url = url;
        asset->version = version;
        m_Assets.emplace(url, asset);
        StartRoutine(asset->Load(std::move(onLoaded)));
        return asset;
    }

protected:
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    [[noreturn]] static void KindMismatch(const std::string& url, const WebAsset& held,
                                          const std::type_info& asked);

    std::unordered_map<std::string, std::shared_ptr<WebAsset>> m_Assets;
};

}  // namespace Qvn
