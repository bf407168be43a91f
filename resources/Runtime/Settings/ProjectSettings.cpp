/*
 * Loads settings objects by path and remembers the live ones, so later requests for a path share
 * one object. A request goes to the remembered objects first, then to the installed loader, and
 * for project settings last to the built-in resources. Failures are not remembered, so the next
 * request tries again.
 */
#include "resources/Runtime/Settings/ProjectSettings.hpp"

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn::Settings {

namespace {
// Holds strong references: a loaded settings object stays in memory until its entry is erased,
// replaced or cleared.
std::unordered_map<std::string, std::shared_ptr<ScriptableObject>>& SerializedObjects() {
    static std::unordered_map<std::string, std::shared_ptr<ScriptableObject>> objects;
    return objects;
}

// "Assets/Qvn Settings/Resources/ResourceSettings.asset" gives "ResourceSettings", the name
// built-in objects are looked up by. Only the last extension is cut.
std::string FileNameWithoutExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}
}  // namespace

SerializedUtils::Loader& SerializedUtils::LoaderSlot() {
    static Loader loader;
    return loader;
}

// Replaces each occurrence: "ProjectSettings/Qvn Settings/Resources" becomes "Assets/Qvn
// Settings/Resources".
std::string SerializedUtils::GetRuntimeSerializedPath(std::string_view projectSettingPath) {
    std::string s(projectSettingPath);
    const std::string from = "ProjectSettings";
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), "Assets");
        // 6 is the length of "Assets"; the search goes on behind the inserted text.
        pos += 6;
    }
    return s;
}

std::shared_ptr<ScriptableObject> SerializedUtils::LoadSerializedFile(const std::string& serializedPath,
                                                                      bool serializedAsProjectSetting) {
    auto& objects = SerializedObjects();
    auto it = objects.find(serializedPath);
    if (it != objects.end()) {
        if (Engine::IsAlive(it->second)) return it->second;
        // A destroyed object must not be handed out again, so its entry goes and the path is
        // loaded afresh.
        objects.erase(it);
    }
    std::shared_ptr<ScriptableObject> result;
    Loader& loader = LoaderSlot();
    if (serializedAsProjectSetting) {
        // A missing loader is no error here, because the built-in copy can still answer.
        if (loader) result = loader(serializedPath);
        if (!Engine::IsAlive(result)) {
            auto builtin = Engine::BuiltinResources::Load(FileNameWithoutExtension(serializedPath));
            // The package's built-in bundle holds settings as data assets.
            if (auto data = std::dynamic_pointer_cast<Engine::DataAsset>(builtin))
                result = SettingsAssetTypes::Decode(data);
            else
                result = std::dynamic_pointer_cast<ScriptableObject>(builtin);
        }
    } else if (!loader) {
        Engine::Log::Error(
            "Qvn.Settings.SerializedUtils.SerializedLoader == NULL, load serialized file failed: " +
            serializedPath);
    } else {
        result = loader(serializedPath);
    }
    // Only live objects are stored; a null entry would gain nothing, as the check above would drop
    // it.
    if (Engine::IsAlive(result)) objects[serializedPath] = result;
    return Engine::IsAlive(result) ? result : nullptr;
}

// Only marks the object destroyed. Its entry stays in the path map until the next load of that
// path finds it dead.
void SerializedUtils::Unload(const std::shared_ptr<ScriptableObject>& object) {
    if (Engine::IsAlive(object)) object->DestroyObject();
}

// Clears the path map alone; the singletons' instances and the Config map keep their objects.
void SerializedUtils::ClearCacheForTests() { SerializedObjects().clear(); }

std::unordered_map<std::type_index, std::shared_ptr<ScriptableObject>>& ProjectSettings::Settings() {
    static std::unordered_map<std::type_index, std::shared_ptr<ScriptableObject>> settings;
    return settings;
}

}  // namespace Qvn::Settings
