/*
 * Gathers helpers for scene objects: finding children by name or path, walking subtrees to change
 * layers and materials, bulk destruction, cloning, and conversions between world, screen and
 * canvas coordinates. It also wraps rich text into lines by glyph width. The functions work on the
 * objects passed to them and mostly stand alone; the exception is the single property block that
 * SetColor reuses for each renderer. Bulk operations that may disturb a child or component list
 * work on a copy of it.
 */
#include "core/Runtime/Scene/Common.hpp"

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "common/Runtime/Utils/CommonUtils.hpp"
#include "core/Runtime/Scene/PathWalk.hpp"
#include "engine/Animation/Animator.hpp"
#include "engine/Audio/AudioSource.hpp"
#include "engine/Light.hpp"
#include "engine/Physics/Colliders.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/LineRenderer.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"
#include "engine/UI/TextMesh.hpp"
#include "engine/Video/VideoPlayer.hpp"

namespace Qvn {

using Engine::SceneObject;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// The engine's component search skips inactive objects.
bool ActiveForSearch(const SceneObject& o) {
    // A template passes on its own flag alone, while other objects must also be active in the
    // hierarchy.
    return o.ActiveSelf() && (o.ActiveInHierarchy() || o.IsTemplate());
}

// An inactive object ends the descent, so active children below it keep their layer too.
void SetLayerOnActive(SceneObject& o, int layer) {
    if (!ActiveForSearch(o)) return;
    o.SetLayer(layer);
    for (const auto& child : o.Children()) SetLayerOnActive(*child, layer);
}

// Visits the subtree depth first, each parent before its children, and leaves out o itself. It
// iterates over the live child lists, so fn must not add, remove or re-parent objects.
template <class Fn>
void ForEachDescendant(SceneObject& o, const Fn& fn) {
    for (const auto& child : o.Children()) {
        fn(*child);
        ForEachDescendant(*child, fn);
    }
}

}  // namespace

SceneObject* Common::FindTransformInChild(SceneObject* root, std::string_view name) {
    if (!root) return nullptr;
    // The node's own lookup comes first, then each child's whole subtree in order. A deep match
    // under the first child therefore wins over a shallower one under the second.
    if (auto* hit = root->FindChild(name)) return hit;
    for (const auto& child : root->Children())
        if (auto* hit = FindTransformInChild(child.get(), name)) return hit;
    return nullptr;
}

SceneObject* Common::FindChildByPath(SceneObject* root, std::string_view path, bool fuzzy) {
    if (!root) {
        D::Error("Null root node");
        return nullptr;
    }
    // The exact path is tried first and returns without a warning. Only when it fails is the path
    // walked piece by piece, where fuzzy lets each piece match at any depth below the previous
    // hit.
    if (auto* hit = root->FindChild(path)) return hit;
    SceneObject* current = Scene::WalkPath(root, path, [fuzzy](SceneObject* node, std::string_view piece) {
        return fuzzy ? FindTransformInChild(node, piece) : node->FindChild(piece);
    });
    if (!current) return nullptr;
    if (auto* d = D::I()) {
        std::vector<const std::string*> names;
        // Climbing from the hit gives the names leaf first, so they are joined in reverse. A hit
        // at A/B below root collects B, A and yields "A/B".
        for (const SceneObject* o = current; o && o != root; o = o->Parent()) names.push_back(&o->Name());
        std::string fullPath;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            // The iterator test keeps the separator even when the names written so far are empty.
            if (!fullPath.empty() || it != names.rbegin()) fullPath += '/';
            fullPath += **it;
        }
        d->Warning(
            Engine::Format("Please Use FullPath to GetChildByPath: root = {0}, path = {1}, fullPath = {2}",
                           root->Name(), path, fullPath),
            "FindChildByPath");
    }
    return current;
}

std::string Common::GetHierarchyPath(const SceneObject* target, const SceneObject* top) {
    std::vector<const SceneObject*> chain;
    // Stops below top, which is left out of the path. With a null top, or one that is not an
    // ancestor, the climb goes on to the scene root.
    for (const SceneObject* o = target; o && o != top; o = o->Parent()) chain.push_back(o);
    auto sb = StringBuilderCache::Acquire(256);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The slash depends on having a parent, not on the place in the output. B under A under
        // Root gives "Root/A/B", but with Root as top it gives "/A/B".
        if ((*it)->Parent()) sb->Append("/");
        sb->Append((*it)->Name());
    }
    return StringBuilderCache::GetContentAndRelease(sb);
}

void Common::TraverseChildren(SceneObject* sceneObject, const std::function<void(SceneObject*)>& handle) {
    if (!sceneObject) {
        D::Error("Null root gameObject");
        return;
    }
    // A snapshot: a handler may re-parent or add children.
    std::vector<std::shared_ptr<SceneObject>> children = sceneObject->Children();
    for (const auto& child : children)
        if (handle) handle(child.get());
}

void Common::TraverseSetLayer(SceneObject* obj, int layer) { CommonUtils::TraverseSetLayer(obj, layer); }

void Common::SetLayer(SceneObject* obj, std::string_view layer, bool recursive) {
    if (!obj) return;
    const int number = Engine::LayerMask::NameToLayer(layer);
    // The object itself gets the layer even when inactive; the recursive pass then covers active
    // objects only.
    obj->SetLayer(number);
    if (recursive) SetLayerOnActive(*obj, number);
}

void Common::ReplaceMaterial(SceneObject* trans, const Engine::Material* org,
                             const std::shared_ptr<Engine::Material>& newMat) {
    if (!trans) return;
    // Materials are compared by identity, so an equal copy of org is not replaced. The renderer on
    // trans itself is not touched, since the walk covers descendants only.
    ForEachDescendant(*trans, [&](SceneObject& o) {
        auto* renderer = o.GetComponent<Engine::MeshRenderer>();
        if (renderer && renderer->SharedMaterial() && renderer->SharedMaterial().get() == org)
            renderer->SetMaterial(newMat);
    });
}

void Common::ReplaceMaterial(SceneObject* trans, const std::shared_ptr<Engine::Material>& newMat) {
    if (!trans) return;
    ForEachDescendant(*trans, [&](SceneObject& o) {
        auto* renderer = o.GetComponent<Engine::MeshRenderer>();
        // Renderers without a shared material are left as they are.
        if (renderer && renderer->SharedMaterial()) renderer->SetMaterial(newMat);
    });
}

namespace {

// The engine's own kinds (transform, renderers, cameras, physics, canvas, sound and video
// players); every other component is a script, whether the framework's, the UI library's
// or the gameplay's.
bool IsScriptComponent(const Engine::Component& c) {
    // The cast also matches derived classes, so one Collider entry covers its subclasses. A new
    // engine component kind has to be added here, or DestroyAllComponents will treat it as a
    // script and destroy it.
    return !(dynamic_cast<const Engine::RectTransform*>(&c) || dynamic_cast<const Engine::Animator*>(&c) ||
             dynamic_cast<const Engine::Camera*>(&c) || dynamic_cast<const Engine::MeshFilter*>(&c) ||
             dynamic_cast<const Engine::MeshRenderer*>(&c) || dynamic_cast<const Engine::LineRenderer*>(&c) ||
             dynamic_cast<const Engine::TextMesh*>(&c) || dynamic_cast<const Engine::Canvas*>(&c) ||
             dynamic_cast<const Engine::CanvasGroup*>(&c) ||
             dynamic_cast<const Engine::CanvasRenderer*>(&c) || dynamic_cast<const Engine::Collider*>(&c) ||
             dynamic_cast<const Engine::AudioSource*>(&c) || dynamic_cast<const Engine::Light*>(&c) ||
             dynamic_cast<const Engine::VideoPlayer*>(&c));
}

}  // namespace

void Common::DestroyAllComponents(SceneObject* go) {
    if (!go) return;
    // A copy of the list, so the loop stays valid if destroying a component changes the object's
    // own list.
    const auto components = go->Components();
    for (const auto& c : components)
        if (IsScriptComponent(*c)) Engine::Destroy(c.get());
}

void Common::DestroyAllChild(SceneObject* trans) {
    if (!trans) return;
    // Copied for the same reason as the component list above: destruction may alter the children
    // being walked.
    const auto children = trans->Children();
    for (const auto& child : children) Engine::Destroy(child.get());
}

void Common::ResetTransform(SceneObject* t) {
    if (!t) return;
    t->SetLocalScale(Vector3::One());
    t->SetLocalPosition(Vector3{});
    t->SetLocalRotation(Engine::Quaternion{});
}

bool Common::TryPlaySceneObjectAni(SceneObject* ob, std::string_view aniName) {
    if (!ob) return false;
    auto* animator = ob->GetComponentInChildren<Engine::Animator>();
    if (!animator) return false;
    animator->Play(aniName);
    // True means an animator was found and told to play, not that it has a state called aniName.
    return true;
}

bool Common::IsDestroyed(const Engine::Component* obj) {
    if (!Engine::IsAlive(obj)) return true;
    // A component also counts as destroyed once the object that carries it is gone.
    return !Engine::IsAlive(obj->GetSceneObject());
}

bool Common::IsInView(Vector3 worldPos, const Engine::Camera* c) {
    if (!c) return false;
    const Vector3 vp = c->WorldToViewportPoint(worldPos);
    if (vp.x < 0 || vp.x > 1 || vp.y < 0 || vp.y > 1) return false;
    const SceneObject* camObj = c->GetSceneObject();
    if (!camObj) return false;
    // A point behind a perspective camera can also project into the 0..1 range, so the viewport
    // test alone is not enough.
    return Vector3::Dot(camObj->Forward(), worldPos - camObj->Position()) > 0;
}

Vector2 Common::ConvertPixelOffsetToWorldOffset(Vector2 pixelVec, const Engine::Camera& cam) {
    // The view is 2 * OrthographicSize world units high, so s is world units per pixel. With size
    // 5 and 1000 pixels, s is 0.01 and an offset of (100, 0) becomes (-1, 0): the result points
    // against the pixel offset.
    const float s = 2 * cam.OrthographicSize() / static_cast<float>(cam.PixelHeight());
    return {-pixelVec.x * s, -pixelVec.y * s};
}

Vector3 Common::ScreenPointToWorldXZPlane(const Engine::Camera& camera, Vector3 screenPosition, float y) {
    const Engine::Ray ray = camera.ScreenPointToRay(screenPosition);
    // Solves origin.y + direction.y * t = y. From height 10 with direction.y = -0.5 down to y = 0,
    // t is 20. The ray must not be horizontal, because direction.y is the divisor.
    const float t = (y - ray.origin.y) / ray.direction.y;
    return {ray.origin.x + ray.direction.x * t, y, ray.origin.z + ray.direction.z * t};
}

void Common::UiRectSetWorldPositionWithScale(Engine::RectTransform& trans, const Engine::Camera& cm,
                                             Vector2 scaler, Vector3 pos, float scale) {
    const Vector3 p = cm.WorldToScreenPoint(pos);
    // The scaler converts screen pixels to the rectangle's units: with (0.5, 0.5) the screen point
    // (800, 600) becomes (400, 300).
    trans.SetAnchoredPosition({scaler.x * p.x, scaler.y * p.y});
    if (auto* o = trans.GetSceneObject()) o->SetLocalScale({scale, scale, scale});
}

Vector2 Common::WorldToCanvasPoint(const Engine::Canvas& canvas, Vector3 worldPosition,
                                   const Engine::Camera& camera) {
    const Vector3 screen = camera.WorldToScreenPoint(worldPosition);
    Vector2 local{};
    // Two cameras take part: the one passed in projects the world point to the screen, and the
    // canvas's own maps the screen point into its rectangle. A canvas without a rectangle gives
    // (0, 0).
    if (auto* rt = canvas.GetRectTransform())
        Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {screen.x, screen.y},
                                                                         canvas.WorldCamera(), local);
    return local;
}

// Breaks text wherever the summed glyph widths pass the limit and repeats the open tag on the next
// line. With widths of 1 and a limit of 2, "<b>abcd</b>" becomes "<b>ab</b>" and "<b>cd</b>". One
// tag is tracked at a time: while one is open, the next '<' is taken as its end, so tags must not
// be nested.
std::vector<std::string> Common::SplitBattleLogText(float width, std::string_view value,
                                                    const std::function<float(char32_t)>& advance) {
    // The cast drops the fraction, so a width of 100.9 wraps at 100.
    const float limit = static_cast<float>(static_cast<long long>(width));
    std::vector<std::string> lines;
    std::string tag;
    // The opening tag to put before the next line when the break fell inside a tag.
    std::string carry;
    size_t lineStart = 0;
    float sum = 0;
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == '<') {
            const size_t close = value.find('>', i + 1);
            if (tag.empty()) {
                if (close == std::string_view::npos) {
                    // An unclosed tag takes the rest; its characters still count below.
                    tag = std::string(value.substr(i));
                    ++i;
                } else {
                    tag = std::string(value.substr(i, close + 1 - i));
                    i = close + 1;
                }
            } else {
                tag.clear();
                i = close == std::string_view::npos ? value.size() : close + 1;
            }
            // A complete tag is skipped whole, so its characters add nothing to the line width.
            continue;
        }
        const size_t at = i;
        const char32_t cp = Engine::Utf16::DecodeNext(value, i);
        // Without an advance function characters have width 0, so text does not wrap at a width of
        // zero or more.
        const float a = advance ? advance(cp) : 0.0f;
        sum += a;
        if (sum > limit) {
            std::string line = carry;
            line.append(value.substr(lineStart, at - lineStart));
            if (!tag.empty()) {
                carry = tag;
                // The closing tag that follows; none when the text has no complete one.
                const size_t open = value.find('<', at);
                const size_t end = open == std::string_view::npos ? open : value.find('>', open + 1);
                if (end != std::string_view::npos) line.append(value.substr(open, end + 1 - open));
            } else {
                carry.clear();
            }
            lines.push_back(std::move(line));
            // The character that did not fit opens the next line, so the sum restarts at its width
            // and not at 0.
            sum = a;
            lineStart = at;
        }
    }
    // Emits what remains after the last break; empty input yields no lines.
    if (lineStart < value.size()) {
        std::string line = carry;
        line.append(value.substr(lineStart));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> Common::SplitBattleLogText(Engine::Text& text, std::string_view value) {
    Engine::Font* font = text.GetFont();
    const auto* rect = text.GetRectTransform();
    // Without a font or rectangle nothing can be measured, so the text comes back as one unbroken
    // line, or no line when empty.
    if (!font || !rect)
        return value.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(value)};
    std::u32string chars;
    for (size_t pos = 0; pos < value.size();) chars.push_back(Engine::Utf16::DecodeNext(value, pos));
    const int size = text.FontSize();
    // The characters are requested at the text's size and style before any advance is read.
    font->RequestCharactersInTexture(chars, size, text.GetFontStyle());
    return SplitBattleLogText(rect->GetRect().width, value,
                              [font, size](char32_t cp) { return font->Advance(cp, size); });
}

SceneObject* SCommon::CloneSceneObject(SceneObject* obj, bool show) {
    if (!Engine::IsAlive(obj)) return nullptr;
    // The copy becomes a sibling of the original and then takes its world position and rotation.
    // The caller gets a pointer that does not own the copy.
    auto copy = Engine::Instantiate(*obj, obj->Parent());
    if (!copy) return nullptr;
    copy->SetPosition(obj->Position());
    copy->SetRotation(obj->Rotation());
    copy->SetActive(show);
    return copy.get();
}

Engine::MaterialPropertyBlock& SCommon::PropertyBlock() {
    static Engine::MaterialPropertyBlock block;
    return block;
}

void SCommon::SetColor(Engine::MeshRenderer& renderer, std::string_view name, Engine::Color color) {
    auto& block = PropertyBlock();
    // Loads the renderer's current values into the shared block first, so its other overrides
    // survive when the block is written back.
    renderer.GetPropertyBlock(block);
    block.SetColor(name, color);
    renderer.SetPropertyBlock(block);
}

bool SCommon::IsOutScreen(const Engine::Camera& camera, Vector3 worldPos) {
    const Vector3 vp = camera.WorldToViewportPoint(worldPos);
    // Points exactly on the edge count as on screen. Depth is not examined, so unlike
    // Common::IsInView this does not tell front from behind.
    return vp.x < 0 || vp.x > 1 || vp.y < 0 || vp.y > 1;
}

bool SCommon::IsOutScreenEx(const Engine::Camera& camera, Vector3 worldPos) {
    const Vector3 vp = camera.WorldToViewportPoint(worldPos);
    // Allows a margin of a tenth of the view on each side: x = 1.05 is outside for IsOutScreen but
    // not here.
    return vp.x < -0.1f || vp.x > 1.1f || vp.y < -0.1f || vp.y > 1.1f;
}

}  // namespace Qvn
