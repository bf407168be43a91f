#pragma once
// Settings fields of component types: each type registers its name, its base and its
// fields once; deep copies, templates in bundles and debug dumps all go through them.
//
//   ComponentFields::Define<Image, Graphic>("Engine.Image")
//       .Value("m_FillAmount", &Image::FillAmount, &Image::SetFillAmount)
//       .Reference("m_Sprite", &Image::SpriteRef, &Image::SetSpriteRef);
//
// Value fields have a text form (numbers in the shortest round-trip form, vectors and
// colours as comma-separated numbers, booleans "true"/"false", enums as their number).
// Reference fields point at a scene object or a component; in a template their text is the
// path of the target from the template's root ("" for the root itself, "a/b" below it),
// followed by ":" and the component type's full name for a component. Reference list
// fields hold several such targets in order; their text is a JSON array of those paths,
// null for an entry that points at nothing (or outside the template), so parallel lists
// keep their positions.
// Asset fields hold a shared asset (a sprite, a material, ...); their text is the asset's
// path as the resource system names it ("" for none). A template built from a bundle looks
// the path up in that bundle first, then through the process-wide resolver that the
// resource system installs; a path neither knows is logged and leaves the field empty.
//
// Registration of the engine's own types happens once, on first use of any query. Main
// thread only.

#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/TypeRegistry.hpp"

namespace Engine {

class SceneObject;
struct ObjectTemplate;
class AssetBundle;
class Material;

namespace FieldText {
std::string Format(float v);
std::string Format(double v);
std::string Format(int v);
std::string Format(bool v);
std::string Format(const std::string& v);
std::string Format(Vector2 v);
std::string Format(Vector3 v);
std::string Format(Vector4 v);
std::string Format(Color v);
std::string Format(Rect v);
bool Parse(std::string_view text, float& out);
bool Parse(std::string_view text, double& out);
bool Parse(std::string_view text, int& out);
bool Parse(std::string_view text, bool& out);
bool Parse(std::string_view text, std::string& out);
bool Parse(std::string_view text, Vector2& out);
bool Parse(std::string_view text, Vector3& out);
bool Parse(std::string_view text, Vector4& out);
bool Parse(std::string_view text, Color& out);
bool Parse(std::string_view text, Rect& out);
template <class E>
requires std::is_enum_v<E> std::string Format(E v) { return std::to_string(static_cast<long long>(v)); }
template <class E>
requires std::is_enum_v<E>
bool Parse(std::string_view text, E& out) {
    long long n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    out = static_cast<E>(n);
    return true;
}
}  // namespace FieldText

namespace detail {
template <class A>
constexpr AssetKind AssetKindOf() {
    if constexpr (std::is_same_v<A, Sprite>) return AssetKind::Sprite;
    if constexpr (std::is_same_v<A, Texture2D>) return AssetKind::Texture2D;
    if constexpr (std::is_same_v<A, SpriteAtlas>) return AssetKind::SpriteAtlas;
    if constexpr (std::is_same_v<A, TextAsset>) return AssetKind::TextAsset;
    if constexpr (std::is_same_v<A, DataAsset>) return AssetKind::Data;
    if constexpr (std::is_same_v<A, PrefabAsset>) return AssetKind::Prefab;
    if constexpr (std::is_same_v<A, Material>) return AssetKind::Material;
    return AssetKind::Object;
}
}  // namespace detail

// What an asset field of type A loads and how A comes from it. Bundle asset types are
// themselves; a type read from a bundle asset (a data asset's JSON, ...) specializes this
// with the kind it loads and its conversion (nullptr when the asset does not convert).
template <class A>
struct AssetFieldType {
    static_assert(std::is_base_of_v<AssetObject, A>, "specialize AssetFieldType for this type");
    static constexpr AssetKind kind = detail::AssetKindOf<A>();
    static std::shared_ptr<const A> From(const std::shared_ptr<AssetObject>& asset) {
        return std::dynamic_pointer_cast<const A>(asset);
    }
};

struct FieldInfo {
    std::string name;
    bool isReference = false;
    bool isReferenceList = false;
    // Value fields.
    std::function<std::string(const Component&)> getText;
    std::function<bool(Component&, std::string_view)> setText;
    // Reference fields: the target (nullptr for none) and its setter; the setter refuses
    // (false) a target of the wrong type.
    std::function<Object*(const Component&)> getRef;
    std::function<bool(Component&, Object*)> setRef;
    // Reference list fields: the targets in order (nullptr entries kept) and their setter,
    // which refuses (false) the whole list when an entry has the wrong type.
    std::function<std::vector<Object*>(const Component&)> getRefs;
    std::function<bool(Component&, const std::vector<Object*>&)> setRefs;
    // Asset fields: the asset (nullptr for none), its kind for lookups, and its setter,
    // which refuses (false) an asset of the wrong type.
    bool isAsset = false;
    AssetKind assetKind = AssetKind::Object;
    // The setter from a resolved asset and the path it was resolved by; it refuses (false)
    // an asset that is not of the field's type. The text getter gives the path.
    std::function<bool(Component&, const std::shared_ptr<AssetObject>&, std::string_view)> setAsset;
};

struct ComponentTypeInfo {
    std::string fullName;
    std::string shortName;
    std::type_index type = typeid(void);
    std::optional<std::type_index> base;
    std::vector<FieldInfo> fields;  // own fields only
    std::function<Component*(SceneObject&)> add;
};

class ComponentFields {
public:
    template <class T>
    class Builder {
    public:
        explicit Builder(ComponentTypeInfo& info) : m_info(info) {}
        template <class V, class G, class S>
        Builder& Value(std::string name, G getter, S setter) {
            FieldInfo f;
            f.name = std::move(name);
            f.getText = [getter](const Component& c) {
                return FieldText::Format(static_cast<V>(std::invoke(getter, static_cast<const T&>(c))));
            };
            f.setText = [setter](Component& c, std::string_view text) {
                std::decay_t<V> v{};
                if (!FieldText::Parse(text, v)) return false;
                // A setter answering bool may refuse the value too.
                if constexpr (std::is_same_v<std::invoke_result_t<S, T&, const std::decay_t<V>&>, bool>)
                    return std::invoke(setter, static_cast<T&>(c), v);
                std::invoke(setter, static_cast<T&>(c), v);
                return true;
            };
            m_info.fields.push_back(std::move(f));
            return *this;
        }
        // Getter returns R*; setter takes R*.
        template <class R, class G, class S>
        Builder& Reference(std::string name, G getter, S setter) {
            FieldInfo f;
            f.name = std::move(name);
            f.isReference = true;
            f.getRef = [getter](const Component& c) -> Object* {
                return static_cast<Object*>(std::invoke(getter, static_cast<const T&>(c)));
            };
            f.setRef = [setter](Component& c, Object* target) {
                R* typed = target ? dynamic_cast<R*>(target) : nullptr;
                if (target && !typed) return false;
                std::invoke(setter, static_cast<T&>(c), typed);
                return true;
            };
            m_info.fields.push_back(std::move(f));
            return *this;
        }

        // Getter returns a range of R* or of Ref<R>; setter takes std::vector<R*>.
        template <class R, class G, class S>
        Builder& ReferenceList(std::string name, G getter, S setter) {
            FieldInfo f;
            f.name = std::move(name);
            f.isReferenceList = true;
            f.getRefs = [getter](const Component& c) {
                std::vector<Object*> out;
                for (const auto& entry : std::invoke(getter, static_cast<const T&>(c)))
                    out.push_back(static_cast<Object*>(ToPointer<R>(entry)));
                return out;
            };
            f.setRefs = [setter](Component& c, const std::vector<Object*>& targets) {
                std::vector<R*> typed;
                typed.reserve(targets.size());
                for (Object* target : targets) {
                    R* t = target ? dynamic_cast<R*>(target) : nullptr;
                    if (target && !t) return false;
                    typed.push_back(t);
                }
                std::invoke(setter, static_cast<T&>(c), std::move(typed));
                return true;
            };
            m_info.fields.push_back(std::move(f));
            return *this;
        }

        // Getter returns std::shared_ptr<A> (or <const A>); setter takes one. A is a bundle
        // asset type or one with an AssetFieldType specialization.
        template <class A, class G, class S>
        Builder& Asset(std::string name, G getter, S setter) {
            using Kind = AssetFieldType<A>;
            FieldInfo f;
            f.name = std::move(name);
            f.isAsset = true;
            f.assetKind = Kind::kind;
            f.setAsset = [setter](Component& c, const std::shared_ptr<AssetObject>& source,
                                  std::string_view path) {
                if (!source) {
                    std::invoke(setter, static_cast<T&>(c), std::shared_ptr<A>());
                    return true;
                }
                auto value = ComponentFields::Converted(
                    source, typeid(A), path, [&] { return std::shared_ptr<const void>(Kind::From(source)); });
                if (!value) return false;
                std::invoke(setter, static_cast<T&>(c),
                            std::const_pointer_cast<A>(std::static_pointer_cast<const A>(value)));
                return true;
            };
            f.getText = [getter](const Component& c) -> std::string {
                const auto& value = std::invoke(getter, static_cast<const T&>(c));
                if (!value) return "";
                auto path = ComponentFields::AssetPath(value.get());
                if constexpr (std::is_base_of_v<AssetObject, A>)
                    if (path.empty()) path = value->Name();
                return path;
            };
            f.setText = [set = f.setAsset, kind = f.assetKind](Component& c, std::string_view path) {
                if (path.empty()) return set(c, nullptr, path);
                auto asset = ComponentFields::ResolveAsset(path, kind, nullptr);
                return asset && set(c, asset, path);
            };
            m_info.fields.push_back(std::move(f));
            return *this;
        }

    private:
        template <class R, class E>
        static R* ToPointer(const E& entry) {
            if constexpr (std::is_pointer_v<E>)
                return entry;
            else if constexpr (requires { entry.Get(); })
                return entry.Get();
            else
                return entry.get();
        }

        ComponentTypeInfo& m_info;
    };

    // Registers T (with Base's fields inherited; void for none). Registering a type again
    // replaces it.
    template <class T, class Base = void>
    static Builder<T> Define(std::string fullName) {
        ComponentTypeInfo info;
        info.fullName = std::move(fullName);
        info.type = typeid(T);
        if constexpr (!std::is_void_v<Base>) info.base = std::type_index(typeid(Base));
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.add = [](SceneObject& o) -> Component* { return AddTo<T>(o); };
        // Listed by name with the type registry too, under its base.
        TypeRegistry::Register<T>(info.fullName, BaseName(info.base));
        return Builder<T>(Store(std::move(info)));
    }

    // By full name, else by short name.
    static const ComponentTypeInfo* Find(std::string_view name);
    static const ComponentTypeInfo* Of(const Component& component);
    // Own and inherited fields, base fields first.
    static std::vector<const FieldInfo*> Fields(const ComponentTypeInfo& type);
    static std::vector<const FieldInfo*> Fields(const Component& component);
    static std::optional<std::string> Get(const Component& component, std::string_view field);
    static bool Set(Component& component, std::string_view field, std::string_view text);

    static Component* Add(SceneObject& object, std::string_view typeName);
    // After a deep copy: every reference field of each copy that points at an original in
    // `map` points at that original's copy.
    static void RemapReferences(const std::vector<std::pair<const Component*, Component*>>& copies,
                                const std::vector<std::pair<const Object*, Object*>>& map);

    // A tree of template objects (no lifecycle) built from a stored template: components
    // by type name, fields from their text, references resolved by path. Unknown types
    // and bad values are logged and skipped.
    // Asset fields resolve in `bundle` first (the bundle the template came from), then
    // through the asset resolver.
    static std::shared_ptr<SceneObject> Build(const ObjectTemplate& source,
                                              const std::shared_ptr<AssetBundle>& bundle = nullptr);
    // The stored form of a tree: names, active flags, registered components and fields.
    static ObjectTemplate ToTemplate(const SceneObject& root);
    // A readable dump of a tree with every field, one line each (debugging).
    static std::string Dump(const SceneObject& root);

    // The resource system's lookup of an asset by path and kind (Object for any), nullptr
    // when it has none; empty to remove. Main thread only.
    using AssetResolver =
        std::function<std::shared_ptr<AssetObject>(const std::string& path, AssetKind kind)>;
    static void SetAssetResolver(AssetResolver resolver);
    // `path` in `bundle` (when given and it holds it), else through the resolver; nullptr
    // (with one error line) when neither has it. A resolved asset remembers its path.
    static std::shared_ptr<AssetObject> ResolveAsset(std::string_view path, AssetKind kind,
                                                     const std::shared_ptr<AssetBundle>& bundle);
    // The path an asset field's value was resolved by; "" for one that never was.
    static std::string AssetPath(const void* value);

private:
    template <class T>
    static Component* AddTo(SceneObject& o);
    static ComponentTypeInfo& Store(ComponentTypeInfo info);
    // `source` as a field's type: the value made from it before while that lives (so every
    // template naming a path shares it), else `convert()`, remembered with its path.
    static std::shared_ptr<const void> Converted(const std::shared_ptr<AssetObject>& source,
                                                 std::type_index type, std::string_view path,
                                                 const std::function<std::shared_ptr<const void>()>& convert);
    static std::string BaseName(const std::optional<std::type_index>& base);
    static void EnsureBuiltins();
};

}  // namespace Engine

#include "engine/SceneObject.hpp"

namespace Engine {
template <class T>
Component* ComponentFields::AddTo(SceneObject& o) {
    return o.AddComponent<T>();
}
}  // namespace Engine
