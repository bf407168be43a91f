#pragma once
// The UI root: one persistent scene object "UIRoot" for the whole run, carrying the tracker
// that re-lays the texts of a dynamic font after its glyph texture grew, and the lookup of
// UI children by path. Main thread only.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"

namespace Engine {
class Font;
class SceneObject;
}  // namespace Engine

namespace Qvn {

class UIMgr {
public:
    // Creates the root once; later calls do nothing.
    static void Initialize();
    static Engine::SceneObject* UIRoot() { return m_UIRoot.Get(); }
    // Common::FindChildByPath below root; null (after its error line) for a null root.
    static Engine::SceneObject* GetChildByPath(Engine::SceneObject* root, std::string_view path,
                                               bool fuzzy = true);
    // Loads the mesh-merging setting (GameConfig::ResRoot() + "UI/MergeUI/MergeUI.asset", owned
    // by the root) and starts mesh merging with it (debug off) and the atlas-material provider,
    // which loads a material at the atlas's name, owned by the root. Again reloads and
    // re-initialises with the same provider. False when the setting has a duplicate atlas.
    static bool InitMergeUI();

private:
    static inline Engine::Ref<Engine::SceneObject> m_UIRoot;
};

class DynamicFontTextureRebuildTracker : public Engine::Component {
public:
    struct FontUpdateNode {
        explicit FontUpdateNode(Engine::Font* font);
        bool NeedUpdate() const;
        void Validate();
        void Invalidate() { m_FontTextureRebuilt = false; }
        Engine::Font* Font() const;

        bool m_FontTextureRebuilt = false;
        std::weak_ptr<const Engine::Object> m_FontRebuilt;
        const Engine::Font* m_FontKey = nullptr;
    };

    static DynamicFontTextureRebuildTracker* Instance() { return m_Instance; }
    void OnFontTextureRebuilt(Engine::Font* font);
    const std::vector<FontUpdateNode>& FontUpdateList() const { return m_FontUpdateList; }

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    static inline DynamicFontTextureRebuildTracker* m_Instance = nullptr;
    // The text layer's "re-lay the texts of this font" entry.
    void (*m_RebuildForFont)(Engine::Font&) = nullptr;
    std::vector<FontUpdateNode> m_FontUpdateList;
    Engine::EventHandle m_subscription = 0;
};

}  // namespace Qvn
