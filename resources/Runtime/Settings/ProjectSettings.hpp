/*
 * Turns a settings class into an asset path through its static SerializedPath() and loads the
 * object behind that path with a checked cast. Two routes lead there: Get goes through one static
 * instance per class, Config through a map keyed by type. Both fall back on SerializedUtils, whose
 * path map lets them share an object. Each route tests that its object is alive before reusing it,
 * so destroying an object is what makes the next access load again.
 */
#pragma once
// Settings assets: one object per settings class, found by the class's asset path, first
// through the loader the resource system installs (so bundles can replace settings), then
// among the objects built into the application. Main thread only.
//
// A settings class derives from QvnProjectSetting<Self>; its asset lies at
// "Assets/Qvn Settings/Resources/<ShortName>.asset" and is built in under <ShortName>.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/Object.hpp"

namespace Qvn::Settings {

// The engine's serialisable data object.
class ScriptableObject : public Engine::Object {
public:
    const std::string& Name() const override { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // The engine's destruction of the object.
    void DestroyObject() { MarkDestroyed(); }

private:
    // Empty until SetName; SettingsAssetTypes::Decode fills it with the data asset's name.
    std::string m_name;
};

// Backslashes become '/', because the file name is later split off at '/' only.
struct SerializedPathAttribute {
    SerializedPathAttribute(std::string_view path, bool serializedAsProjectSettings)
        : Path(path), SerializedAsProjectSettings(serializedAsProjectSettings) {
        for (char& c : Path)
            if (c == '\\') c = '/';
    }
    std::string Path;
    // True: Path is a folder, the class name and ".asset" are appended, and built-in resources
    // serve as fallback. False: Path is the complete path and only the loader is asked.
    bool SerializedAsProjectSettings;
};

// Editor metadata; no effect at run time.
enum class MessageType : int32_t { None = 0, Info = 1, Warning = 2, Error = 3 };
struct DisplayNameAttribute {
    std::string Name;
};
struct HelpAttribute {
    std::string text;
    MessageType type = MessageType::None;
};

// Satisfied by a static SerializedPath() whose result converts to the attribute. An inherited one
// counts, which is how classes derived from QvnProjectSetting qualify.
template <class T>
concept HasSerializedPath = requires {
    { T::SerializedPath() } -> std::convertible_to<SerializedPathAttribute>;
};

class SerializedUtils {
public:
    using Loader = std::function<std::shared_ptr<ScriptableObject>(const std::string& path)>;

    // Affects later loads only: objects already remembered by path, built-in ones included, are
    // still returned until they are destroyed or the cache is cleared. An empty function removes
    // the loader.
    static void SetSerializedLoader(Loader loader) { LoaderSlot() = std::move(loader); }
    static bool HasSerializedLoader() { return static_cast<bool>(LoaderSlot()); }

    // None (the input's emptiness) stays; otherwise "ProjectSettings" becomes "Assets".
    static std::string GetRuntimeSerializedPath(std::string_view projectSettingPath);

    // For ResourceSettings the folder "ProjectSettings/Qvn Settings/Resources" becomes "Assets/Qvn
    // Settings/Resources", then "/ResourceSettings.asset" is added. A class without
    // SerializedPath() still compiles; it shows up at run time as an error line and an empty path.
    template <class T>
    static std::string GetSerializedPath() {
        if constexpr (HasSerializedPath<T>) {
            SerializedPathAttribute attr = T::SerializedPath();
            if (!attr.SerializedAsProjectSettings) return attr.Path;
            return GetRuntimeSerializedPath(attr.Path) + "/" + std::string(ShortTypeName<T>()) + ".asset";
        } else {
            Engine::Log::Error("请使用SerializedPathAttribute为类型'" + std::string(ShortTypeName<T>()) +
                               "'指定存档路径!");
            return "";
        }
    }
    template <class T>
    static bool IsSerializedAsProjectSetting() {
        if constexpr (HasSerializedPath<T>)
            return T::SerializedPath().SerializedAsProjectSettings;
        else
            return false;
    }

    static std::shared_ptr<ScriptableObject> LoadSerializedFile(const std::string& serializedPath,
                                                                bool serializedAsProjectSetting);
    // An object of another class at the path counts as a failed load, since the cast gives null.
    // The result is therefore either a live T or null with an error line.
    template <class T>
    static std::shared_ptr<T> LoadSerializedFile() {
        std::string path = GetSerializedPath<T>();
        auto obj = std::dynamic_pointer_cast<T>(LoadSerializedFile(path, IsSerializedAsProjectSetting<T>()));
        if (!Engine::IsAlive(obj)) {
            Engine::Log::Error("Load serialized file failed: " + path);
            return nullptr;
        }
        return obj;
    }
    static void Unload(const std::shared_ptr<ScriptableObject>& object);
    // Forgets every loaded settings object (tests).
    static void ClearCacheForTests();

private:
    // The slot is a static inside the .cpp, so the whole program shares one loader.
    static Loader& LoaderSlot();
};

template <class T>
class ScriptableObjectSingleton : public ScriptableObject {
public:
    // The loaded settings object; none when its asset cannot be found.
    static std::shared_ptr<T> Instance() {
        // The test runs on each call, so a destroyed object is replaced on next use. A missing
        // asset is not remembered either: each call tries again and logs again.
        if (!Engine::IsAlive(s_Instance)) s_Instance = SerializedUtils::LoadSerializedFile<T>();
        return s_Instance;
    }
    // Unloading has to come first. It marks the old object destroyed, which makes the path map
    // drop it; otherwise the load would return the same object. Pointers taken before the reload
    // keep pointing at the destroyed object, so callers should fetch the instance anew.
    static std::shared_ptr<T> Reload() {
        SerializedUtils::Unload(s_Instance);
        s_Instance = SerializedUtils::LoadSerializedFile<T>();
        return s_Instance;
    }
    static std::string GetSerializedPath() {
        // Worked out once per class. An empty result is not kept, so a class without a path logs
        // its error on each call.
        if (m_SerializedPath.empty()) m_SerializedPath = SerializedUtils::GetSerializedPath<T>();
        return m_SerializedPath;
    }

private:
    // As a static of a template, there is one instance for each T, and it owns the object jointly
    // with the path map.
    static inline std::shared_ptr<T> s_Instance;
    static inline std::string m_SerializedPath;
};

// T must be the deriving class itself, as in ResourceSettings :
// QvnProjectSetting<ResourceSettings>; the instance, the asset name and the cast all follow from
// T.
template <class T>
class QvnProjectSetting : public ScriptableObjectSingleton<T> {
public:
    static SerializedPathAttribute SerializedPath() {
        return {"ProjectSettings/Qvn Settings/Resources", true};
    }
};

class ProjectSettings {
public:
    template <class T>
    static std::shared_ptr<T> Get() {
        return ScriptableObjectSingleton<T>::Instance();
    }

    // Works like Get but remembers the object by type in the shared map instead of in the class's
    // static, so ClearConfigCache can forget these entries together.
    template <class T>
    static std::shared_ptr<T> Config() {
        auto& settings = Settings();
        std::shared_ptr<T> obj;
        auto it = settings.find(std::type_index(typeid(T)));
        if (it != settings.end()) {
            obj = std::dynamic_pointer_cast<T>(it->second);
            if (!Engine::IsAlive(obj)) {
                // Erased before reloading, so that a failed reload leaves no dead entry behind.
                settings.erase(it);
                Engine::Log::Info("ProjectSetting '" + std::string(ShortTypeName<T>()) +
                                  "' may be destroyed, try to reload.");
                obj = nullptr;
            }
        }
        // Reached on first use and after a destroyed entry. A failure logs twice, once with the
        // path and once with the class name.
        if (!obj) obj = SerializedUtils::LoadSerializedFile<T>();
        if (Engine::IsAlive(obj))
            settings[std::type_index(typeid(T))] = obj;
        else
            Engine::Log::Error("ProjectSetting '" + std::string(ShortTypeName<T>()) + "' not found.");
        return obj;
    }

    // Drops the references only. The objects stay alive in the path map, so the next Config
    // normally finds the same object again; a real reload needs the object destroyed first.
    static void ClearConfigCache() { Settings().clear(); }

private:
    static std::unordered_map<std::type_index, std::shared_ptr<ScriptableObject>>& Settings();
};

}  // namespace Qvn::Settings
