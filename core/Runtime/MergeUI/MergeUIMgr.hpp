#pragma once
// The registry of UI mesh merging: the setting that names the sprite atlases whose texture
// feeds a merge material, and the loader that puts a configured atlas's texture into its
// material when the engine registers the atlas. Configuration problems are logged (as
// engine errors) only in debug mode. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Engine {
class Material;
class SpriteAtlas;
}  // namespace Engine

namespace Qvn::MergeUI {

struct MergeUISettingObj {
    std::string atlasPath;          // its file name without extension is the atlas's key
    std::string materialPath;       // handed to the material provider
    std::string materialField;      // texture property of the material receiving the atlas
    std::string defaultSpriteName;  // a sprite of the atlas, to reach its texture
};

// The settings asset (class "MergeUISetting": field "_objList", a list of objects with the
// four fields above).
class MergeUISetting : public Settings::ScriptableObject {
public:
    std::vector<MergeUISettingObj> _objList;

    // Registers the asset classes of mesh merging with the settings-asset reader (again is
    // harmless).
    static void RegisterAssetTypes();
};

// A material kept in a bundle as a settings asset (class "MergeUIMaterial": "shader", the
// shader's name, and "name"), the form the material provider loads here.
class MergeUIMaterial : public Settings::ScriptableObject {
public:
    std::shared_ptr<Engine::Material> material;
};

using MaterialProvider = std::function<std::shared_ptr<Engine::Material>(const std::string& materialPath)>;

class MergeUIMgr {
public:
    // Starts from empty tables; with a setting and a provider, installs the provider and
    // indexes the entries by atlas key. False at a duplicate key (the entries before it stay,
    // the key stays listed), after its error line.
    static bool Init(bool enableDebug, const std::shared_ptr<MergeUISetting>& setting, MaterialProvider func);
    static bool CheckAtlas(const std::string& name, MergeUISettingObj& obj);
    static bool IsDebug() { return isDebug; }
    static const std::vector<std::string>& AtlasList() { return _atlasList; }

private:
    static inline std::vector<std::string> _atlasList;
    static inline std::map<std::string, MergeUISettingObj, std::less<>> _dict;
    static inline bool isDebug = false;
};

class MergeUIAtlasLoader {
public:
    // Listens to the engine's "sprite atlas registered" notification, exactly once (also run
    // by a static initialiser at start-up).
    static void BasicInit();
    static void Init(MaterialProvider provider) { GetMaterial = std::move(provider); }
    static void OnAtlasRequested(const std::shared_ptr<Engine::SpriteAtlas>& atlas);

    static inline MaterialProvider GetMaterial;

private:
    static inline Engine::EventHandle s_listener = 0;
};

}  // namespace Qvn::MergeUI
