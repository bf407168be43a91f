#pragma once
// Settings assets stored in bundles: the content tool writes each as a data asset (its class
// name and its fields as JSON); a class registered here turns that into its typed object.
// One data asset gives one typed object for as long as that object lives, so every load of
// a path shares it. Main thread only.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Engine {
class DataAsset;
}

namespace Qvn::Settings {

class SettingsAssetTypes {
public:
    // Reads the fields into a new object; throws nlohmann::json::exception on a field of the
    // wrong kind (a missing field keeps its default).
    using Decoder = std::function<std::shared_ptr<ScriptableObject>(const nlohmann::json& fields)>;

    static void Register(const std::string& className, Decoder decoder);
    // The typed object, named after the asset; null, logged, when the class is not
    // registered or the fields do not read.
    static std::shared_ptr<ScriptableObject> Decode(const std::shared_ptr<Engine::DataAsset>& data);

    // The field when present; throws when it has another kind.
    template <class T>
    static void Read(const nlohmann::json& fields, const char* name, T& field) {
        auto found = fields.find(name);
        if (found != fields.end()) field = found->template get<T>();
    }
};

}  // namespace Qvn::Settings
