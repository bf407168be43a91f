/*
 * Implements the object tree: creation, parenting, transforms, hooks, destruction and copying. A
 * parent owns its children and a scene owns its roots through shared pointers, while the links
 * upwards are raw, so moves and destruction must update both sides together. Setters store local
 * values and mark the subtree's world matrices dirty; the matrices are computed when read. Hooks
 * run user code that can change the tree, so the walks that call them work on copied lists and
 * check again for destroyed objects. Templates are trees outside any scene, and Instantiate builds
 * its copy as one before placing it.
 */
#include "engine/SceneObject.hpp"

#include <algorithm>

#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Scene.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

// Cuts the first segment off `path`: "A/B/C" returns "A" and leaves "B/C", and "C" returns "C" and
// leaves nothing. A trailing slash also leaves nothing, so "A/" reads like "A".
std::string_view NextSegment(std::string_view& path) {
    const auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    return head;
}

// Lists the object first, then each child's subtree in sibling order. Instantiate pairs two such
// lists by index and DestroyNow expects the object itself in front. The shared pointers keep every
// listed object alive while hooks run.
void CollectTree(SceneObject& o, std::vector<std::shared_ptr<SceneObject>>& out) {
    out.push_back(std::static_pointer_cast<SceneObject>(o.shared_from_this()));
    for (const auto& c : o.Children()) CollectTree(*c, out);
}

}  // namespace

SceneObject::SceneObject(Token, std::string name) : m_name(std::move(name)) {}
SceneObject::~SceneObject() = default;

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
    return Create(std::move(name), nullptr);
}

std::shared_ptr<SceneObject> SceneObject::Create(std::string name, SceneObject* parent) {
    auto* world = detail::World::Get();
    if (parent && parent->Destroyed()) {
        Log::Error("SceneObject::Create: the parent is destroyed");
        return nullptr;
    }
    // Without a loop there is no active scene to hold a root, so the one thing that can be made is
    // a child of a template.
    if (!world && !(parent && parent->m_isTemplate)) {
        Log::Error("SceneObject::Create needs a running Engine::Loop");
        return nullptr;
    }
    auto o = std::make_shared<SceneObject>(Token{}, std::move(name));
    if (parent) {
        o->m_parent = parent;
        o->m_scene = parent->m_scene;
        o->m_isTemplate = parent->m_isTemplate;
        parent->m_children.push_back(o);
    } else {
        world->activeScene->AddRoot(o);
        o->m_scene = world->activeScene;
    }
    // Comes after the object is linked to its parent or scene, because its activity depends on
    // where it hangs.
    if (world) world->RefreshActive(*o);
    if (parent) parent->Notify(SceneHook::TransformChildrenChanged);
    return o;
}

// Needs no loop and joins no list: the returned pointer is the template's only owner.
std::shared_ptr<SceneObject> SceneObject::CreateTemplate(std::string name) {
    auto o = std::make_shared<SceneObject>(Token{}, std::move(name));
    o->m_isTemplate = true;
    return o;
}

SceneObject* SceneObject::Find(std::string_view path) {
    auto* world = detail::World::Get();
    if (!world || path.empty()) return nullptr;
    std::string_view rest = path;
    const std::string_view rootName = NextSegment(rest);
    // Roots may share a name, so a root without the rest of the path doesn't end the search. For
    // "A/B" with two roots named "A", the second is tried when the first has no child "B".
    // Inactive objects are found too.
    auto search = [&](const Scene& s) -> SceneObject* {
        for (const auto& root : s.GetRootObjects()) {
            if (root->m_name != rootName) continue;
            if (rest.empty()) return root.get();
            if (auto* found = root->FindChild(rest)) return found;
        }
        return nullptr;
    };
    for (const auto& s : world->scenes)
        if (auto* f = search(*s)) return f;
    return search(*world->dontDestroyScene);
}

void SceneObject::SetActive(bool active) {
    // Setting the same value again stops here and causes no refresh. Without a loop only the flag
    // is stored.
    if (m_activeSelf == active || Destroyed()) return;
    m_activeSelf = active;
    if (auto* world = detail::World::Get()) world->RefreshActive(*this);
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->m_parent) o = o->m_parent;
    return o;
}

void SceneObject::SetSceneOfTree(Scene* scene, bool isTemplate) {
    m_scene = scene;
    m_isTemplate = isTemplate;
    for (auto& c : m_children) c->SetSceneOfTree(scene, isTemplate);
}

bool SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    if (Destroyed() || m_destroying || (parent && (parent->Destroyed() || parent->m_destroying))) {
        Log::Error("SetParent: destroyed object");
        return false;
    }
    // Walks from the new parent up to its root. With A over B over C, moving A under C meets C, B
    // and then A, and is refused; otherwise the upward links would form a ring and Root() would
    // never end.
    for (SceneObject* p = parent; p; p = p->m_parent) {
        if (p == this) {
            Log::Error("SetParent: the new parent is inside the object's own subtree");
            return false;
        }
    }
    // Without a new parent the object keeps its own kind, so a template's child can be detached
    // and becomes a template root.
    const bool targetTemplate = parent ? parent->m_isTemplate : m_isTemplate;
    if (targetTemplate != m_isTemplate) {
        Log::Error("SetParent: cannot move an object between a template and a scene");
        return false;
    }
    if (parent == m_parent) {
        // Same parent: the engine only moves it last among its siblings.
        SetAsLastSibling();
        return true;
    }
    auto* world = detail::World::Get();
    // Read before anything is unlinked, since all three depend on the old chain of parents.
    const Vector3 pos = Position();
    const Quaternion rot = Rotation();
    const Vector3 scale = LossyScale();

    NotifyTree(SceneHook::BeforeTransformParentChanged);
    // The hook just called is user code and may have destroyed either object, so the earlier check
    // no longer holds.
    if (Destroyed() || (parent && parent->Destroyed())) return false;
    // Holds the object while it is out of the old list and not yet in the new one, which may have
    // been its only owner.
    std::shared_ptr<SceneObject> self = std::static_pointer_cast<SceneObject>(shared_from_this());
    // An object detached from its parent becomes a root of the scene it is already in. A detached
    // template has no scene and joins no list, so it lives only as long as someone else holds it.
    Scene* targetScene = parent ? parent->m_scene : m_scene;
    std::weak_ptr<Object> oldParent;
    if (m_parent) {
        oldParent = m_parent->weak_from_this();
        auto& siblings = m_parent->m_children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), self));
    } else if (m_scene) {
        m_scene->RemoveRoot(this);
    }
    m_parent = parent;
    if (parent) {
        parent->m_children.push_back(self);
    } else if (targetScene) {
        targetScene->AddRoot(self);
    }
    SetSceneOfTree(targetScene, targetTemplate);
    // The cached matrices still describe the old parent. With `worldPositionStays` false no setter
    // follows, so this call is what invalidates them.
    MarkTransformChanged();
    if (m_rectTransform) m_rectTransform->Recalculate();
    // Chooses new local values that give the old world placement under the new parent.
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        const Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
        // Local scale is world scale over parent scale: 2 under a parent of 4 gives 0.5. A parent
        // axis of 0 gives 0 instead of infinity or NaN.
        auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
        SetLocalScale(
            {div(scale.x, parentScale.x), div(scale.y, parentScale.y), div(scale.z, parentScale.z)});
    }
    if (world) world->RefreshActive(*this);
    NotifyTree(SceneHook::TransformParentChanged);
    // Held weakly, because the hooks above may have released the old parent.
    if (auto old = std::static_pointer_cast<SceneObject>(oldParent.lock()); IsAlive(old))
        old->Notify(SceneHook::TransformChildrenChanged);
    if (IsAlive(parent)) parent->Notify(SceneHook::TransformChildrenChanged);
    return true;
}

void SceneObject::SetSiblingIndex(int index) {
    std::vector<std::shared_ptr<SceneObject>>* list = nullptr;
    if (m_parent) {
        list = &m_parent->m_children;
    } else if (m_scene) {
        list = &m_scene->m_roots;
    } else {
        return;
    }
    auto it = std::find_if(list->begin(), list->end(), [this](const auto& c) { return c.get() == this; });
    if (it == list->end()) return;
    const auto from = static_cast<std::size_t>(it - list->begin());
    // Out-of-range indexes are clamped to the ends: in a list of 4, index 9 becomes 3 and -1
    // becomes 0.
    const auto to =
        static_cast<std::size_t>(std::clamp<long long>(index, 0, static_cast<long long>(list->size()) - 1));
    if (from == to) return;
    auto self = *it;
    list->erase(it);
    // `to` is the final position, and needs no correction for the erase. Moving item 0 to 3 in a
    // list of 4 leaves 3 items, and inserting at 3 puts it last.
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(to), std::move(self));
    ++s_siblingOrderVersion;
    if (m_parent) m_parent->Notify(SceneHook::TransformChildrenChanged);
}

// An object counts as a child of itself; a null ancestor gives false.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* p = this; p; p = p->m_parent)
        if (p == ancestor) return true;
    return false;
}

void SceneObject::Notify(SceneHook hook) {
    if (Destroyed() || m_components.empty()) return;
    void (Component::*fn)() = nullptr;
    const char* name = "";
    switch (hook) {
        case SceneHook::RectTransformDimensionsChange:
            fn = &Component::OnRectTransformDimensionsChange;
            name = "OnRectTransformDimensionsChange";
            break;
        case SceneHook::BeforeTransformParentChanged:
            fn = &Component::OnBeforeTransformParentChanged;
            name = "OnBeforeTransformParentChanged";
            break;
        case SceneHook::TransformParentChanged:
            fn = &Component::OnTransformParentChanged;
            name = "OnTransformParentChanged";
            break;
        case SceneHook::TransformChildrenChanged:
            fn = &Component::OnTransformChildrenChanged;
            name = "OnTransformChildrenChanged";
            break;
        case SceneHook::CanvasGroupChanged:
            fn = &Component::OnCanvasGroupChanged;
            name = "OnCanvasGroupChanged";
            break;
        case SceneHook::CanvasHierarchyChanged:
            fn = &Component::OnCanvasHierarchyChanged;
            name = "OnCanvasHierarchyChanged";
            break;
    }
    // Hooks may add or remove components, so the loop runs over a copy that also keeps them alive.
    // Components destroyed by an earlier hook are skipped, and one that throws is logged without
    // stopping the rest.
    auto snapshot = m_components;
    for (auto& c : snapshot) {
        if (c->Destroyed() || c->m_destroying) continue;
        try {
            ((*c).*fn)();
        } catch (...) {
            detail::LogCaught(name, std::current_exception());
        }
    }
}

// The tree is listed before the first hook runs: objects that hooks add are not notified, and
// those moved elsewhere still are.
void SceneObject::NotifyTree(SceneHook hook) {
    std::vector<std::shared_ptr<SceneObject>> tree;
    CollectTree(*this, tree);
    for (auto& o : tree)
        if (!o->Destroyed()) o->Notify(hook);
}

void SceneObject::MarkTransformChanged() {
    // Every descendant's world placement follows; the walk is iterative (deep UI trees).
    // A reused stack: no allocation per change (main thread only, the walk calls nothing).
    static std::vector<SceneObject*> stack;
    stack.clear();
    stack.push_back(this);
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Nodes that are already dirty are not skipped, so m_hasChanged is set again even if
        // nobody has read the matrices since the last change.
        o->m_worldDirty = true;
        o->m_inverseDirty = true;
        o->m_hasChanged = true;
        for (const auto& c : o->m_children) stack.push_back(c.get());
    }
}

void SceneObject::SetLocalPosition(Vector3 p) {
    m_localPosition = p;
    if (m_rectTransform) m_rectTransform->OnLocalPositionSet();
    MarkTransformChanged();
}

void SceneObject::SetLocalRotation(Quaternion q) {
    m_localRotation = q;
    MarkTransformChanged();
}

void SceneObject::SetLocalScale(Vector3 s) {
    m_localScale = s;
    MarkTransformChanged();
}

const Matrix4x4& SceneObject::WorldToLocalMatrix() const {
    // Two flags, because the inverse is computed only on request: reading LocalToWorldMatrix()
    // clears m_worldDirty but leaves m_inverseDirty set, so a cached inverse from before the
    // change isn't returned.
    if (m_inverseDirty || m_worldDirty) {
        m_worldToLocal = LocalToWorldMatrix().Inverse();
        m_inverseDirty = false;
    }
    return m_worldToLocal;
}

const Matrix4x4& SceneObject::LocalToWorldMatrix() const {
    if (!m_worldDirty) return m_localToWorld;
    // Walk up to the highest dirty ancestor, then compute downwards (no deep recursion).
    const SceneObject* chain[64];
    const SceneObject* o = this;
    while (o) {
        int n = 0;
        const SceneObject* top = o;
        while (top && top->m_worldDirty && n < 64) {
            chain[n++] = top;
            top = top->m_parent;
        }
        // Runs from ancestor to descendant, because each product reads the parent's matrix. With
        // this object, its parent and its grandparent dirty, the order is index 2, 1, 0.
        for (int i = n - 1; i >= 0; --i) {
            const SceneObject* c = chain[i];
            const Matrix4x4 local = Matrix4x4::TRS(c->m_localPosition, c->m_localRotation, c->m_localScale);
            c->m_localToWorld = c->m_parent ? c->m_parent->m_localToWorld * local : local;
            c->m_worldDirty = false;
        }
        o = m_worldDirty ? this : nullptr;  // more than 64 dirty levels: go again from the start
    }
    return m_localToWorld;
}

SceneObject* SceneObject::GetChild(std::size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

// Searches the list on each call. 0 is also the answer for an object in no list, such as a
// template root.
int SceneObject::SiblingIndex() const {
    const std::vector<std::shared_ptr<SceneObject>>* list = nullptr;
    if (m_parent) {
        list = &m_parent->m_children;
    } else if (m_scene) {
        list = &m_scene->GetRootObjects();
    } else {
        return 0;
    }
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == this) return static_cast<int>(i);
    return 0;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    if (path.empty()) return nullptr;
    const SceneObject* node = this;
    while (!path.empty()) {
        const std::string_view name = NextSegment(path);
        const SceneObject* next = nullptr;
        // The first child with the name is taken, and later siblings of the same name are not
        // tried.
        for (const auto& c : node->m_children) {
            if (c->m_name == name) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return const_cast<SceneObject*>(node);
}

Vector3 SceneObject::Position() const { return LocalToWorldMatrix().GetPosition(); }

void SceneObject::SetPosition(Vector3 p) {
    if (!m_parent) {
        SetLocalPosition(p);
        return;
    }
    // The parent's inverse matrix turns the world point into a local one: under an unrotated,
    // unscaled parent at x = 10, world x = 12 becomes local x = 2.
    SetLocalPosition(m_parent->WorldToLocalMatrix().MultiplyPoint3x4(p));
}

Quaternion SceneObject::Rotation() const {
    return m_parent ? m_parent->Rotation() * m_localRotation : m_localRotation;
}

void SceneObject::SetRotation(Quaternion q) {
    if (!m_parent) {
        SetLocalRotation(q);
        return;
    }
    // World rotation is parent times local, so local is the parent's inverse times `q`. The
    // conjugate (x, y and z negated) is that inverse as long as the rotations have unit length.
    const Quaternion r = m_parent->Rotation();
    SetLocalRotation(Quaternion{-r.x, -r.y, -r.z, r.w} * q);
}

// Multiplies the scales axis by axis up the chain, so 3 under a parent of 2 gives 6. Rotations
// between the levels are not taken into account.
Vector3 SceneObject::LossyScale() const {
    return m_parent ? Vector3::Scale(m_parent->LossyScale(), m_localScale) : m_localScale;
}

Component* SceneObject::AttachComponent(std::shared_ptr<Component> component, Component::Cloner cloner) {
    if (Destroyed() || m_destroying) {
        Log::Error("AddComponent on a destroyed object '" + m_name + "'");
        return nullptr;
    }
    Component* c = component.get();
    c->m_object = this;
    c->m_cloner = cloner;
    m_components.push_back(std::move(component));
    // The first RectTransform becomes the object's cached one; a further one is attached but
    // doesn't replace it.
    if (auto* rt = dynamic_cast<RectTransform*>(c); rt && !m_rectTransform) {
        m_rectTransform = rt;
        rt->OnLocalPositionSet();
        rt->Recalculate();
    }
    // Last, because this can start the component's lifecycle, and its hooks must find the owner
    // and the RectTransform in place.
    if (auto* world = detail::World::Get()) world->UpdateLive(*c);
    return c;
}

void SceneObject::DestroyNow() {
    if (m_destroying || Destroyed()) return;
    auto* world = detail::World::Get();
    std::vector<std::shared_ptr<SceneObject>> tree;
    CollectTree(*this, tree);
    // The whole tree is flagged before any hook runs. From here SetParent, AttachComponent and a
    // nested DestroyNow refuse these objects, so OnDisable and OnDestroy can't move them or start
    // the destruction again.
    for (auto& o : tree) {
        o->m_destroying = true;
        for (auto& c : o->m_components) c->m_destroying = true;
    }
    // OnDisable of every live component, then OnDestroy of every awoken one.
    for (auto& o : tree) {
        auto comps = o->m_components;
        if (world)
            for (auto& c : comps) world->UpdateLive(*c);
    }
    for (auto& o : tree) {
        // A copy again, since OnDestroy is user code that could change the list under the loop.
        auto comps = o->m_components;
        for (auto& c : comps) {
            if (!c->m_awoken || c->Destroyed()) continue;
            if (world) world->Call(*c, &Component::OnDestroy, "OnDestroy");
        }
    }
    // Detach the subtree, then mark and release everything (memory goes at frame end).
    auto self = tree.front();
    std::shared_ptr<SceneObject> formerParent;
    if (m_parent) {
        formerParent = std::static_pointer_cast<SceneObject>(m_parent->shared_from_this());
        auto& siblings = m_parent->m_children;
        if (auto it = std::find(siblings.begin(), siblings.end(), self); it != siblings.end())
            siblings.erase(it);
    } else if (m_scene) {
        m_scene->RemoveRoot(this);
    }
    for (auto& o : tree) {
        for (auto& c : o->m_components) {
            if (world) world->StopRoutinesOf(*c);
            c->MarkDestroyed();
            // Code that still holds a pointer to the component must not reach the dead object
            // through it.
            c->m_object = nullptr;
            if (world) world->Bury(c);
        }
        // The links are cut in both directions, so a destroyed object that someone still holds
        // keeps neither its components nor its children alive.
        o->m_components.clear();
        o->m_children.clear();
        o->m_parent = nullptr;
        o->m_scene = nullptr;
        o->m_activeInHierarchy = false;
        o->m_rectTransform = nullptr;
        o->MarkDestroyed();
        if (world) world->Bury(o);
    }
    // A parent that is being destroyed itself gets no notice about its children.
    if (IsAlive(formerParent) && !formerParent->m_destroying)
        formerParent->Notify(SceneHook::TransformChildrenChanged);
}

void Destroy(Object* object) {
    if (!object || object->Destroyed()) return;
    auto* world = detail::World::Get();
    auto weak = object->weak_from_this();
    // Without a loop there is no queue, and an object not owned by a shared pointer can't be
    // tracked weakly, so both are destroyed at once.
    if (!world || weak.expired()) {
        DestroyImmediate(object);
        return;
    }
    // A weak reference, so queueing doesn't extend the object's life.
    world->destroyQueue.push_back(std::move(weak));
}

void DestroyImmediate(Object* object) {
    if (!object || object->Destroyed()) return;
    object->DestroyNow();
}

namespace {

// Copies the objects without their components, which Instantiate adds afterwards. Building it from
// templates runs no lifecycle.
std::shared_ptr<SceneObject> CopyTree(const SceneObject& from) {
    auto copy = SceneObject::CreateTemplate(from.Name());
    copy->SetActive(from.ActiveSelf());
    copy->SetLayer(from.Layer());
    copy->SetTag(from.Tag());
    copy->SetLocalPosition(from.LocalPosition());
    copy->SetLocalRotation(from.LocalRotation());
    copy->SetLocalScale(from.LocalScale());
    // Passing false keeps the copied local values as they are. SetParent appends, so the children
    // keep their order and the copy lists in the same sequence as the original.
    for (const auto& child : from.Children()) CopyTree(*child)->SetParent(copy.get(), false);
    return copy;
}

}  // namespace

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, SceneObject* parent) {
    auto* world = detail::World::Get();
    if (original.Destroyed()) {
        Log::Error("Instantiate: the original is destroyed");
        return nullptr;
    }
    if (parent && parent->Destroyed()) {
        Log::Error("Instantiate: the parent is destroyed");
        return nullptr;
    }
    if (!world && !(parent && parent->m_isTemplate)) {
        Log::Error("Instantiate needs a running Engine::Loop");
        return nullptr;
    }
    // The copy is built as a template (no lifecycle), then placed, so that every Awake sees
    // the whole copied tree.
    auto copy = CopyTree(original);
    std::vector<std::shared_ptr<SceneObject>> from, to;
    CollectTree(const_cast<SceneObject&>(original), from);
    CollectTree(*copy, to);
    std::vector<std::pair<const Object*, Object*>> map;
    std::vector<std::pair<const Component*, Component*>> copies;
    // Both trees have the same shape and order, so index i is an object and its copy.
    for (std::size_t i = 0; i < from.size(); ++i) {
        map.emplace_back(from[i].get(), to[i].get());
        for (const auto& c : from[i]->m_components) {
            if (c->Destroyed()) continue;
            auto clone = c->Clone();
            // A component that can't be copied is logged and left out; the rest of the copy goes
            // on.
            if (!clone) {
                Log::Error("Instantiate: a component of '" + from[i]->m_name + "' cannot be copied");
                continue;
            }
            clone->m_enabled = c->m_enabled;
            clone->m_object = to[i].get();
            if (!clone->m_cloner) clone->m_cloner = c->m_cloner;
            if (auto* rt = dynamic_cast<RectTransform*>(clone.get()); rt && !to[i]->m_rectTransform)
                to[i]->m_rectTransform = rt;
            // `map` pairs objects and components alike, so a reference to either can be
            // redirected; `copies` holds just the components whose fields need it.
            map.emplace_back(c.get(), clone.get());
            copies.emplace_back(c.get(), clone.get());
            // Added directly and not through AttachComponent, which would bring the component to
            // life before its tree is complete.
            to[i]->m_components.push_back(std::move(clone));
        }
    }
    // References into the original tree now point at the copies.
    ComponentFields::RemapReferences(copies, map);
    // Only the root is renamed; the children keep their names, so paths below it still work.
    copy->m_name += "(Clone)";
    if (parent) {
        // Linked by hand, because SetParent refuses to move an object between a template and a
        // scene. The local values stay, so the copy is placed relative to its new parent.
        copy->m_parent = parent;
        parent->m_children.push_back(copy);
        copy->SetSceneOfTree(parent->m_scene, parent->m_isTemplate);
    } else {
        world->activeScene->AddRoot(copy);
        copy->SetSceneOfTree(world->activeScene, false);
    }
    if (copy->m_rectTransform) copy->m_rectTransform->ForceUpdateRectTransforms();
    // The lifecycle starts here, once the components are in place, references are remapped and the
    // copy has its scene.
    if (world) world->RefreshActive(*copy);
    // Checked again, as an Awake or OnEnable in the copy may have destroyed the parent.
    if (parent && IsAlive(parent)) parent->Notify(SceneHook::TransformChildrenChanged);
    return copy;
}

Component* SceneObject::AddComponentByName(std::string_view typeName) {
    return ComponentFields::Add(*this, typeName);
}

void DontDestroyOnLoad(SceneObject* object) {
    auto* world = detail::World::Get();
    if (!world || !IsAlive(object)) return;
    // The whole tree moves, even when the call names a deep child, because scenes own root objects
    // only.
    SceneObject* root = object->Root();
    if (root->m_isTemplate) {
        Log::Warning("DontDestroyOnLoad only works for objects in a scene");
        return;
    }
    Scene* keep = world->dontDestroyScene.get();
    if (root->m_scene == keep) return;
    // `owned` keeps the tree alive between the two lists. The root stays a root, so its transform
    // and activity need no update.
    auto owned = root->m_scene->RemoveRoot(root);
    keep->AddRoot(std::move(owned));
    root->SetSceneOfTree(keep, false);
}

}  // namespace Engine
