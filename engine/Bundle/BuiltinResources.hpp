#pragma once
// The objects built into the application (the engine's resources folder), by name. The
// host or a test registers a factory per name; Load gives the live instance, making a new
// one when there is none or the last one was destroyed. A name without a factory is looked
// up in the package's built-in bundle (PackageBundleName in the streaming-assets folder, as
// the content tool writes it): a template comes as a template object tree, any other asset
// as the bundle's object.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/Object.hpp"

namespace Engine {

class BuiltinResources {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;
    static constexpr const char* PackageBundleName = "Resources.bundle";

    static void Register(const std::string& name, Factory factory) {
        std::lock_guard<std::mutex> lock(Mutex());
        Table()[name] = Slot{std::move(factory), {}};
    }
    static void Unregister(const std::string& name) {
        std::lock_guard<std::mutex> lock(Mutex());
        Table().erase(name);
    }
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Table().clear();
    }
    // Nothing when no object of that name is built in.
    static std::shared_ptr<Object> Load(const std::string& name) {
        Factory factory;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            auto it = Table().find(name);
            if (it == Table().end()) return LoadFromPackage(name);
            if (auto live = it->second.instance.lock(); IsAlive(live)) return live;
            factory = it->second.factory;
        }
        auto made = factory ? factory() : nullptr;
        std::lock_guard<std::mutex> lock(Mutex());
        auto it = Table().find(name);
        if (it != Table().end()) it->second.instance = made;
        return made;
    }

    // Forgets the package bundle, so that the next lookup opens the package folder's anew.
    static void ClosePackage();
    // The package's own object of that name, whether or not a factory is registered for it.
    static std::shared_ptr<Object> LoadFromPackage(const std::string& name);

private:
    struct Slot {
        Factory factory;
        std::weak_ptr<Object> instance;
    };
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::unordered_map<std::string, Slot>& Table() {
        static std::unordered_map<std::string, Slot> t;
        return t;
    }
};

}  // namespace Engine
