#pragma once
// Types found by name, standing in for the original's reflection: a type is registered
// under its full name ("Namespace.Name"), found by full or short name, created by name,
// listed by base type and tagged with attribute names.
//
//   TypeRegistry::Register<Foo>("Qvn.Foo");                          // default factory
//   TypeRegistry::Register<Bar>("Qvn.Bar", [] { return std::make_shared<Bar>(1); },
//                               "Qvn.IThing", BaseType<Foo>{}, TypeAttribute{"Preserve"});
//   QVN_REGISTER_TYPE(Foo, "Qvn.Foo");                              // at static init
//
// Extra arguments of Register, in any order: a factory returning std::shared_ptr<T>; a base
// by name (any string); a C++ base class as BaseType<B>{} (its name is that under which B
// itself is registered, and Create<B>(name) then yields a T as its B); TypeAttribute{tag}.
// Without a factory, a default-constructible T is made with std::make_shared<T>(); other
// types are listed but not creatable.
//
// A static registration runs only when the linker keeps its object file: put the macro in
// the .cpp that defines the type's own members. All calls are thread-safe.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace Engine {

template <class B>
struct BaseType {};

struct TypeAttribute {
    std::string name;
};

struct TypeInfo {
    std::string fullName;   // "Qvn.UI.Button"
    std::string shortName;  // "Button" (after the last '.' or '+')
    std::type_index type = typeid(void);
    std::vector<std::string> baseNames;  // direct bases, by name
    std::set<std::string> attributes;
    bool creatable = false;
};

class TypeRegistry {
public:
    using Factory = std::function<std::shared_ptr<void>()>;
    // Turns an object of the registered type into a pointer to one of its C++ bases.
    using Upcast = std::function<std::shared_ptr<void>(const std::shared_ptr<void>&)>;

    template <class T, class... Extra>
    static bool Register(std::string_view fullName, Extra&&... extra) {
        Registration r;
        r.fullName = std::string(fullName);
        r.type = typeid(T);
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            r.factory = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
        (AddExtra<T>(r, std::forward<Extra>(extra)), ...);
        return Add(std::move(r));
    }

    // By full name, else by short name when exactly one type has it.
    static std::optional<TypeInfo> Find(std::string_view name);
    template <class T>
    static std::optional<TypeInfo> FindByType() {
        return FindByTypeIndex(typeid(T));
    }
    static std::optional<TypeInfo> FindByTypeIndex(std::type_index type);

    // A new instance, or nullptr (logged) when the name is unknown, the type is not
    // creatable or its factory threw.
    static std::shared_ptr<void> Create(std::string_view name);
    // Also nullptr when the type is neither T nor declared with T as a C++ base
    // (directly or through registered bases).
    template <class T>
    static std::shared_ptr<T> Create(std::string_view name) {
        return std::static_pointer_cast<T>(CreateAs(name, typeid(T)));
    }

    // Every type that has `baseName` among its bases, directly or through other
    // registered types; sorted by full name.
    static std::vector<TypeInfo> DerivedFrom(std::string_view baseName);
    static bool IsDerivedFrom(std::string_view name, std::string_view baseName);

    static bool AddAttribute(std::string_view name, std::string_view attribute);
    static bool HasAttribute(std::string_view name, std::string_view attribute);
    static std::vector<TypeInfo> WithAttribute(std::string_view attribute);
    static std::vector<TypeInfo> All();

    // Named static operations of a type (reached by name, as reflection would): the
    // arguments as given by the caller. Adding again replaces; the type need not be
    // registered. Find gives nothing for an unknown type or name.
    using StaticOperation = std::function<void(const std::vector<std::any>& args)>;
    static void AddStaticOperation(std::string_view typeName, std::string_view name, StaticOperation op);
    static std::optional<StaticOperation> FindStaticOperation(std::string_view typeName,
                                                              std::string_view name);
    static void RemoveStaticOperations(std::string_view typeName);

private:
    struct Registration {
        std::string fullName;
        std::type_index type = typeid(void);
        Factory factory;
        std::vector<std::string> baseNames;
        std::vector<std::pair<std::type_index, Upcast>> baseTypes;
        std::set<std::string> attributes;
    };

    template <class T, class A>
    static void AddExtra(Registration& r, A&& extra) {
        using D = std::decay_t<A>;
        if constexpr (std::is_convertible_v<const D&, std::string_view>) {
            r.baseNames.emplace_back(std::string_view(extra));
        } else if constexpr (std::is_same_v<D, TypeAttribute>) {
            r.attributes.insert(extra.name);
        } else if constexpr (IsBaseTag<D>::value) {
            AddBaseType<T>(r, D{});
        } else {
            static_assert(std::is_invocable_r_v<std::shared_ptr<T>, D&>,
                          "Register: expected a factory, a base name, BaseType<B> or TypeAttribute");
            r.factory = [fn = std::forward<A>(extra)]() mutable {
                return std::static_pointer_cast<void>(std::shared_ptr<T>(fn()));
            };
        }
    }

    template <class D>
    struct IsBaseTag : std::false_type {};
    template <class B>
    struct IsBaseTag<BaseType<B>> : std::true_type {};

    template <class T, class B>
    static void AddBaseType(Registration& r, BaseType<B>) {
        static_assert(std::is_base_of_v<B, T>, "BaseType<B>: B must be a base class of the registered type");
        r.baseTypes.emplace_back(typeid(B), [](const std::shared_ptr<void>& p) {
            return std::shared_ptr<void>(p, static_cast<B*>(static_cast<T*>(p.get())));
        });
    }

    static bool Add(Registration registration);
    static std::shared_ptr<void> CreateAs(std::string_view name, std::type_index target);
};

}  // namespace Engine

#define QVN_TYPE_CONCAT_INNER(a, b) a##b
#define QVN_TYPE_CONCAT(a, b) QVN_TYPE_CONCAT_INNER(a, b)
#define QVN_REGISTER_TYPE(T, NAME, ...)                                                   \
    [[maybe_unused]] static const bool QVN_TYPE_CONCAT(qvnTypeRegistered_, __COUNTER__) = \
        ::Engine::TypeRegistry::Register<T>(NAME __VA_OPT__(, ) __VA_ARGS__)
