#pragma once
// Small scene components: a cached-parameters base, editor key-value pairs, per-renderer
// material overrides, a jagged line between two points, a map-input blocker, a sorting-order
// follower for nested canvases and renderers, and a placeholder that loads a template into
// itself. Main thread only; each acts at the engine callbacks named on it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/LineRenderer.hpp"
#include "resources/Runtime/Asset/AssetRef.hpp"

namespace Engine {
class Canvas;
class MeshRenderer;
class SceneObject;
class Texture2D;
}  // namespace Engine

namespace Qvn {

namespace QvnCore::Script::Utils::Extension {

// Caches its own transform and scene object when created.
class CacehedParamsComponent : public Engine::Component {
public:
    Engine::SceneObject* transform() const { return m_transform; }
    void set_transform(Engine::SceneObject* value) { m_transform = value; }
    Engine::SceneObject* sceneObject() const { return m_sceneObject; }
    void set_sceneObject(Engine::SceneObject* value) { m_sceneObject = value; }
    bool IsInitialized() const { return m_initialized; }
    // False when already initialised.
    virtual bool Initialize();

protected:
    void Awake() override { Initialize(); }

private:
    Engine::SceneObject* m_transform = nullptr;
    Engine::SceneObject* m_sceneObject = nullptr;
    bool m_initialized = false;
};

}  // namespace QvnCore::Script::Utils::Extension

class CommonProperty : public Engine::Component {
public:
    struct Property {
        std::string key;
        std::string value;
    };
    using Config = std::unordered_map<std::string, std::string>;

    std::vector<Property> properties;

    // The pairs as a map (a later duplicate key wins); null without pairs.
    const Config* Init();
    const Config* Properties() { return bInited ? ConfigOrNull() : Init(); }

protected:
    void Awake() override { Init(); }

private:
    const Config* ConfigOrNull() const { return config ? &*config : nullptr; }
    bool bInited = false;
    std::optional<Config> config;
};

class RendererUtility {
public:
    // Each reads the renderer's overrides, sets one property and writes them back; the
    // material is not copied. Null renderers are ignored.
    static void SetColor(Engine::MeshRenderer* renderer, std::string_view name, Engine::Color color);
    static void SetFloat(Engine::MeshRenderer* renderer, std::string_view name, float value);
    static void SetTexture(Engine::MeshRenderer* renderer, std::string_view name,
                           std::shared_ptr<Engine::Texture2D> value);
};

namespace Utils {

// A jagged line from a start to a target by recursive midpoint displacement, redrawn each
// frame while the game's time runs.
class LightningChain : public Engine::Component {
public:
    // Halvings of the displacement are capped, so no setting can exhaust stack or memory.
    static constexpr int kMaxDepth = 16;

    float detail = 1;
    float displacement = 15;
    Engine::Ref<Engine::SceneObject> start;
    Engine::Ref<Engine::SceneObject> target;
    Engine::Vector3 startPosition{};
    Engine::Vector3 targetPosition{};
    Engine::Vector3 startOffset{};
    Engine::Vector3 targetOffset{};
    float yOffset = 0;

    void CollectLinPos(Engine::Vector3 startPos, Engine::Vector3 destPos, float displace);
    const std::vector<Engine::Vector3>& KeyPoints() const { return keyPoints; }
    // One frame's drawing, as Update does it.
    void Redraw();

protected:
    void Awake() override;
    void Update() override;

private:
    void Collect(Engine::Vector3 a, Engine::Vector3 b, float displace, int depth);
    Engine::LineRenderer* lineRenderer = nullptr;
    std::vector<Engine::Vector3> keyPoints;
};

}  // namespace Utils

namespace Framework::Script::UI {

// Read by the map input: whether a UI element under the pointer blocks clicks and drags.
class QvnMapBlock : public Engine::Component {
public:
    bool BlockMapClick = true;
    bool BlockMapDrag = true;
};

}  // namespace Framework::Script::UI

namespace Script::Utils {

// Applies its parent canvas's sorting order plus an offset, in six frames after the start
// and after each SetOffsetOrder.
class SyncCanvasSortLayer : public Engine::Component {
public:
    int mOfferOrder = 1;
    bool isUI = false;
    Engine::Ref<Engine::SceneObject> parent;

    void SetOffsetOrder(int offsetOrder) {
        mOfferOrder = offsetOrder;
        mUpdateCount = 0;
    }
    void UpdateOffsetOrder(int offsetOrder);
    Engine::Canvas* ParentCanvas() const { return mCanvasParent.Get(); }
    Engine::Canvas* OwnCanvas() const { return mCanvas.Get(); }

protected:
    void Start() override;
    void Update() override;

private:
    Engine::Ref<Engine::Canvas> mCanvasParent;
    Engine::Ref<Engine::Canvas> mCanvas;
    int mUpdateCount = 0;
};

}  // namespace Script::Utils

// A placeholder that loads a template into itself when enabled and drops it when disabled.
class TemplateReplacer : public Engine::Component {
public:
    std::optional<ResourceManagement::AssetRef> template_;
    bool loadAsync = false;
    bool unloadTemplate = true;
    bool IsLoaded() const { return m_isLoaded; }
    Engine::SceneObject* TemplateGo() const { return templateGo.Get(); }

    void OnRelace();
    void OnLoaded(std::shared_ptr<Engine::SceneObject> obj);
    void OnReverse();
    static void SetLayerRecursively(Engine::SceneObject* go, int layerNumber);

protected:
    void Awake() override;
    void OnEnable() override { OnRelace(); }
    void OnDisable() override { OnReverse(); }

private:
    std::weak_ptr<Engine::SceneObject> cachedTransform;
    Engine::Ref<Engine::SceneObject> templateGo;
    bool m_isLoaded = false;
};

}  // namespace Qvn
