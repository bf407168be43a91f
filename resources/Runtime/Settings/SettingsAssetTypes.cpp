#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

#include <unordered_map>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace Qvn::Settings {

namespace {

struct Decoded {
    std::weak_ptr<Engine::DataAsset> data;
    std::weak_ptr<ScriptableObject> object;
};

struct State {
    std::unordered_map<std::string, SettingsAssetTypes::Decoder> decoders;
    // Weak on both sides: a settings object may hold its own asset's reference, which keeps
    // the data asset alive; a strong entry here would keep both for ever.
    std::vector<Decoded> decoded;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

void SettingsAssetTypes::Register(const std::string& className, Decoder decoder) {
    S().decoders[className] = std::move(decoder);
}

std::shared_ptr<ScriptableObject> SettingsAssetTypes::Decode(const std::shared_ptr<Engine::DataAsset>& data) {
    if (!Engine::IsAlive(data)) return nullptr;
    auto& state = S();
    std::erase_if(state.decoded, [](const Decoded& d) { return d.data.expired() || d.object.expired(); });
    for (const auto& d : state.decoded)
        if (d.data.lock() == data)
            if (auto object = d.object.lock(); Engine::IsAlive(object)) return object;

    auto decoder = state.decoders.find(data->TypeName());
    if (decoder == state.decoders.end()) {
        Engine::Log::Error("Settings asset " + data->Name() + ": class '" + data->TypeName() +
                           "' is not known");
        return nullptr;
    }
    std::shared_ptr<ScriptableObject> object;
    try {
        // Settings are flat records; deep nesting is damaged or hostile data.
        auto fields = Engine::ParseOutsideJsonOrThrow(data->Json(), 32, "nested too deep");
        if (!fields.is_object())
            throw nlohmann::json::type_error::create(302, "fields must be an object", nullptr);
        object = decoder->second(fields);
    } catch (const std::exception& e) {
        Engine::Log::Error("Settings asset " + data->Name() + " (" + data->TypeName() +
                           ") does not read: " + e.what());
        return nullptr;
    }
    if (!object) return nullptr;
    object->SetName(data->Name());
    state.decoded.push_back({data, object});
    return object;
}

}  // namespace Qvn::Settings
