/*
 * Puts the texture of a sprite atlas into the material configured for it, at the moment the engine
 * reports the atlas as registered. MergeUIMgr::Init indexes the setting's entries by atlas file
 * name and hands the material provider to MergeUIAtlasLoader, whose listener looks up each
 * arriving atlas there. The listener is attached during static initialization, so atlases
 * registered before Init find an empty index and are passed over.
 */
#include "core/Runtime/MergeUI/MergeUIMgr.hpp"

#include <algorithm>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/File/PathName.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/Material.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn::MergeUI {

namespace {

void DebugError(const std::string& line) {
    if (MergeUIMgr::IsDebug()) Engine::Log::Error(line);
}

// Exists for its side effect: the listener is attached without anyone having to call BasicInit.
const bool s_basicInit = [] {
    MergeUIAtlasLoader::BasicInit();
    return true;
}();

}  // namespace

void MergeUISetting::RegisterAssetTypes() {
    using Settings::SettingsAssetTypes;
    SettingsAssetTypes::Register("MergeUISetting", [](const nlohmann::json& fields) {
        auto setting = std::make_shared<MergeUISetting>();
        auto list = fields.find("_objList");
        if (list != fields.end())
            for (const auto& entry : list->get_ref<const nlohmann::json::array_t&>()) {
                MergeUISettingObj obj;
                SettingsAssetTypes::Read(entry, "atlasPath", obj.atlasPath);
                SettingsAssetTypes::Read(entry, "materialPath", obj.materialPath);
                SettingsAssetTypes::Read(entry, "materialField", obj.materialField);
                SettingsAssetTypes::Read(entry, "defaultSpriteName", obj.defaultSpriteName);
                setting->_objList.push_back(std::move(obj));
            }
        return setting;
    });
    SettingsAssetTypes::Register("MergeUIMaterial", [](const nlohmann::json& fields) {
        std::string shader, name;
        SettingsAssetTypes::Read(fields, "shader", shader);
        SettingsAssetTypes::Read(fields, "name", name);
        auto asset = std::make_shared<MergeUIMaterial>();
        auto found = Engine::Shader::Find(shader);
        // An unknown shader name falls back to the default UI shader.
        if (!found) found = Engine::Shader::Find("UI/Default");
        asset->material = std::make_shared<Engine::Material>(found, name);
        return asset;
    });
}

// Each call replaces the previous index. A null setting or provider still returns true but leaves
// the index empty, so no atlas is handled. Only a duplicate key returns false.
bool MergeUIMgr::Init(bool enableDebug, const std::shared_ptr<MergeUISetting>& setting,
                      MaterialProvider func) {
    isDebug = enableDebug;
    _atlasList.clear();
    _dict.clear();
    if (!setting) {
        DebugError("[MergeUIMgr] MergeUISetting is null, pls check");
        return true;
    }
    if (!func) {
        DebugError("[MergeUIMgr] func is null, pls check");
        return true;
    }
    MergeUIAtlasLoader::Init(std::move(func));
    for (const auto& obj : setting->_objList) {
        std::string key = Engine::FileNameWithoutExtension(obj.atlasPath);
        _atlasList.push_back(key);
        // Keys drop the folder, so "a/Common.spriteatlas" and "b/Common.spriteatlas" collide. The
        // first entry is kept, and entries before the duplicate stay active although Init reports
        // failure.
        if (!_dict.emplace(key, obj).second) {
            Engine::Log::Error("[MergeUIMgr] duplicate atlas key \"" + key + "\" (" + obj.atlasPath + ")");
            return false;
        }
    }
    return true;
}

// Fills obj only when it returns true. An atlas without an entry is passed over without a log
// line.
bool MergeUIMgr::CheckAtlas(const std::string& name, MergeUISettingObj& obj) {
    if (_atlasList.empty()) {
        DebugError("[MergeUIMgr] atlasList is null or empty pls check");
        return false;
    }
    if (std::find(_atlasList.begin(), _atlasList.end(), name) == _atlasList.end()) return false;
    auto it = _dict.find(name);
    if (it == _dict.end()) return false;
    obj = it->second;
    return true;
}

void MergeUIAtlasLoader::BasicInit() {
    auto& registered = Engine::SpriteAtlasManager::AtlasRegistered();
    // Dropping the earlier listener keeps a repeated call from subscribing twice.
    if (s_listener) registered.Remove(s_listener);
    s_listener = registered.Add(&MergeUIAtlasLoader::OnAtlasRequested);
}

void MergeUIAtlasLoader::OnAtlasRequested(const std::shared_ptr<Engine::SpriteAtlas>& atlas) {
    if (!atlas) return;
    // The engine's name of an atlas asset: its file name without extension (bundles here
    // name objects by their path).
    const std::string name = Engine::FileNameWithoutExtension(atlas->Name());
    MergeUISettingObj obj;
    if (!MergeUIMgr::CheckAtlas(name, obj)) return;
    if (!GetMaterial) {
        DebugError("[MergeUIAtlasLoader] GetMaterial Func is null, pls check");
        return;
    }
    const auto material = GetMaterial(obj.materialPath);
    if (!material) {
        DebugError("[MergeUIAtlasLoader] material : " + obj.materialPath + " is null, pls check");
        return;
    }
    // The sprite serves only to reach the texture it is drawn from; its name must exist in the
    // atlas or the material stays unchanged.
    const auto sprite = atlas->GetSprite(obj.defaultSpriteName);
    if (!sprite) {
        DebugError("[MergeUIAtlasLoader] atlas : " + name + " not contains sprite " + obj.defaultSpriteName +
                   ", pls check");
        return;
    }
    // Changes the very object the provider returned, so everything sharing that material sees the
    // new texture.
    material->SetTexture(obj.materialField, sprite->Texture());
}

}  // namespace Qvn::MergeUI
