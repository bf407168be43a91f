/*
 * Implements small components that act from engine callbacks, plus a helper that overrides
 * material properties per renderer. The lightning line rebuilds its points each running frame and
 * hands them to a line renderer. The sorting follower finds its canvases in Start and pushes the
 * order from Update for a few frames. The template placeholder goes from OnRelace through a direct
 * or asynchronous load to OnLoaded, and OnReverse destroys the instance again.
 */
#include "core/Runtime/Scene/SceneComponents.hpp"

#include <cmath>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/CommonUtils.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SceneRandom.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/LineRenderer.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn {

using Engine::SceneObject;
using Engine::Vector3;

namespace QvnCore::Script::Utils::Extension {

// A repeated call leaves both pointers alone, so values put in through the setters survive it.
bool CacehedParamsComponent::Initialize() {
    if (m_initialized) return false;
    m_transform = GetSceneObject();
    m_sceneObject = GetSceneObject();
    m_initialized = true;
    return true;
}

}  // namespace QvnCore::Script::Utils::Extension

// The first call fixes the result: later edits to properties do not reach the map. Without pairs
// config stays empty, which is how later calls answer null again.
const CommonProperty::Config* CommonProperty::Init() {
    if (bInited) return ConfigOrNull();
    bInited = true;
    if (properties.empty()) return nullptr;
    config.emplace();
    config->reserve(properties.size());
    for (const auto& p : properties) (*config)[p.key] = p.value;
    return &*config;
}

namespace {

// One block serves every call, which works because use is confined to the main thread and Override
// reads the renderer's values into it before setting anything. A setter must not call Override
// again, as both would write to the same block.
Engine::MaterialPropertyBlock& SharedBlock() {
    static Engine::MaterialPropertyBlock block;
    return block;
}

// Reads before writing so that the renderer's other overrides go back together with the changed
// one.
template <class Fn>
void Override(Engine::MeshRenderer* renderer, const Fn& set) {
    if (!renderer) return;
    auto& block = SharedBlock();
    renderer->GetPropertyBlock(block);
    set(block);
    renderer->SetPropertyBlock(block);
}

}  // namespace

void RendererUtility::SetColor(Engine::MeshRenderer* renderer, std::string_view name, Engine::Color color) {
    Override(renderer, [&](Engine::MaterialPropertyBlock& b) { b.SetColor(name, color); });
}

void RendererUtility::SetFloat(Engine::MeshRenderer* renderer, std::string_view name, float value) {
    Override(renderer, [&](Engine::MaterialPropertyBlock& b) { b.SetFloat(name, value); });
}

void RendererUtility::SetTexture(Engine::MeshRenderer* renderer, std::string_view name,
                                 std::shared_ptr<Engine::Texture2D> value) {
    Override(renderer, [&](Engine::MaterialPropertyBlock& b) { b.SetTexture(name, std::move(value)); });
}

namespace Utils {

void LightningChain::Awake() { lineRenderer = GetComponent<Engine::LineRenderer>(); }

// With the time scale at or near zero the line keeps its last shape instead of flickering on.
void LightningChain::Update() {
    if (std::fabs(Engine::Time::TimeScale()) <= 1e-5f) return;
    Redraw();
}

// A live start or target object takes precedence over the fixed position, and yOffset raises both
// ends. The points are rebuilt even when there is no line renderer, so KeyPoints stays current.
void LightningChain::Redraw() {
    keyPoints.clear();
    const Vector3 up{0, yOffset, 0};
    const SceneObject* targetObj = target.Get();
    const SceneObject* startObj = start.Get();
    const Vector3 t = (targetObj ? targetObj->Position() : targetPosition) + up;
    const Vector3 s = (startObj ? startObj->Position() : startPosition) + up;
    CollectLinPos(s + startOffset, t + targetOffset, displacement);
    // Collect stores only the first point of each piece, so the end of the line has to be added
    // here.
    keyPoints.push_back(t);
    if (!Engine::IsAlive(lineRenderer)) return;
    lineRenderer->SetPositionCount(static_cast<int>(keyPoints.size()));
    for (size_t i = 0; i < keyPoints.size(); ++i)
        lineRenderer->SetPosition(static_cast<int>(i), keyPoints[i]);
}

void LightningChain::CollectLinPos(Vector3 startPos, Vector3 destPos, float displace) {
    Collect(startPos, destPos, displace, 0);
}

// Splits a piece at a displaced midpoint until the displacement falls below detail. With
// displacement 15 and detail 1 it goes 15, 7.5, 3.75, 1.875, 0.9375, stopping at depth 4 with 16
// points. The depth cap limits one line to 65536 points here.
void LightningChain::Collect(Vector3 a, Vector3 b, float displace, int depth) {
    // A detail of 0 or less would never end the halving: draw the straight line instead.
    if (displace < detail || detail <= 0 || depth >= kMaxDepth) {
        keyPoints.push_back(a);
        return;
    }
    const float r1 = Engine::SceneRandom::Value();
    const float r2 = Engine::SceneRandom::Value();
    const float r3 = Engine::SceneRandom::Value();
    // For random values from 0 to 1 the midpoint moves by at most half of displace along each
    // axis, either way.
    const Vector3 m =
        (a + b) * 0.5f + Vector3{(r1 - 0.5f) * displace, (r2 - 0.5f) * displace, (r3 - 0.5f) * displace};
    displace *= 0.5f;
    // The half nearer the start must come first, since keyPoints is drawn in the order it is
    // filled.
    Collect(a, m, displace, depth + 1);
    Collect(m, b, displace, depth + 1);
}

}  // namespace Utils

namespace Script::Utils {

// For UI the search for the parent canvas starts at parent, by default the object above, so that
// the object's own canvas is not taken for its parent.
void SyncCanvasSortLayer::Start() {
    SceneObject* self = GetSceneObject();
    if (!self) return;
    if (isUI) {
        if (!parent) parent = self->Parent();
        if (SceneObject* p = parent.Get()) mCanvasParent = p->GetComponentInParent<Engine::Canvas>();
        auto* own = self->GetComponent<Engine::Canvas>();
        if (!own) {
            // Only a canvas added here gets its override switched on; an existing one keeps its
            // setting.
            own = self->AddComponent<Engine::Canvas>();
            if (own) own->SetOverrideSorting(true);
        }
        mCanvas = own;
        if (!self->GetComponent<Engine::GraphicRaycaster>()) self->AddComponent<Engine::GraphicRaycaster>();
    } else {
        mCanvasParent = self->GetComponentInParent<Engine::Canvas>();
    }
}

void SyncCanvasSortLayer::Update() {
    // The counter runs from 0 to 5, giving six updates. A parent order that changes within them is
    // picked up; a later change needs SetOffsetOrder to restart the count.
    if (mUpdateCount <= 5) {
        ++mUpdateCount;
        UpdateOffsetOrder(mOfferOrder);
    }
}

// A parent order of 10 and an offset of 1 give 11. UI sets it on its own canvas only, while
// otherwise all renderers found below share the same order. Without a parent canvas nothing
// changes.
void SyncCanvasSortLayer::UpdateOffsetOrder(int offsetOrder) {
    Engine::Canvas* parentCanvas = mCanvasParent.Get();
    if (!parentCanvas) return;
    const int order = parentCanvas->SortingOrder() + offsetOrder;
    if (isUI) {
        if (Engine::Canvas* own = mCanvas.Get()) own->SetSortingOrder(order);
        return;
    }
    // Every kind of renderer: meshes and lines.
    for (auto* renderer : GetComponentsInChildren<Engine::MeshRenderer>()) renderer->SetSortingOrder(order);
    for (auto* line : GetComponentsInChildren<Engine::LineRenderer>()) line->SetSortingOrder(order);
}

}  // namespace Script::Utils

void TemplateReplacer::Awake() { cachedTransform = Engine::Weak(GetSceneObject()); }

// A live instance blocks another load, so enabling again while the template is kept does nothing.
void TemplateReplacer::OnRelace() {
    if (templateGo || !template_ || template_->assetPath.empty()) return;
    const std::string path = template_->assetPath;
    if (!loadAsync) {
        OnLoaded(ResourceMgr::LoadSceneObject(path));
        return;
    }
    // The component may be gone when the load finishes, so the callback holds it weakly and
    // destroys an object nobody can take over.
    auto self = Engine::Weak(this);
    ResourceMgr::LoadResourceAsync<SceneObject>(
        path,
        [self](std::shared_ptr<SceneObject> obj) {
            if (auto replacer = self.lock()) {
                replacer->OnLoaded(std::move(obj));
            } else if (obj) {
                Engine::Destroy(obj.get());
            }
        },
        true);
}

void TemplateReplacer::OnLoaded(std::shared_ptr<SceneObject> obj) {
    if (!obj) {
        D::Error("[PrefabReplacer] Failed to load game object '" +
                 (template_ ? template_->assetPath : std::string()) + "'");
        return;
    }
    templateGo = obj.get();
    m_isLoaded = true;
    auto owner = cachedTransform.lock();
    // The owner can die while the load is pending; the new object would then have no parent, so it
    // is destroyed.
    if (!Engine::IsAlive(owner)) {
        Engine::Destroy(obj.get());
        return;
    }
    // Local values are reset after parenting because they are relative to the new parent: the
    // template ends up exactly on the placeholder, with its layer.
    obj->SetParent(owner.get(), false);
    obj->SetLocalPosition(Vector3{});
    obj->SetLocalRotation(Engine::Quaternion{});
    obj->SetLocalScale(Vector3::One());
    SetLayerRecursively(obj.get(), owner->Layer());
}

// With unloadTemplate off the instance outlives disabling, and OnRelace finds it again.
void TemplateReplacer::OnReverse() {
    if (!unloadTemplate) return;
    if (SceneObject* go = templateGo.Get()) {
        Engine::Destroy(go);
    }
}

void TemplateReplacer::SetLayerRecursively(SceneObject* go, int layerNumber) {
    CommonUtils::TraverseSetLayer(go, layerNumber);
}

}  // namespace Qvn
