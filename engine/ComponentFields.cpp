/*
 * Keeps a process-wide registry of component types and their fields, and uses it to read and write
 * fields as text, to redirect references in copies and to turn object trees into templates and
 * back. Types enter through Store; lookups by name or by component run EnsureBuiltins first. Build
 * creates the objects and sets plain and asset values in one walk, queueing references as text
 * until the whole tree exists. ToTemplate goes the other way with the same text forms, and Dump
 * prints its result. The registry, the asset resolver and the list of converted assets are
 * function-local statics shared by all callers.
 */
#include "engine/ComponentFields.hpp"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"

namespace Engine {

namespace detail {
// engine/UI registers its components here (UIRegistration.cpp).
void RegisterUIComponentFields();
}  // namespace detail

// ---- text forms ----------------------------------------------------------------------------

namespace FieldText {
namespace {

template <class F>
std::string FormatFloat(F v) {
    if (!std::isfinite(v)) return v != v ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same value.
    // The type matters: 0.1f gives "0.1", whereas widened to double first it would give a long
    // tail of digits.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "0";
}

template <class F>
bool ParseFloat(std::string_view t, F& out) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // from_chars takes a leading minus but no plus.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    F v{};
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // ec catches overflow and text without a number, p catches trailing characters ("1.5x" stops
    // at the x), and isfinite catches the words for NaN and infinity, which from_chars accepts. On
    // failure `out` is untouched.
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Reads exactly N numbers: a comma must follow each one but the last. With N = 2, "1" fails at i =
// 0 for want of a comma and "1,2,3" fails at i = 1 because one is left. A failure may leave `out`
// partly filled, so callers parse into a local array and copy only on success.
template <std::size_t N>
bool ParseFloats(std::string_view t, float (&out)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto comma = t.find(',');
        if ((comma == std::string_view::npos) != (i + 1 == N)) return false;
        if (!ParseFloat(t.substr(0, comma), out[i])) return false;
        t = comma == std::string_view::npos ? std::string_view() : t.substr(comma + 1);
    }
    return true;
}

template <class... F>
std::string Join(F... v) {
    // FormatFloat never returns an empty string, so `s` is empty only before the first value: 1
    // and 0.5 give "1,0.5".
    std::string s;
    ((s += (s.empty() ? "" : ","), s += FormatFloat(v)), ...);
    return s;
}

}  // namespace

std::string Format(float v) { return FormatFloat(v); }
std::string Format(double v) { return FormatFloat(v); }
std::string Format(int v) { return std::to_string(v); }
std::string Format(bool v) { return v ? "true" : "false"; }
std::string Format(const std::string& v) { return v; }
std::string Format(Vector2 v) { return Join(v.x, v.y); }
std::string Format(Vector3 v) { return Join(v.x, v.y, v.z); }
std::string Format(Vector4 v) { return Join(v.x, v.y, v.z, v.w); }
std::string Format(Color v) { return Join(v.r, v.g, v.b, v.a); }
std::string Format(Rect v) { return Join(v.x, v.y, v.width, v.height); }

bool Parse(std::string_view t, float& out) { return ParseFloat(t, out); }
bool Parse(std::string_view t, double& out) { return ParseFloat(t, out); }
// Stricter than the float form: no spaces and no plus sign are skipped. "12.0" fails because
// parsing stops at the dot, and "2147483648" fails as out of range for a 32-bit int.
bool Parse(std::string_view t, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    out = v;
    return true;
}
bool Parse(std::string_view t, bool& out) {
    if (t == "true" || t == "1") {
        out = true;
    } else if (t == "false" || t == "0") {
        out = false;
    } else {
        return false;
    }
    return true;
}
bool Parse(std::string_view t, std::string& out) {
    out = std::string(t);
    return true;
}
bool Parse(std::string_view t, Vector2& out) {
    float f[2];
    if (!ParseFloats(t, f)) return false;
    out = {f[0], f[1]};
    return true;
}
bool Parse(std::string_view t, Vector3& out) {
    float f[3];
    if (!ParseFloats(t, f)) return false;
    out = {f[0], f[1], f[2]};
    return true;
}
bool Parse(std::string_view t, Vector4& out) {
    float f[4];
    if (!ParseFloats(t, f)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
bool Parse(std::string_view t, Color& out) {
    float f[4];
    if (!ParseFloats(t, f)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
bool Parse(std::string_view t, Rect& out) {
    float f[4];
    if (!ParseFloats(t, f)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

}  // namespace FieldText

// ---- the registry --------------------------------------------------------------------------

namespace {

// Held by unique_ptr so that a type's address survives growth of the vector; lookups hand out raw
// pointers to the entries.
std::vector<std::unique_ptr<ComponentTypeInfo>>& Types() {
    static std::vector<std::unique_ptr<ComponentTypeInfo>> types;
    return types;
}

const ComponentTypeInfo* ByIndex(std::type_index t) {
    for (const auto& info : Types())
        if (info->type == t) return info.get();
    return nullptr;
}

// The object at `path` from `root` ("" is the root).
SceneObject* AtPath(SceneObject& root, std::string_view path) {
    return path.empty() ? &root : root.FindChild(path);
}

// Climbs from the target and puts each name in front: for C below B below `root` the result is
// "B/C", and for `root` itself "". A target outside the tree would give its path from the topmost
// object, so callers test IsChildOf first.
std::string PathFrom(const SceneObject& root, const SceneObject* target) {
    std::string path;
    for (const SceneObject* o = target; o && o != &root; o = o->Parent())
        path = path.empty() ? o->Name() : o->Name() + "/" + path;
    return path;
}

// Not a registered component: these values belong to the scene object itself, so BuildNode and
// ToNode treat this type name apart.
constexpr std::string_view kTransform = "Transform";

ComponentFields::AssetResolver& Resolver() {
    static ComponentFields::AssetResolver resolver;
    return resolver;
}

// Values of asset fields made from resolved assets, with the path they were resolved by;
// expired entries are dropped as new ones come.
struct ResolvedValue {
    // Both pointers are weak, so the list keeps neither an asset nor a converted value alive; the
    // users of a value own it.
    std::weak_ptr<AssetObject> source;
    std::type_index type;
    std::weak_ptr<const void> value;
    std::string path;
};
std::vector<ResolvedValue>& ResolvedValues() {
    static std::vector<ResolvedValue> values;
    return values;
}

}  // namespace

void ComponentFields::SetAssetResolver(AssetResolver resolver) { Resolver() = std::move(resolver); }

std::shared_ptr<AssetObject> ComponentFields::ResolveAsset(std::string_view path, AssetKind kind,
                                                           const std::shared_ptr<AssetBundle>& bundle) {
    const std::string p(path);
    std::shared_ptr<AssetObject> asset;
    // The given bundle comes first, and the global resolver is asked only when the bundle is
    // absent, unloaded or yields nothing. The liveness test below covers both sources.
    if (bundle && bundle->IsLoaded() && bundle->Contains(p)) asset = bundle->LoadAsset(p, kind);
    if (!asset && Resolver()) asset = Resolver()(p, kind);
    if (!asset || !asset->IsAlive()) {
        Log::Error("Asset '" + p + "' (" + AssetKindName(kind) + ") not found");
        return nullptr;
    }
    return asset;
}

// Makes one shared value per pair of source asset and type: while an earlier result is still held
// somewhere, it is returned and `convert` is not run. The entry then keeps the path of the first
// request, even if a later one used another. A null result is not recorded, so the next request
// tries again.
std::shared_ptr<const void> ComponentFields::Converted(
    const std::shared_ptr<AssetObject>& source, std::type_index type, std::string_view path,
    const std::function<std::shared_ptr<const void>()>& convert) {
    auto& values = ResolvedValues();
    std::erase_if(values, [](const ResolvedValue& v) { return v.value.expired(); });
    for (const auto& v : values)
        if (v.type == type && v.source.lock() == source)
            if (auto held = v.value.lock()) return held;
    auto value = convert();
    if (value) values.push_back({source, type, value, std::string(path)});
    return value;
}

std::string ComponentFields::AssetPath(const void* value) {
    if (!value) return "";
    // Values are matched by address. Locking first matters: an expired entry yields null, which
    // cannot equal the non-null `value`, so a new object at a reused address is not taken for the
    // old one.
    for (const auto& v : ResolvedValues())
        if (auto held = v.value.lock(); held.get() == value) return v.path;
    return "";
}

ComponentTypeInfo& ComponentFields::Store(ComponentTypeInfo info) {
    auto& types = Types();
    // The short name starts after the last dot or plus: "A.B+C" gives "C", and a name with neither
    // is kept whole.
    const auto dot = info.fullName.find_last_of(".+");
    info.shortName = dot == std::string::npos ? info.fullName : info.fullName.substr(dot + 1);
    for (auto& existing : types) {
        // Registering a type again overwrites its entry in place, so there is one entry per type
        // and pointers to that entry stay valid.
        if (existing->type == info.type) {
            *existing = std::move(info);
            return *existing;
        }
    }
    types.push_back(std::make_unique<ComponentTypeInfo>(std::move(info)));
    return *types.back();
}

std::string ComponentFields::BaseName(const std::optional<std::type_index>& base) {
    if (base)
        if (const auto* info = ByIndex(*base)) return info->fullName;
    return "Engine.Component";
}

// Registers the UI components on the first lookup; other threads arriving meanwhile wait for it to
// finish. Store and BaseName must not call this, since registration running inside call_once would
// then enter the same flag again.
void ComponentFields::EnsureBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] { detail::RegisterUIComponentFields(); });
}

const ComponentTypeInfo* ComponentFields::Find(std::string_view name) {
    EnsureBuiltins();
    for (const auto& info : Types())
        if (info->fullName == name) return info.get();
    // A full name has won by now. Short names count only when unique: with "A.X" and "B.X"
    // registered, "X" finds nothing while "A.X" still works.
    const ComponentTypeInfo* found = nullptr;
    for (const auto& info : Types()) {
        if (info->shortName != name) continue;
        if (found) return nullptr;  // ambiguous
        found = info.get();
    }
    return found;
}

const ComponentTypeInfo* ComponentFields::Of(const Component& component) {
    EnsureBuiltins();
    return ByIndex(typeid(component));
}

std::vector<const FieldInfo*> ComponentFields::Fields(const ComponentTypeInfo& type) {
    // Collected from the type up to its last registered base, then read backwards, so inherited
    // fields come first. The limit of 32 ends the walk if the base links form a cycle.
    std::vector<const ComponentTypeInfo*> chain;
    for (const ComponentTypeInfo* t = &type; t && chain.size() < 32;
         t = t->base ? ByIndex(*t->base) : nullptr)
        chain.push_back(t);
    std::vector<const FieldInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& f : (*it)->fields) out.push_back(&f);
    return out;
}

std::vector<const FieldInfo*> ComponentFields::Fields(const Component& component) {
    const auto* info = Of(component);
    return info ? Fields(*info) : std::vector<const FieldInfo*>{};
}

std::optional<std::string> ComponentFields::Get(const Component& component, std::string_view field) {
    for (const auto* f : Fields(component))
        if (f->name == field && f->getText) return f->getText(component);
    return std::nullopt;
}

// False means either that no such field with a text setter exists or that the setter refused the
// text.
bool ComponentFields::Set(Component& component, std::string_view field, std::string_view text) {
    for (const auto* f : Fields(component))
        if (f->name == field && f->setText) return f->setText(component, text);
    return false;
}

Component* ComponentFields::Add(SceneObject& object, std::string_view typeName) {
    const auto* info = Find(typeName);
    if (!info || !info->add) {
        Log::Error("AddComponent: unknown component type '" + std::string(typeName) + "'");
        return nullptr;
    }
    return info->add(object);
}

// Points references inside a copied tree at the copies. Targets are read from the original and
// written to the copy through the same FieldInfo, so both must be of the same type. If the
// original refers to C and the map holds C to C2, the copy gets C2; a target not in the map is
// left as cloning set it.
void ComponentFields::RemapReferences(const std::vector<std::pair<const Component*, Component*>>& copies,
                                      const std::vector<std::pair<const Object*, Object*>>& map) {
    if (copies.empty()) return;
    auto lookup = [&](Object* original) -> Object* {
        for (const auto& [from, to] : map)
            if (from == original) return to;
        return nullptr;
    };
    for (const auto& [original, copy] : copies) {
        for (const auto* f : Fields(*original)) {
            if (f->isReferenceList) {
                auto targets = f->getRefs(*original);
                bool changed = false;
                for (auto& target : targets) {
                    Object* mapped = target ? lookup(target) : nullptr;
                    if (mapped) target = mapped, changed = true;
                }
                // The list is written as a whole: mapped entries are replaced, while unmapped and
                // null ones keep their original value and position. With no entry mapped, the
                // copy's own list stays.
                if (changed) f->setRefs(*copy, targets);
                continue;
            }
            if (!f->isReference) continue;
            Object* target = f->getRef(*original);
            if (!target) continue;
            if (Object* mapped = lookup(target)) f->setRef(*copy, mapped);
        }
    }
}

// ---- templates -----------------------------------------------------------------------------

namespace {

struct PendingRef {
    // Weak, because the component may be gone by the time Build resolves the queue.
    std::weak_ptr<Object> component;
    const FieldInfo* field;
    std::string text;
};

void ApplyTransform(SceneObject& o, const ComponentTemplate& t) {
    for (const auto& [name, value] : t.fields) {
        bool ok = true;
        if (name == "m_LocalPosition") {
            Vector3 v;
            ok = FieldText::Parse(value, v);
            if (ok) o.SetLocalPosition(v);
        } else if (name == "m_LocalRotation") {
            Vector4 v;
            ok = FieldText::Parse(value, v);
            // The text holds x, y, z, w; normalizing lets a value that is not of unit length still
            // serve as a rotation.
            if (ok) o.SetLocalRotation(Quaternion{v.x, v.y, v.z, v.w}.Normalized());
        } else if (name == "m_LocalScale") {
            Vector3 v;
            ok = FieldText::Parse(value, v);
            if (ok) o.SetLocalScale(v);
        } else if (name == "m_Layer") {
            int v = 0;
            // Layers run from 0 to 31, so "32" is refused. A bad field is logged and the remaining
            // ones are still applied.
            ok = FieldText::Parse(value, v) && v >= 0 && v < 32;
            if (ok) o.SetLayer(v);
        } else if (name == "m_Tag") {
            o.SetTag(value);
        } else {
            ok = false;
        }
        if (!ok)
            Log::Error("Template '" + o.Name() + "': bad Transform field " + name + " = '" + value + "'");
    }
}

void BuildNode(const ObjectTemplate& t, SceneObject& o, std::vector<PendingRef>& refs,
               const std::shared_ptr<AssetBundle>& bundle) {
    o.SetActive(t.active);
    for (const auto& ct : t.components) {
        // ToNode writes this entry first. It has to be applied before a RectTransform is added,
        // because the placement check below reads the object's local position.
        if (ct.type == kTransform) {
            ApplyTransform(o, ct);
            continue;
        }
        Component* c = ComponentFields::Add(o, ct.type);
        if (!c) continue;
        // A stored rect transform states its own placement: one the template does not move has
        // anchored position 0, not the offset that keeps an unplaced object at the parent's pivot.
        if (auto* rt = dynamic_cast<RectTransform*>(c);
            rt && o.LocalPosition().x == 0 && o.LocalPosition().y == 0)
            rt->SetAnchoredPosition({0, 0});
        // A text from a template draws with the default font unless the template names one.
        if (auto* text = dynamic_cast<Text*>(c)) text->SetFontFile("");
        const auto fields = ComponentFields::Fields(*c);
        for (const auto& [name, value] : ct.fields) {
            // The last match wins, and Fields lists inherited fields first, so a derived type's
            // field hides a base field of the same name.
            const FieldInfo* f = nullptr;
            for (const auto* candidate : fields)
                if (candidate->name == name) f = candidate;
            if (!f) {
                Log::Error("Template '" + o.Name() + "': " + ct.type + " has no field " + name);
            } else if (f->isReference || f->isReferenceList) {
                // The target may be a sibling or child that is not built yet, so only the text is
                // kept until the walk is over.
                if (!value.empty()) refs.push_back({Weak(static_cast<Object*>(c)), f, value});
            } else if (f->isAsset) {
                if (value.empty()) continue;
                // A missing asset has already been logged by ResolveAsset, so only a refusal by
                // the field is reported here.
                auto asset = ComponentFields::ResolveAsset(value, f->assetKind, bundle);
                if (asset && !f->setAsset(*c, asset, value))
                    Log::Error("Template '" + o.Name() + "': " + ct.type + "." + name + ": '" + value +
                               "' is not of the field's type");
            } else if (!f->setText(*c, value)) {
                Log::Error("Template '" + o.Name() + "': bad value for " + ct.type + "." + name + ": '" +
                           value + "'");
            }
        }
    }
    for (const auto& child : t.children) {
        auto co = SceneObject::Create(child.name, &o);
        if (co) BuildNode(child, *co, refs, bundle);
    }
}

// The text of a reference to `target` from `root`; none when it lies outside the tree.
std::optional<std::string> ReferenceText(const SceneObject& root, Object& target) {
    // An object is written as its path, a component as path, colon and full type name, such as
    // "A/B:N.T". A component of an unregistered type has no such name and gives none.
    if (auto* so = dynamic_cast<SceneObject*>(&target); so && so->IsChildOf(&root)) return PathFrom(root, so);
    if (auto* tc = dynamic_cast<Component*>(&target);
        tc && tc->GetSceneObject() && tc->GetSceneObject()->IsChildOf(&root)) {
        if (const auto* ti = ComponentFields::Of(*tc))
            return PathFrom(root, tc->GetSceneObject()) + ":" + ti->fullName;
    }
    return std::nullopt;
}

// The target a reference text names below `root`, nullptr when there is none.
Object* ResolveReference(SceneObject& root, std::string_view text) {
    // Splits at the last colon, so "A/B:N.T" names the first component of type N.T on A/B, and
    // ":N.T" one on the root itself. Without a colon the object is the target.
    const auto colon = text.rfind(':');
    const std::string_view path = colon == std::string_view::npos ? text : text.substr(0, colon);
    SceneObject* target = AtPath(root, path);
    if (!target || colon == std::string_view::npos) return target;
    const std::string_view type = text.substr(colon + 1);
    for (const auto& c : target->Components()) {
        const auto* info = ComponentFields::Of(*c);
        if (info && (info->fullName == type || info->shortName == type)) return c.get();
    }
    return nullptr;
}

// Writes one object and then its children. Transform values equal to their defaults are left out,
// and the Transform entry itself when nothing remains. Reference paths are always taken from
// `root`, not from the object at hand, because Build resolves them from there.
ObjectTemplate ToNode(const SceneObject& root, const SceneObject& o) {
    ObjectTemplate t;
    t.name = o.Name();
    t.active = o.ActiveSelf();
    ComponentTemplate tr{std::string(kTransform), {}};
    // A rect object's x and y follow from its rect transform: only a z needs the position.
    const Vector3 lp = o.LocalPosition();
    if (o.GetRectTransform() ? lp.z != 0 : !lp.ExactlyEquals({}))
        tr.fields.emplace_back("m_LocalPosition", FieldText::Format(lp));
    const Quaternion q = o.LocalRotation();
    if (!(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1))
        tr.fields.emplace_back("m_LocalRotation", FieldText::Format(Vector4{q.x, q.y, q.z, q.w}));
    if (!o.LocalScale().ExactlyEquals(Vector3::One()))
        tr.fields.emplace_back("m_LocalScale", FieldText::Format(o.LocalScale()));
    if (o.Layer() != 0) tr.fields.emplace_back("m_Layer", FieldText::Format(o.Layer()));
    if (o.Tag() != "Untagged") tr.fields.emplace_back("m_Tag", o.Tag());
    if (!tr.fields.empty()) t.components.push_back(std::move(tr));
    for (const auto& c : o.Components()) {
        if (c->Destroyed()) continue;
        const auto* info = ComponentFields::Of(*c);
        // Without a registered type there is no name to build the component from, so it is left
        // out.
        if (!info) continue;
        ComponentTemplate ct{info->fullName, {}};
        for (const auto* f : ComponentFields::Fields(*info)) {
            if (f->isReferenceList) {
                const auto targets = f->getRefs(*c);
                if (targets.empty()) continue;
                // Targets that are null or outside the tree become JSON null instead of being
                // dropped, so the others keep their index: {A, null, outside} is written as
                // ["A",null,null].
                auto list = nlohmann::json::array();
                for (Object* target : targets) {
                    auto path = target ? ReferenceText(root, *target) : std::nullopt;
                    list.push_back(path ? nlohmann::json(*path) : nlohmann::json());
                }
                ct.fields.emplace_back(f->name, list.dump());
                continue;
            }
            if (!f->isReference) {
                ct.fields.emplace_back(f->name, f->getText(*c));
                continue;
            }
            Object* target = f->getRef(*c);
            if (!target) continue;
            // A single reference to something outside the tree is left out of the template.
            if (auto path = ReferenceText(root, *target)) ct.fields.emplace_back(f->name, *path);
        }
        t.components.push_back(std::move(ct));
    }
    for (const auto& child : o.Children()) t.children.push_back(ToNode(root, *child));
    return t;
}

}  // namespace

std::shared_ptr<SceneObject> ComponentFields::Build(const ObjectTemplate& source,
                                                    const std::shared_ptr<AssetBundle>& bundle) {
    EnsureBuiltins();
    auto root = SceneObject::CreateTemplate(source.name);
    std::vector<PendingRef> refs;
    BuildNode(source, *root, refs, bundle);
    // Every object and component exists now, so references can point forwards as well as backwards
    // in the tree.
    for (const auto& r : refs) {
        auto owner = std::dynamic_pointer_cast<Component>(r.component.lock());
        if (!IsAlive(owner)) continue;
        if (r.field->isReferenceList) {
            // A list of reference paths: flat.
            const auto list = ParseOutsideJson(r.text, 8);
            std::vector<Object*> targets;
            // Text that is not an array skips the loop and is logged as a bad list. In an array,
            // null and paths not found both add nullptr to keep positions, and the list is still
            // set; an entry of another kind, such as a number, refuses the whole list. So
            // ["A",null,"gone"] sets {A, nullptr, nullptr} and logs the last.
            bool ok = list.is_array();
            for (const auto& entry : ok ? list : nlohmann::json::array()) {
                Object* target = nullptr;
                if (entry.is_string()) {
                    target = ResolveReference(*root, entry.get<std::string>());
                    if (!target)
                        Log::Error("Template '" + source.name + "': reference " + r.field->name + " entry '" +
                                   entry.get<std::string>() + "' not found");
                } else if (!entry.is_null()) {
                    ok = false;
                }
                targets.push_back(target);
            }
            if (!ok || !r.field->setRefs(*owner, targets))
                Log::Error("Template '" + source.name + "': bad reference list " + r.field->name + " = '" +
                           r.text + "'");
            continue;
        }
        Object* value = ResolveReference(*root, r.text);
        // An unresolved target or a refusal by the field is only logged; the tree is returned
        // regardless.
        if (!value || !r.field->setRef(*owner, value))
            Log::Error("Template '" + source.name + "': reference " + r.field->name + " = '" + r.text +
                       "' not found");
    }
    return root;
}

ObjectTemplate ComponentFields::ToTemplate(const SceneObject& root) {
    EnsureBuiltins();
    return ToNode(root, root);
}

std::string ComponentFields::Dump(const SceneObject& root) {
    std::string out;
    std::vector<std::pair<const ObjectTemplate*, std::string>> stack;
    // The stack below points into this template, so it must stay alive and unchanged until the
    // loop ends.
    const ObjectTemplate t = ToTemplate(root);
    stack.emplace_back(&t, t.name);
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        out += path + (node->active ? "" : " (inactive)") + "\n";
        for (const auto& c : node->components) {
            out += "  [" + c.type + "]\n";
            for (const auto& [k, v] : c.fields) out += "    " + k + " = " + v + "\n";
        }
        // Pushed in reverse so that the first child is popped first. A root R with children A and
        // B, and X below A, prints R, R/A, R/A/X, R/B.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.emplace_back(&*it, path + "/" + it->name);
    }
    return out;
}

}  // namespace Engine
